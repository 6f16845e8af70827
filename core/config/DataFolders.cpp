#include "DataFolders.h"

#include "core/platform/AppPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnix {

namespace {

    // The canonical form of a folder, or its clean absolute path when it does not exist.
    QString canonicalFolder(const QString& folder)
    {
        const QFileInfo info(folder);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    }

    bool isSameOrInside(const QString& inner, const QString& outer)
    {
        if (inner == outer)
            return true;
        const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
        return inner.startsWith(prefix);
    }

    // Removes one entry: a link or a file by itself, a folder with its content.
    bool removeEntry(const QFileInfo& entry)
    {
        if (entry.isSymLink() || !entry.isDir())
            return QFile::remove(entry.absoluteFilePath());
        return QDir(entry.absoluteFilePath()).removeRecursively();
    }

    void createEmptyFile(const QString& path)
    {
        if (QFileInfo::exists(path))
            return;
        QFile file(path);
        // NewOnly never truncates a file that appeared in the meantime.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            qDebug() << "cannot create" << path << file.errorString();
    }

} // namespace

QStringList KeptDataEntries()
{
    return {QStringLiteral("pdf"), QStringLiteral("CompressPath.txt"), QStringLiteral("mycfg.cof"),
            QStringLiteral("tempfile_0.ys")};
}

QString CleaningRefusal(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return QStringLiteral("no folder given");
    const QString target = canonicalFolder(folder);
    if (QFileInfo(target).isRoot() || target == QDir::rootPath())
        return QStringLiteral("a file-system root");
    const QString home = canonicalFolder(QDir::homePath());
    if (isSameOrInside(home, target))
        return QStringLiteral("the home folder or a folder holding it");
    const QString programDir = AppPaths::instance().programDir();
    if (!programDir.isEmpty() && isSameOrInside(canonicalFolder(programDir), target))
        return QStringLiteral("the program folder or a folder holding it");
    return QString();
}

bool ClearDataFolder(const QString& folder, const QStringList& keep)
{
    const QString refusal = CleaningRefusal(folder);
    if (!refusal.isEmpty()) {
        qWarning() << "the data folder is not cleaned:" << folder << "is" << refusal;
        return false;
    }
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (keep.contains(entry.fileName()))
            continue;
        const bool folderEntry = entry.isDir() && !entry.isSymLink();
        removeEntry(entry);
        qDebug() << (folderEntry ? "Deleted folder:" : "Deleted file:") << entry.absoluteFilePath();
    }
    return true;
}

void RemoveUpdateLeftovers(const QString& programFolder)
{
    const QString base = QDir::toNativeSeparators(programFolder) + QDir::separator();
    const QFileInfo pack(base + QStringLiteral("silentPack.vnx"));
    if (pack.exists() || pack.isSymLink()) {
        removeEntry(pack);
        qDebug() << "已删除文件 silentPack.vnx";
    } else {
        qDebug() << "未找到 silentPack.vnx 文件";
    }
    const QFileInfo unpacked(base + QStringLiteral("silentPack"));
    if (unpacked.isDir() || unpacked.isSymLink()) {
        removeEntry(unpacked);
        qDebug() << "已删除文件夹 silent";
    } else {
        qDebug() << "未找到文件夹 silent";
    }
}

FolderPreparation PrepareFolders(const QString& dataFolder, const QString& programFolder)
{
    FolderPreparation done;
    done.dataFolderCleaned = ClearDataFolder(dataFolder, KeptDataEntries());
    const QDir data(dataFolder);
    // The data folder is private to the user; "pdf" is made inside it. A refused folder (the home folder, say)
    // keeps its permissions.
    QDir().mkpath(dataFolder);
    if (done.dataFolderCleaned)
        QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    data.mkpath(QStringLiteral("pdf"));
    RemoveUpdateLeftovers(programFolder);
    const QString image = QDir(programFolder).filePath(QStringLiteral("image"));
    if (QFileInfo(image).isDir()) {
        done.imageFolderReady = true;
    } else if (QDir().mkpath(image)) {
        qDebug() << "Directory created successfully.";
        done.imageFolderReady = true;
    }
    createEmptyFile(data.filePath(QStringLiteral("CompressPath.txt")));
    createEmptyFile(data.filePath(QStringLiteral("tempfile_0.ys")));
    return done;
}

} // namespace varnix
