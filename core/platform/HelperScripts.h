#pragma once

#include <QString>
#include <QStringList>

namespace varnix {

// How a helper script of the program folder is run on this platform: "/bin/sh <folder>/<name>.sh" here,
// "cmd.exe /c <folder>/<name>.bat" on Windows. The script's path is one argument, so blanks and quotes in the
// folder's name need no quoting and are never read by a shell.
struct ScriptLaunch
{
    QString program;
    QStringList arguments;
    QString scriptFile; // the script itself, for a presence test
};

// The launch of the script `baseName` ("update", "startNew", "endWatch") of `programDir`.
ScriptLaunch HelperScriptLaunch(const QString& programDir, const QString& baseName);

// Starts the script `baseName` of the program folder detached, through ProcessControl, without setting a working
// directory and without testing whether the script exists. False when the interpreter could not be started.
bool StartHelperScript(const QString& baseName);

} // namespace varnix
