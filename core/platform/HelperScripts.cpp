/*
 * Builds the command line that runs a helper script on this platform and starts it detached.
 */
#include "HelperScripts.h"

#include "AppPaths.h"
#include "ProcessControl.h"

#include <QDir>

namespace varnix {

ScriptLaunch HelperScriptLaunch(const QString& programDir, const QString& baseName)
{
    ScriptLaunch launch;
#ifdef Q_OS_WIN
    launch.scriptFile = programDir + QLatin1Char('/') + baseName + QStringLiteral(".bat");
    launch.program = QStringLiteral("cmd.exe");
    // cmd.exe can read "/" as the start of a switch, so its path gets backslashes.
    launch.arguments = QStringList {QStringLiteral("/c"), QDir::toNativeSeparators(launch.scriptFile)};
#else
    launch.scriptFile = programDir + QLatin1Char('/') + baseName + QStringLiteral(".sh");
    launch.program = QStringLiteral("/bin/sh");
    // Passing the file to sh means it needs no execute permission.
    launch.arguments = QStringList {launch.scriptFile};
#endif
    return launch;
}

bool StartHelperScript(const QString& baseName)
{
    const ScriptLaunch launch = HelperScriptLaunch(AppPaths::instance().programDir(), baseName);
    return ProcessControl::instance().startDetached(launch.program, launch.arguments);
}

} // namespace varnix
