#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace varnixup {

// Makes an update package from a release folder: the signed manifest of its files, then one archive of the
// folder's top-level entries and the two manifest files under the default archive password, made by the engine.
// The finished archive is unpacked once more and verified as the updater will verify it, so a file that changed
// while it was packed never ships. `secretKey` is the raw Ed25519 secret key. Refuses an existing output file.
// *ignored lists hidden entries inside folders that travel in the archive but are never installed.
bool PackRelease(const QString& folder, const QString& version, const QByteArray& secretKey, const QString& output,
                 QStringList* ignored, QString* why);

} // namespace varnixup
