#include "FreeSpace.h"

#include "Seam.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace varnix {

using FreeSpaceSeam = SeamHolder<FreeSpace, SystemFreeSpace>;

FreeSpace& FreeSpace::instance() { return FreeSpaceSeam::get(); }
void FreeSpace::setInstance(FreeSpace* replacement) { FreeSpaceSeam::set(replacement); }

QString NearestExistingFolder(const QString& path)
{
    if (path.trimmed().isEmpty())
        return QString();
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.exists() && info.isDir())
            return current;
        const QString parent = info.dir().absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    return QString();
}

qint64 SystemFreeSpace::freeBytes(const QString& path) const
{
    const QString folder = NearestExistingFolder(path);
    if (folder.isEmpty())
        return -1;
    QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

} // namespace varnix
