#pragma once

#include <QString>
#include <QStringList>

// Where a drag-out landed, found after the fact: the desktop shell has copied the placeholder file into the drop
// folder, so the freshest copy of it (by change time, which a copy always sets) names that folder. The search is
// bounded: the desktop, the home folder (hidden folders and the program's data folder left out) and the mounted
// volumes, each to a few levels and within a budget of folders. Links are never followed. Any thread.
namespace dragtarget {

// The placeholder's name, compared exactly.
inline const QString PlaceholderName = QStringLiteral("tempfile_0.ys");
// The four characters in front of every answer of getPath; the caller drops them.
inline const char Prefix[] = "DROP";

// Where to look and how deep.
struct SearchRoot
{
    QString folder;
    int depth = 0; // levels below the folder still searched (0: the folder's own files only)
};

// The roots in the order they are searched: the desktop, the home folder, the mounted volumes.
QList<SearchRoot> DefaultRoots();
// Folders that are never searched, nor anything below them (the program's data folder).
QStringList SkippedFolders();

// Folders read at most by one answer of getPath.
constexpr int DefaultFolderBudget = 20000;

// The folder holding the freshest copy of the placeholder under the roots, or an empty text. At most `folderBudget`
// folders are read in all.
QString FreshestCopyFolder(const QList<SearchRoot>& roots, const QStringList& skipped, int folderBudget);

// Mount points of removable and other mounted volumes, from the text of /proc/self/mounts: those under /media,
// /run/media and /mnt, with the table's escapes (\040 for a blank) decoded.
QStringList VolumeMountPoints(const QByteArray& mountsTable);

} // namespace dragtarget

// The export: the prefix, then the drop folder as UTF-8; an empty text when no copy was found. The text lives in
// the library, per calling thread, until that thread's next call; the caller neither frees nor keeps it.
extern "C" __attribute__((visibility("default"))) const char* getPath();
