#pragma once

#include "core/platform/MessageCatalogue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The decisions of the pack road that depend only on their inputs: the archive's rule, the volume size, the
// proposed archive name, which folders are never sources, and what the packing dialog's OK does. Pure functions
// (the name proposal and the source filter look at the file system); any thread.
namespace PackRules {

// The archive's access rule, handed to the engine.
enum ArchiveRule : qint16 {
    RuleNone = 0,
    RuleRestricted = 1001,
    RuleViewOnly = 1002,
};

// What the permissions of a pack say, as the rule sees them.
struct Permissions
{
    int userCount = 0; // rows of the allowed-users list
    bool endEnabled = false;
    bool startEnabled = false;
    int deviceCount = 0; // allowed devices after blank rows are dropped
    bool viewOnly = false;
};

// Users, end, start or devices restrict the archive (1001); else view only gives 1002; else 0.
qint16 DeriveRule(const Permissions& permissions);

// The volume size of the volume box's text: "750M", "1G", "2G" exactly, any other text 3 GiB.
quint32 VolumeSizeBytes(const QString& boxText);

// The archive name proposed for a source: an existing file with a suffix gives its folder, its name without the
// last suffix and ".vnx"; a file without suffix, a folder or a path that names nothing gives the path and ".vnx".
QString ArchiveNameFor(const QString& sourcePath);
// The next name tried when `name` is taken: "(1)" inserted before its last "." (at its end when it has no "."
// after its first character).
QString WithCopyMark(const QString& name);
// The first free name from `name` on, marked again and again while a file, folder or link of the name exists.
QString FreeArchiveName(const QString& name);

// The archive path a name typed into the packing dialog stands for: an absolute name as it is, a relative one taken
// in `proposedFolder` (the folder of the name the dialog proposed), never in the program's working folder. Without a
// proposed folder the home folder takes its place.
QString ArchivePathFor(const QString& typedName, const QString& proposedFolder);
// The folder `archivePath` would be written into when that is no existing folder (so the engine could not write
// it); empty when it is one.
QString MissingTargetFolder(const QString& archivePath);

// The most bytes a file name may have in `folder` (the file system's limit, 255 on Linux's file systems; 255 when
// the system does not say). A name longer than that cannot be written there.
int NameLimitBytes(const QString& folder);
// The most bytes the engine takes for an archive's whole path (its path field, less the closing zero).
int PathLimitBytes();
// The bytes of a name or path as it is written to the disk and handed to the engine (UTF-8).
int NameBytes(const QString& text);

// Folders that are never packed as a source nor deleted afterwards: the file-system root and every root of a
// volume, the home folder, the data folder and the program folder.
QStringList ProtectedFolders();
// Whether a path may be packed as a source: not empty, absolute, and not one of the protected folders.
bool IsPackableSource(const QString& path, const QStringList& protectedFolders);
// The packable paths of a list, in order.
QVector<QString> PackableSources(const QVector<QString>& paths, const QStringList& protectedFolders);

// Whether a password has a length that the packing dialog refuses: 1 to 5, or 13 and more characters.
bool PasswordLengthRefused(const QString& password);

// Everything the packing dialog's OK looks at, read on the GUI thread when it is pressed.
struct OkInputs
{
    QString password;
    QString repeat;
    bool startEnabled = false;
    bool endEnabled = false;
    QDateTime start;
    QDateTime end;
    bool targetExists = false;
    int archiveNameBytes = 0; // the archive's file name (the last part of its path)
    int archiveNameLimit = 255; // NameLimitBytes of the archive's folder
    int archivePathBytes = 0;
    int archivePathLimit = 999; // PathLimitBytes()
    QString missingTargetFolder; // the archive's folder when it is no existing folder, else empty
    bool hasSelection = false; // rows are selected in the main tree
    int isbatwork = 0;
    bool statusBarIdle = true; // the status line's bar stands at 100
    bool progressWindowIdle = true; // the progress window's bar stands at 100
    int packableSources = 0; // sources of the chosen start that may be packed
};

// What OK does: refuse with a box and show the dialog again, do nothing, or start one of the two pack starts.
enum class OkOutcome {
    PasswordMismatch,
    PasswordLength,
    EndBeforeStart,
    NameTooLong,
    PathTooLong,
    TargetExists,
    TargetFolderMissing,
    NoPackableSource,
    Ignored, // busy, or a selection during a command-line run: nothing, no box, the dialog stays hidden
    StartSelection, // the tree's selection, or the command-line list in a command-line run
    StartPaths, // the file chooser's list
};

struct OkDecision
{
    OkOutcome outcome = OkOutcome::Ignored;
    varnix::Box box = varnix::Box::Warning; // the refusal's box, with the parts its text names
    QStringList parts;
    QString title; // the box's title, empty when there is no box
    QString text;
    bool showDialogAgain = false;
    bool showStatusBar = false; // a start outside a command-line run shows the status line's bar first

    bool starts() const { return outcome == OkOutcome::StartSelection || outcome == OkOutcome::StartPaths; }
};

// The checks of OK in their order: the two passwords alike, the password's length, the time window's order, an
// archive name and path short enough to be written, a target that does not exist yet in a folder that does, then the
// start by selection and mode when the bar of the mode stands at 100, and last that the start has something to pack.
OkDecision DecideOk(const OkInputs& inputs);

} // namespace PackRules
