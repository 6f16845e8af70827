/*
 * Moves, creates and removes file system entries and sets their modes behind a replaceable
 * instance, with one implementation of rename and setExecutable for Windows and one for other
 * systems. Callers reach it through FileOps::instance(), which hands out whatever the seam holder
 * has. Each system operation logs a warning and returns false on failure rather than throwing, so
 * the caller must check the result before the next step. The two path tests at the top look at the
 * link itself as well as its target.
 */
#include "FileOps.h"

#include "core/platform/Seam.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnixup {

using FileOpsSeam = varnix::SeamHolder<FileOps, SystemFileOps>;

FileOps& FileOps::instance()
{
    return FileOpsSeam::get();
}
void FileOps::setInstance(FileOps* replacement)
{
    FileOpsSeam::set(replacement);
}

bool EntryExists(const QString& path)
{
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool IsRealDir(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

#ifdef Q_OS_WIN

// Zero flags also leave out MOVEFILE_COPY_ALLOWED, so moving a file to another volume fails
// instead of turning into a copy.
bool SystemFileOps::rename(const QString& from, const QString& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()), 0))
        return true;
    qWarning() << "move failed:" << from << "->" << to << GetLastError();
    return false;
}

bool SystemFileOps::setExecutable(const QString&, bool)
{
    return true; // Windows has no exec bit
}

#else

bool SystemFileOps::rename(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag: test first, then move.
        struct stat st
        {
        };
        // lstat also finds a dangling link; plain rename would silently replace an existing file
        // or link.
        if (::lstat(b.constData(), &st) == 0) {
            qWarning() << "move refused, target exists:" << to;
            return false;
        }
        if (::rename(a.constData(), b.constData()) == 0)
            return true;
    }
    qWarning() << "move failed:" << from << "->" << to << std::strerror(errno);
    return false;
}

bool SystemFileOps::setExecutable(const QString& path, bool executable)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    // A link is never followed: only the package's own regular files get a mode.
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        qWarning() << "cannot set the mode of" << path;
        return false;
    }
    if (::chmod(name.constData(), executable ? 0755 : 0644) == 0)
        return true;
    qWarning() << "chmod failed:" << path << std::strerror(errno);
    return false;
}

#endif

bool SystemFileOps::makeDir(const QString& path)
{
    // mkdir also fails when the folder already exists, so true means this call created it.
    if (QDir().mkdir(path))
        return true;
    qWarning() << "cannot create folder" << path;
    return false;
}

bool SystemFileOps::removeTree(const QString& path)
{
    const QFileInfo info(path);
    bool ok;
    // A path that is already gone counts as removed, so repeating a removal succeeds.
    if (info.isSymLink() || !info.isDir())
        ok = !EntryExists(path) || QFile::remove(path);
    else
        ok = QDir(path).removeRecursively(); // removes links inside as links
    if (!ok)
        qWarning() << "cannot remove" << path;
    return ok;
}

} // namespace varnixup
