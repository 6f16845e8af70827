#pragma once

#include <QString>
#include <QStringList>

namespace varnix {

// The entries of the data folder that survive the cleaning at start and after a preview.
QStringList KeptDataEntries(); // "pdf", "CompressPath.txt", "mycfg.cof", "tempfile_0.ys"

// Why a folder may not be cleaned: a file-system root, the home folder, the program folder, or a folder that holds
// the home or program folder. An empty text when the folder may be cleaned.
QString CleaningRefusal(const QString& folder);

// Deletes every file and folder directly in `folder` whose name is not in `keep` (exact, case-sensitive). Hidden
// entries stay. A symbolic link is removed as a link, its target untouched; a folder goes with its whole content
// (links inside it removed as links). Refuses the folders CleaningRefusal names and returns false then; deletion
// failures are ignored. Debug lines "Deleted folder:" / "Deleted file:" with the path.
bool ClearDataFolder(const QString& folder, const QStringList& keep);

// Deletes what the updater leaves in the program folder: the file "silentPack.vnx" and the folder "silentPack"
// (links removed as links). Failures are ignored.
void RemoveUpdateLeftovers(const QString& programFolder);

// What the start-up did to the folders.
struct FolderPreparation
{
    bool dataFolderCleaned = false; // false when the cleaning was refused
    bool imageFolderReady = false; // the program folder's "image" exists
};

// The start-up order on the folders: the data folder is cleaned (keeping KeptDataEntries()), "pdf" is created in it
// (creating the private data folder too), the updater's leftovers go, the program folder's "image" is created, and
// the empty files "CompressPath.txt" and "tempfile_0.ys" are created in the data folder when missing.
FolderPreparation PrepareFolders(const QString& dataFolder, const QString& programFolder);

} // namespace varnix
