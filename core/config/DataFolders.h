#pragma once

#include <QString>
#include <QStringList>

namespace varnix {

// The entries the program keeps in its data folder: "pdf", "CompressPath.txt", "mycfg.cof", "tempfile_0.ys", and on
// Linux "image", the user's own background pictures. A folder holding nothing else may be adopted as the data folder.
QStringList KeptDataEntries();

// The hidden file that marks a data folder as the program's own. The cleaning never removes it.
QString DataFolderMarkName(); // ".varnix-data"

// What the program itself leaves in its data folder and removes at start, as paths relative to the folder: the
// preview folders in "pdf" ("preview-" and six letters or digits, real folders), and what a program ended while it
// wrote its store or its list of paths leaves beside them: the store's lock file "mycfg.cof.lock" and the temporary
// copies "mycfg.cof." or "CompressPath.txt." followed by six letters or digits (plain files). Nothing else, whoever
// put it there: the folder may be one a person saves things into. A "pdf" that is a link is not looked into.
QStringList DataFolderLeftovers(const QString& folder);

// Why a folder may not be cleaned: a file-system root, the home folder, the program folder, a folder that holds the
// home or program folder, or a folder inside the program folder. An empty text when the folder may be cleaned.
QString CleaningRefusal(const QString& folder);

// What the start-up may do with a data folder.
enum class DataFolderState {
    Owned, // it carries the mark: cleaned and used
    Missing, // nothing there yet: created, marked and used
    Adoptable, // empty or holding nothing but kept entries (an earlier data folder, or the paths to pack handed
               // over before a first start), or the default folder of earlier versions: marked and used
    Root, // a file-system root
    Home, // the home folder or a folder holding it
    Program, // the program folder, a folder inside it or holding it
    OtherUser, // it belongs to another user
    NotAFolder, // a file, or a link to nothing
    Foreign, // it holds things and carries no mark: neither cleaned nor written to
    CannotCreate, // it could not be created or marked
};

// True for the states in which the program uses the folder (after ClaimDataFolder for Missing and Adoptable).
bool IsUsable(DataFolderState state);

// Looks at `folder` without changing anything. `earlierDefault` is the default data folder of earlier versions,
// which they used without a mark; it is adopted where it is a real folder of the user (not a link).
DataFolderState InspectDataFolder(const QString& folder, const QString& earlierDefault);

// Creates `folder` when missing, restricts it to the user (0700) and writes the mark. Only for a folder that
// InspectDataFolder found Missing or Adoptable. False when any of it fails.
bool ClaimDataFolder(const QString& folder);

// Deletes the program's own leftovers in `folder` (DataFolderLeftovers); everything else stays as it is. A preview
// folder goes with its whole content (links inside it removed as links, their targets untouched). Refuses the
// folders CleaningRefusal names and every folder without the mark, and returns false then; deletion failures are
// ignored. Debug lines "Deleted folder:" / "Deleted file:" with the path.
bool ClearDataFolder(const QString& folder);

// Deletes what the updater leaves in the program folder: the file "silentPack.vnx" and the folder "silentPack"
// (links removed as links). Failures are ignored.
void RemoveUpdateLeftovers(const QString& programFolder);

// What the start-up did to the folders.
struct FolderPreparation
{
    DataFolderState dataFolder = DataFolderState::CannotCreate; // as found, before it was claimed
    bool dataFolderCleaned = false; // the data folder is the program's own and was cleaned
    bool imageFolderReady = false; // the folder of the user's own pictures exists
};

// The start-up order on the folders: a data folder the program owns (or claims, see InspectDataFolder) is cleaned
// of the program's own leftovers and restricted to the user, "pdf" is made in it; the updater's leftovers go; the
// folder of the user's own pictures is made (AppPaths::userPictureDir rule: in the data folder on Linux, in the program
// folder on Windows); the empty files "CompressPath.txt" and "tempfile_0.ys" are made in the data folder when
// missing. Nothing at all is written into a data folder the program may not use.
FolderPreparation PrepareFolders(const QString& dataFolder, const QString& programFolder);

} // namespace varnix
