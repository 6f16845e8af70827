#include "DataFolderChoice.h"

#include "core/platform/MessageSink.h"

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
        if (state != DataFolderState::Owned && !ClaimDataFolder(folder))
            return DataFolderState::CannotCreate;
        return DataFolderState::Owned;
    }

    bool sameFolder(const QString& a, const QString& b)
    {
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

    MessageBoxRequest box;
    box.buttons = MessageBoxRequest::Ok;
    const QString refused = QStringLiteral("数据文件夹") + configured + DataFolderReasonText(state);
    const DataFolderState fallbackState = sameFolder(configured, fallback) ? state : claim(fallback, fallback);
    if (fallbackState == DataFolderState::Owned) {
        box.title = QStringLiteral("warning");
        box.icon = MessageBoxRequest::Warning;
        box.text = refused + QStringLiteral("，程序不会清理或写入该文件夹，改用默认数据文件夹") + fallback;
        MessageSink::instance().ask(box);
        return fallback;
    }
    box.title = QStringLiteral("错误");
    box.icon = MessageBoxRequest::Critical;
    box.text = refused;
    if (!sameFolder(configured, fallback))
        box.text += QStringLiteral("，默认数据文件夹") + fallback + DataFolderReasonText(fallbackState);
    box.text += QStringLiteral("，程序无法启动");
    MessageSink::instance().ask(box);
    return QString();
}

void UseDataFolder(const QString& folder)
{
    qputenv("VARNIX_DATA_DIR", QFile::encodeName(folder));
}

} // namespace varnix
