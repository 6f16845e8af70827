/*
 * Defines the program's log categories and the means to open them up. TakeVerboseFlag() reports
 * whether the flag was given and EnableVerboseLogging() applies the rules; neither calls the
 * other, so the caller joins them.
 */
#include "Logging.h"

// Debug and info lines are off by default: the categories start at warnings.
Q_LOGGING_CATEGORY(lcStartup, "varnix.startup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "varnix.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "varnix.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNet, "varnix.net", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "varnix.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "varnix.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcArchive, "varnix.archive", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAccount, "varnix.account", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAppearance, "varnix.appearance", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdater, "varnix.updater", QtWarningMsg)

namespace varnix {

QString VerboseLoggingRules()
{
    // The wildcard reaches only categories whose names start with "varnix.".
    return QStringLiteral("varnix.*.debug=true\nvarnix.*.info=true");
}

bool TakeVerboseFlag(QStringList& arguments)
{
    // removeAll returns a count, so a repeated flag is taken out whole too.
    return arguments.removeAll(QStringLiteral("--verbose")) > 0;
}

void EnableVerboseLogging()
{
    QLoggingCategory::setFilterRules(VerboseLoggingRules());
}

} // namespace varnix
