#pragma once

// Change times of files for the stand-in tests: which of two files changed last, and making one change after the
// other (the file system's clock is coarse: two files made one after the other may share a change time).
#include <QFile>
#include <QString>
#include <QTest>

#include <sys/stat.h>

namespace varnix::test {

inline timespec ChangeTime(const QString& path)
{
    struct stat facts;
    if (::lstat(QFile::encodeName(path).constData(), &facts) != 0)
        return {0, 0};
    return facts.st_ctim;
}

inline bool ChangedAfter(const QString& path, const QString& other)
{
    const timespec a = ChangeTime(path);
    const timespec b = ChangeTime(other);
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Changes the file's permissions back and forth until its change time lies after the other file's.
inline bool MakeFresher(const QString& path, const QString& other)
{
    for (int i = 0; i < 100000 && !ChangedAfter(path, other); ++i) {
        ::chmod(QFile::encodeName(path).constData(), (i % 2) ? 0644 : 0600);
        if (i % 100 == 99)
            QTest::qWait(1);
    }
    return ChangedAfter(path, other);
}

} // namespace varnix::test
