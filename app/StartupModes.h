#pragma once

#include "dialogs/UnpackTargets.h"

#include <QString>
#include <QStringList>

namespace varnix {

// What the command line asks the program to show first.
enum class StartMode {
    Window, // no arguments: the main window
    Decompress, // a path and "decompress": the unpacking dialog with a target folder proposal
    DoubleClick, // a path and "doubleclick": the password prompt, then the archive's catalog
    PackList, // a path and any other word, or none: the packing dialog for the paths in CompressPath.txt
};

// The mode of a command line (the arguments after the program name). The words are compared exactly, case and all.
StartMode ModeOf(const QStringList& arguments);

// Argument 1 as the program keeps it for the whole run. On Windows every "\" becomes "//"; elsewhere "\" is a legal
// character of a file name and stays.
QString NormaliseStartupPath(const QString& argument);

// The unpack target proposed for an archive: the path up to, not including, its last "." (searched in the whole
// path, folders included), or the whole path when it has no ".".
QString UnpackTargetProposal(const QString& archivePath);

// The archive name proposed for the first path of a pack list; a null text when none is made (an existing file
// whose path holds no "." at all). An existing file with a suffix: its folder + "/" + its name up to the last "." +
// ".vnx"; an existing file without a suffix: the path + ".vnx"; anything else (a folder, a path that does not
// exist): the path + ".vnx".
QString PackNameProposal(const QString& firstPath);

// Inserts "(1)" just before the last "." of `text` while a file or folder of that name exists. A text without a "."
// after its first character gets "(1)" at its end instead, so the loop always changes the name.
QString InsertBeforeLastDotUntilFree(QString text);

// The pack list handed over by the desktop integration, read and then emptied.
struct PathList
{
    bool readable = false;
    QString error; // why it could not be read
    QStringList paths; // one a line, line ends removed; an empty line gives an empty entry
};

// Reads `file` as text in the system's 8-bit encoding and leaves it empty. A file that cannot be emptied is only
// reported in the debug log ("Failed to open file for clearing content.").
PathList TakePathList(const QString& file);

} // namespace varnix
