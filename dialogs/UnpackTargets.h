#pragma once

#include "core/platform/MessageCatalogue.h"

#include <QString>
#include <QStringList>

namespace varnix {

// True while a file, folder or link of that name exists.
bool NameTaken(const QString& path);

// Appends "(1)" to the end of `text` while a file or folder of that name exists: a taken "x" becomes "x(1)", then
// "x(1)(1)".
QString AppendUntilFree(QString text);

} // namespace varnix

// The target folders the unpacking dialog proposes and what its OK button decides. Pure functions (the free-name
// rules and the refill look at the file system); any thread.
namespace UnpackTargets {

// The path without its suffix: the text up to, not including, its last "." when the path holds a "." that is not
// its last character; a null text otherwise.
QString WithoutSuffix(const QString& path);

// One step of the catalog rule: the absolute folder of `text`, a native separator, the part of its file name
// before the first ".", and "(1)", with every separator made native.
QString CatalogRuleStep(const QString& text);
// The catalog rule: CatalogRuleStep again and again while a file or folder of the name exists.
QString CatalogRuleUntilFree(QString text);

// A name read from an archive as one path component: "", "." and ".." become "_", and so does every separator and
// NUL inside it, so a proposal built from it never leaves its folder.
QString SafeComponent(const QString& entryName);

// The nearest existing folder of `path`: the path itself when it exists, else the first existing level above it;
// empty when going up reaches a root first.
QString ExistingAncestorDir(const QString& path);

// The proposal for entries chosen in an archive's catalog: the folder that holds the archive (the home folder when
// no folder of the path exists), "/" and the first entry's name, made free by the catalog rule.
QString CatalogProposal(const QString& archiveFolder, const QString& entryName);

// The proposal of the tree's "解压到": the home folder, "/" and the first entry's name, taken or not.
QString TreeRequestProposal(const QString& entryName);

// What a cancelled unpacking dialog's target box is refilled with: one entry per file of `folder` (files only, no
// hidden or system files, as the folder lists them), each the folder, "/" and the file name.
QStringList RefillEntries(const QString& folder);

// Whether a password has a length the unpacking dialog refuses: 1 to 5, or 13 and more characters.
bool PasswordLengthRefused(const QString& password);

// Everything the unpacking dialog's OK looks at, read on the GUI thread when it is pressed.
struct OkInputs
{
    QString password;
    QString target; // the target box's text
    bool targetIsFolder = false; // a folder of the target's name exists (a file of the name does not count)
    int isbatwork = 0;
    bool statusBarIdle = true; // the status line's bar stands at 100
    bool progressWindowIdle = true; // the progress window's bar stands at 100
    bool operationRunning = false; // an archive operation has not ended yet, whatever the bars say
};

// What OK does: refuse with a box (the dialog stays), do nothing, or start the unpack.
enum class OkOutcome {
    PasswordLength,
    EmptyTarget,
    TargetExists,
    Ignored, // busy: no box, the dialog stays as it is
    Start, // read the rule (the unpack follows), then hide the dialog
};

struct OkDecision
{
    OkOutcome outcome = OkOutcome::Ignored;
    varnix::Box box = varnix::Box::Warning; // the refusal's box
    QString title; // the box's title, empty when there is no box
    QString text;
    bool uncheckDelete = false; // a refused password also unticks the delete box
    bool showStatusBar = false; // a start outside a command-line run shows the status line's bar first

    bool starts() const { return outcome == OkOutcome::Start; }
};

// The checks of OK in their order: the password's length, a target at all, no folder of the target's name, then
// the busy test of the run's mode (the status line's bar outside a command-line run, the progress window's in one;
// any other mode never starts).
OkDecision DecideOk(const OkInputs& inputs);

} // namespace UnpackTargets
