#pragma once

#include <QString>

namespace varnix {

// Free bytes available to the user on the volume that would hold a path.
// A target that does not exist yet is measured on its nearest existing ancestor folder. Any thread.
class FreeSpace
{
public:
    virtual ~FreeSpace() = default;
    // Free bytes, or -1 when nothing along the path can be measured.
    virtual qint64 freeBytes(const QString& path) const = 0;

    static FreeSpace& instance();
    static void setInstance(FreeSpace* replacement);
};

// The nearest folder of the path that exists (the path itself when it is an existing folder); empty when none.
QString NearestExistingFolder(const QString& path);

class SystemFreeSpace : public FreeSpace
{
public:
    qint64 freeBytes(const QString& path) const override;
};

// Test double: a fixed answer, and the last path asked about.
class FixedFreeSpace : public FreeSpace
{
public:
    explicit FixedFreeSpace(qint64 bytes) : m_bytes(bytes) {}
    qint64 freeBytes(const QString&) const override { return m_bytes; }

private:
    qint64 m_bytes;
};

} // namespace varnix
