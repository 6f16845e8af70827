/*
 * Finds out where a drag ended by two steps: DragPath::Run asks a library loaded at run time for
 * the drop location, and FindDragMarker checks a location by looking for the placeholder's copy in
 * it. Run emits its signal on every path, with an empty string on failure, so whoever waits for it
 * is always answered.
 */
#include "DragOut.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {
const QString Placeholder = QStringLiteral("tempfile_0.ys");

bool HoldsPlaceholder(const QDir& folder)
{
    // Names from the listing are compared exactly, even on a file system that ignores case when a
    // file is opened by name.
    return folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted).contains(Placeholder);
}
} // namespace

QString DragLibraryFile(const QString& programFolder)
{
#ifdef Q_OS_WIN
    return QDir(programFolder).filePath(QStringLiteral("drag.dll"));
#else
    return QDir(programFolder).filePath(QStringLiteral("libdrag.so"));
#endif
}

QString FindDragMarker(QString path)
{
#ifdef Q_OS_WIN
    path.replace(QLatin1Char('\\'), QLatin1String("//"));
#endif
    qCDebug(lcArchive) << "临时文件:" << path;
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qCDebug(lcArchive).noquote() << path + QStringLiteral("路径不存在");
        return QString();
    }
    const QDir folder(path);
    if (!QFileInfo(path).isDir())
        return QString();
    // The folder itself is tried before its subfolders, so a copy at the top wins over one a level
    // down.
    if (HoldsPlaceholder(folder))
        return folder.absolutePath();
    for (const QFileInfo& sub :
         folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        if (HoldsPlaceholder(QDir(sub.absoluteFilePath())))
            return sub.absoluteFilePath();
    }
    return QString();
}

DragPath::DragPath(QString libraryFile)
    : m_libraryFile(std::move(libraryFile))
{
}

void DragPath::Run()
{
    QString path;
    // Only an existing file is handed to the loader, so it never falls back to a search by name.
    QLibrary library(m_libraryFile);
    if (!QFileInfo(m_libraryFile).isFile() || !library.load()) {
        qCDebug(lcArchive) << "drag library not loaded:" << m_libraryFile;
    } else if (auto getPath = reinterpret_cast<const char* (*)()>(library.resolve("getPath"))) {
        const char* answer = getPath();
        // A null answer is caught before the conversion. mid(4) drops the first four characters:
        // "1234/tmp" gives "/tmp", and "1234" gives an empty string.
        path = answer ? QString::fromUtf8(answer).mid(4) : QString();
        qCDebug(lcArchive) << "drag library answered:" << path;
    } else {
        qCDebug(lcArchive) << "drag library without getPath:" << m_libraryFile;
    }
    emit endGetPath(path);
}
