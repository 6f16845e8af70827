/*
 * Finds the folder into which a placeholder file was last copied, by searching the disk. getPath()
 * ties it together: DefaultRoots() gives the desktop, home and mounted volumes, SkippedFolders()
 * the application's own data folder, and FreshestCopyFolder() walks the roots in that order under
 * one shared folder budget. ReadFolder() does the file system work, updating a Found record that
 * is carried across all roots, so the newest copy wins wherever it lies. Nothing is cached between
 * searches.
 */
#include "DragTarget.h"

#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <deque>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dragtarget {

namespace {

    // Levels searched below each kind of root. The shell drops into a folder the user sees: the desktop or a
    // folder window, rarely deep below home.
    constexpr int DesktopDepth = 2;
    constexpr int HomeDepth = 4;
    constexpr int VolumeDepth = 3;

    // Best match so far; folder and changed mean something only once any is true.
    struct Found
    {
        QString folder;
        timespec changed {0, 0};
        bool any = false;
    };

    // Strict, so on equal times the copy found first is kept. Nanoseconds decide only within the
    // same second.
    bool Newer(const timespec& a, const timespec& b)
    {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    }

    // The added slash keeps the match on whole path components: skipping "/a/data" covers
    // "/a/data/x" but not "/a/database". An empty entry would match every absolute path.
    bool IsSkipped(const QString& folder, const QStringList& skipped)
    {
        for (const QString& skip : skipped) {
            if (folder == skip || folder.startsWith(skip + QLatin1Char('/')))
                return true;
        }
        return false;
    }

    // Reads one folder: notes a placeholder copy in it and queues its subfolders (hidden ones and links left out).
    void ReadFolder(const QString& folder, int depth, const QStringList& skipped, Found* found,
                    std::deque<std::pair<QString, int>>* queue)
    {
        const QByteArray encoded = QFile::encodeName(folder);
        DIR* dir = ::opendir(encoded.constData());
        if (!dir)
            return;
        const QByteArray placeholder = QFile::encodeName(PlaceholderName);
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue; // ".", "..", and hidden entries
            const QByteArray path = encoded + '/' + name;
            struct stat facts;
            if (::lstat(path.constData(), &facts) != 0)
                continue;
            if (S_ISREG(facts.st_mode) && placeholder == name) {
                // Compares the inode change time, not the modification time: a copy may keep the
                // source's modification time, but the system sets the change time when the new
                // file is made.
                if (!found->any || Newer(facts.st_ctim, found->changed)) {
                    found->folder = folder;
                    found->changed = facts.st_ctim;
                    found->any = true;
                }
            } else if (S_ISDIR(facts.st_mode) && depth > 0) {
                const QString child = QFile::decodeName(path);
                if (!IsSkipped(child, skipped))
                    queue->emplace_back(child, depth - 1);
            }
        }
        ::closedir(dir);
    }

    // Drops trailing slashes and "..", which the plain string comparisons in IsSkipped() and the
    // visited set depend on.
    QString Clean(const QString& path)
    {
        return path.isEmpty() ? QString() : QDir::cleanPath(path);
    }

} // namespace

QList<SearchRoot> DefaultRoots()
{
    QList<SearchRoot> roots;
    const QString desktop = Clean(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (!desktop.isEmpty())
        roots.append({desktop, DesktopDepth});
    const QString home = Clean(QDir::homePath());
    // A home of "/" would turn the search loose on the whole file system, so it is left out.
    if (!home.isEmpty() && home != QLatin1String("/"))
        roots.append({home, HomeDepth});
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (mounts.open(QIODevice::ReadOnly)) {
        for (const QString& point : VolumeMountPoints(mounts.readAll()))
            roots.append({point, VolumeDepth});
    }
    return roots;
}

QStringList SkippedFolders()
{
    const QString data = Clean(varnix::SystemAppPaths().dataDir());
    // An empty path must give an empty list, not a list holding an empty string, which IsSkipped()
    // would match against everything.
    return data.isEmpty() ? QStringList() : QStringList {data};
}

QString FreshestCopyFolder(const QList<SearchRoot>& roots, const QStringList& skipped, int folderBudget)
{
    Found found;
    QSet<QString> visited; // roots overlap (the desktop lies in home): each folder is read once
    int budget = folderBudget;
    for (const SearchRoot& root : roots) {
        std::deque<std::pair<QString, int>> queue;
        if (!root.folder.isEmpty() && !IsSkipped(root.folder, skipped))
            queue.emplace_back(root.folder, root.depth);
        // Breadth first, so a small budget still covers the shallow folders where drops land.
        while (!queue.empty() && budget > 0) {
            // Copies the pair, since pop_front() destroys the element; a reference here would
            // dangle.
            const auto [folder, depth] = queue.front();
            queue.pop_front();
            if (visited.contains(folder))
                continue;
            visited.insert(folder);
            // Counts folders, not entries, and one that can't be opened costs as much. What is
            // left passes to the next root, so earlier roots are served first.
            --budget;
            ReadFolder(folder, depth, skipped, &found, &queue);
        }
    }
    return found.folder;
}

QStringList VolumeMountPoints(const QByteArray& mountsTable)
{
    QStringList points;
    for (const QByteArray& line : mountsTable.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // The table writes blanks, tabs, newlines and backslashes inside a field as three octal digits.
        const QByteArray raw = fields.at(1);
        QByteArray decoded;
        for (int i = 0; i < raw.size(); ++i) {
            // For "My\040Disk", "040" read in base 8 is 32, a blank; i moves past the three digits
            // and the loop steps on to "D". A backslash without three octal digits after it is
            // kept as it stands.
            if (raw.at(i) == '\\' && i + 3 < raw.size()) {
                bool ok = false;
                const int value = raw.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    decoded.append(static_cast<char>(value));
                    i += 3;
                    continue;
                }
            }
            decoded.append(raw.at(i));
        }
        const QString point = QFile::decodeName(decoded);
        for (const QString& base :
             {QStringLiteral("/media/"), QStringLiteral("/run/media/"), QStringLiteral("/mnt/")}) {
            if (point.startsWith(base) && point.size() > base.size() && !points.contains(point)) {
                points.append(point);
                break;
            }
        }
    }
    return points;
}

} // namespace dragtarget

const char* getPath()
{
    // Keeps the text alive after the return. The pointer holds until the same thread calls again
    // or ends, and the caller must not free it. With no copy found the text is empty, without the
    // prefix.
    thread_local std::string answer;
    const QString folder = dragtarget::FreshestCopyFolder(dragtarget::DefaultRoots(), dragtarget::SkippedFolders(),
                                                          dragtarget::DefaultFolderBudget);
    answer = folder.isEmpty() ? std::string() : std::string(dragtarget::Prefix) + folder.toUtf8().toStdString();
    return answer.c_str();
}
