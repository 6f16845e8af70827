/*
 * Settles which folder holds the program's data and publishes the choice through the environment.
 * SettleDataFolder claims the configured folder first and turns to the fallback only when that is
 * refused, then tells the user the outcome in one box. A non-empty result is a folder already
 * claimed, ready for UseDataFolder.
 */
#include "DataFolderChoice.h"

#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnix {

namespace {

    // Inspects and claims a folder; the state that stands in the way, or Owned once the folder is the program's.
    DataFolderState claim(const QString& folder, const QString& earlierDefault)
    {
        const DataFolderState state = InspectDataFolder(folder, earlierDefault);
        if (!IsUsable(state))
            return state;
        // A usable folder that is not yet owned still has to be claimed. A failed claim becomes
        // CannotCreate, so the box has a reason to show.
        if (state != DataFolderState::Owned && !ClaimDataFolder(folder))
            return DataFolderState::CannotCreate;
        return DataFolderState::Owned;
    }

    bool sameFolder(const QString& a, const QString& b)
    {
        // Compares absolute, cleaned paths as text: /data/x/../y equals /data/y, but symbolic
        // links are not resolved.
        return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    }

} // namespace

QString DataFolderReasonText(DataFolderState state)
{
    switch (state) {
    case DataFolderState::Owned:
    case DataFolderState::Missing:
    case DataFolderState::Adoptable:
        return QString();
    case DataFolderState::Root:
        return QStringLiteral("是文件系统的根目录");
    case DataFolderState::Home:
        return QStringLiteral("是用户主目录或包含用户主目录");
    case DataFolderState::Program:
        return QStringLiteral("是程序文件夹、位于程序文件夹中或包含程序文件夹");
    case DataFolderState::OtherUser:
        return QStringLiteral("属于其他用户");
    case DataFolderState::NotAFolder:
        return QStringLiteral("不是文件夹");
    case DataFolderState::Foreign:
        return QStringLiteral("中已有其他文件，且不是本程序创建的数据文件夹");
    case DataFolderState::CannotCreate:
        return QStringLiteral("无法创建或无法设为仅当前用户可用");
    }
    return QString();
}

QString SettleDataFolder(const QString& configured, const QString& fallback)
{
    const DataFolderState state = claim(configured, fallback);
    if (state == DataFolderState::Owned)
        return configured;
    qWarning() << "the data folder" << configured << "is not used:" << DataFolderReasonText(state);

    const QString reason = DataFolderReasonText(state);
    // When both paths name one folder, its first refusal is reused instead of inspecting and
    // claiming it again.
    const DataFolderState fallbackState = sameFolder(configured, fallback) ? state : claim(fallback, fallback);
    if (fallbackState == DataFolderState::Owned) {
        ShowBox(Box::DataFolderFallback, {configured, reason, fallback});
        return fallback;
    }
    if (sameFolder(configured, fallback))
        ShowBox(Box::DataFolderUnusable, {configured, reason});
    else
        ShowBox(Box::DataFoldersUnusable, {configured, reason, fallback, DataFolderReasonText(fallbackState)});
    return QString();
}

void UseDataFolder(const QString& folder)
{
    // Child processes inherit the environment as it is when they start, so this has to run before
    // they are launched.
    qputenv("VARNIX_DATA_DIR", QFile::encodeName(folder));
}

} // namespace varnix
