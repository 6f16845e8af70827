#pragma once

#include <QLoggingCategory>
#include <QStringList>

// The program's debug lines, one category per area. Debug and info lines are off unless asked for, with
// QT_LOGGING_RULES (for instance "varnix.*.debug=true", or one area: "varnix.net.debug=true") or the program's
// --verbose flag; warnings and errors always print. No line carries a password, token, key or a hash of one.
Q_DECLARE_LOGGING_CATEGORY(lcStartup) // varnix.startup: the start, the main window, the program's end
Q_DECLARE_LOGGING_CATEGORY(lcStore) // varnix.store: the configuration store and the data folders
Q_DECLARE_LOGGING_CATEGORY(lcEngine) // varnix.engine: engine calls, progress, free space, hashes and ciphers
Q_DECLARE_LOGGING_CATEGORY(lcNet) // varnix.net: requests to the service
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // varnix.platform: helper programs and the other seams
Q_DECLARE_LOGGING_CATEGORY(lcFiles) // varnix.files: the file tree, the path bar and the file chooser
Q_DECLARE_LOGGING_CATEGORY(lcArchive) // varnix.archive: packing, unpacking, the catalog, previews, drag-out
Q_DECLARE_LOGGING_CATEGORY(lcAccount) // varnix.account: login, logout, records, feedback, notices
Q_DECLARE_LOGGING_CATEGORY(lcAppearance) // varnix.appearance: background, skins, language, version
Q_DECLARE_LOGGING_CATEGORY(lcUpdater) // varnix.updater: the updater program

namespace varnix {

// The rules that turn every debug and info line of the program on.
QString VerboseLoggingRules();

// Takes the flag "--verbose" out of a program's arguments (wherever it stands); true when it was there.
bool TakeVerboseFlag(QStringList& arguments);

// Turns every debug and info line of the program on for the rest of the run (QT_LOGGING_RULES still wins where it
// says otherwise).
void EnableVerboseLogging();

} // namespace varnix
