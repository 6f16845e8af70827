/*
 * Finds the folder a path would land in and reads the space left on its volume. SystemFreeSpace
 * works in measure() and freeBytes() takes its number from there, while the base class builds a
 * reading from freeBytes(). SystemFreeSpace therefore needs its own measure(): with the inherited
 * one the two would call each other without end.
 */
#include "FreeSpace.h"

#include "Seam.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace varnix {

using FreeSpaceSeam = SeamHolder<FreeSpace, SystemFreeSpace>;

FreeSpace& FreeSpace::instance()
{
    return FreeSpaceSeam::get();
}
void FreeSpace::setInstance(FreeSpace* replacement)
{
    FreeSpaceSeam::set(replacement);
}

QString NearestExistingFolder(const QString& path)
{
    // Blanks alone would otherwise resolve under the working directory and measure its volume.
    if (path.trimmed().isEmpty())
        return QString();
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // With just "/data" present, "/data/new/a" climbs to "/data/new" and then "/data".
    while (!current.isEmpty()) {
        const QFileInfo info(current);
        if (info.exists() && info.isDir())
            return current;
        const QString parent = info.dir().absolutePath();
        // A root is its own parent; without this stop a missing drive would loop forever.
        if (parent == current)
            break;
        current = parent;
    }
    return QString();
}

FreeSpaceReading FreeSpace::measure(const QString& path) const
{
    FreeSpaceReading reading;
    reading.available = freeBytes(path);
    reading.status = reading.available >= 0 ? FreeSpaceReading::Measured : FreeSpaceReading::NoStorage;
    return reading;
}

FreeSpaceReading SystemFreeSpace::measure(const QString& path) const
{
    FreeSpaceReading reading;
    reading.folder = NearestExistingFolder(path);
    if (reading.folder.isEmpty())
        return reading;
    QStorageInfo storage(reading.folder);
    if (!storage.isValid() || !storage.isReady()) {
        reading.status = FreeSpaceReading::NoStorage;
        return reading;
    }
    reading.status = FreeSpaceReading::Measured;
    reading.volume = storage.rootPath();
    reading.available = storage.bytesAvailable();
    reading.total = storage.bytesTotal();
    return reading;
}

qint64 SystemFreeSpace::freeBytes(const QString& path) const
{
    return measure(path).available;
}

} // namespace varnix
