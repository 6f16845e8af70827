/*
 * Reads the names and the facts of one disk folder, through POSIX calls on Unix and through Qt
 * elsewhere. A caller takes the sorted names() first and then asks facts() about each one; facts()
 * changes nothing in the reader and writes only to the caller's entry. On Unix both work from the
 * descriptor the constructor opened: when that open fails it stays negative, names() returns an
 * empty list and facts() returns false.
 */
#include "FolderReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QString JoinPath(const QString& folder, const QString& name)
{
    // The root already ends in a slash: "/" and "a" give "/a", while "/home" and "a" give
    // "/home/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
} // namespace

void SortNamesIgnoringCase(QStringList* names)
{
    // Each name is lowered once here instead of in every comparison; the index leads back to its
    // original spelling.
    struct Key
    {
        QString folded;
        int index;
    };
    std::vector<Key> keys;
    keys.reserve(names->size());
    for (int i = 0; i < names->size(); ++i)
        keys.push_back({names->at(i).toLower(), i});
    std::sort(keys.begin(), keys.end(), [names](const Key& a, const Key& b) {
        const int folded = a.folded.compare(b.folded);
        // Equal folded names are decided by the exact ones: "b", "a", "A" sort to "A", "a", "b".
        return folded != 0 ? folded < 0 : names->at(a.index) < names->at(b.index);
    });
    QStringList sorted;
    sorted.reserve(names->size());
    for (const Key& key : keys)
        sorted.append(names->at(key.index));
    *names = sorted;
}

#ifdef Q_OS_UNIX

// Straight to the system: a folder of 100,000 entries is read several times faster than through QDir/QFileInfo,
// which look at every entry more than once.
FolderReader::FolderReader(const QString& folder)
    : m_folder(folder)
{
    // O_DIRECTORY makes the open fail for anything but a folder, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    m_descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FolderReader::~FolderReader()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QStringList FolderReader::names() const
{
    QStringList names;
    if (m_descriptor < 0)
        return names;
    // A second descriptor for reading, so the one kept for facts() stays untouched.
    const int readDescriptor = ::openat(m_descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readDescriptor < 0)
        return names;
    // On success the stream owns readDescriptor and closedir() closes it; on failure it is still
    // ours to close.
    DIR* dir = ::fdopendir(readDescriptor);
    if (!dir) {
        ::close(readDescriptor);
        return names;
    }
    // A null entry means the end or a read error, so an error midway keeps the names read so far.
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // ".", ".." and hidden entries
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    SortNamesIgnoringCase(&names);
    return names;
}

bool FolderReader::facts(const QString& name, FolderEntry* entry) const
{
    struct stat info;
    // With flags 0 symbolic links are followed: a link to a folder counts as a folder, and a
    // broken link fails here.
    if (m_descriptor < 0 || ::fstatat(m_descriptor, QFile::encodeName(name).constData(), &info, 0) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return false;
    // The entry is written only after every check has passed, so a false result leaves it as it
    // was.
    entry->name = name;
    entry->path = JoinPath(m_folder, name);
    entry->isFolder = S_ISDIR(info.st_mode);
    entry->size = static_cast<qint64>(info.st_size);
    entry->modifiedSecs = static_cast<qint64>(info.st_mtime);
    return true;
}

#else

FolderReader::FolderReader(const QString& folder)
    : m_folder(folder)
{
}
FolderReader::~FolderReader() = default;

QStringList FolderReader::names() const
{
    // Without QDir::Hidden in the filter, hidden entries are left out; sorting here would be
    // wasted, as the next line orders the names.
    QStringList names = QDir(m_folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    SortNamesIgnoringCase(&names);
    return names;
}

bool FolderReader::facts(const QString& name, FolderEntry* entry) const
{
    const QFileInfo info(JoinPath(m_folder, name));
    if (!info.exists() || (!info.isDir() && !info.isFile()))
        return false;
    entry->name = name;
    entry->path = JoinPath(m_folder, name);
    entry->isFolder = info.isDir();
    entry->size = info.size();
    entry->modifiedSecs = info.lastModified().toSecsSinceEpoch();
    return true;
}

#endif
