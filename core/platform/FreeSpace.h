#pragma once

#include <QString>

namespace varnix {

// What one look at the volume of a path found.
struct FreeSpaceReading
{
    enum Status {
        Measured, // the volume was read
        NoFolder, // no folder along the path exists (an empty path, or a drive that is not there)
        NoStorage, // the folder exists, but its volume cannot be read
    };
    Status status = NoFolder;
    QString folder; // the folder measured: the path's nearest existing folder
    QString volume; // the root of the volume that holds it
    qint64 available = -1; // bytes available to the user; -1 unless measured
    qint64 total = -1; // the volume's size in bytes; -1 when unknown
};

// Free bytes available to the user on the volume that would hold a path.
// A target that does not exist yet is measured on its nearest existing ancestor folder. Any thread.
class FreeSpace
{
public:
    virtual ~FreeSpace() = default;
    // Free bytes, or -1 when nothing along the path can be measured.
    virtual qint64 freeBytes(const QString& path) const = 0;
    // The whole reading, for the diagnostics of the free-space check. The default reports freeBytes() alone
    // (Measured when it is not -1, NoStorage otherwise), for doubles that only answer a number.
    virtual FreeSpaceReading measure(const QString& path) const;

    static FreeSpace& instance();
    static void setInstance(FreeSpace* replacement);
};

// The nearest folder of the path that exists (the path itself when it is an existing folder); empty when none.
QString NearestExistingFolder(const QString& path);

class SystemFreeSpace : public FreeSpace
{
public:
    qint64 freeBytes(const QString& path) const override;
    FreeSpaceReading measure(const QString& path) const override;
};

// Test double: a fixed answer.
class FixedFreeSpace : public FreeSpace
{
public:
    explicit FixedFreeSpace(qint64 bytes)
        : m_bytes(bytes)
    {
    }
    qint64 freeBytes(const QString&) const override { return m_bytes; }

private:
    qint64 m_bytes;
};

} // namespace varnix
