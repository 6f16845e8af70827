#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace varnix::test {

// Drives the fake engine library from a test.
//
// The fake reads, on every call, the script file named by VARNIX_FAKE_ENGINE_SCRIPT:
//   {
//     "errors": {"Varnix_Create": 3, ...},   error number per export (default 0)
//     "steps": [[total, done], ...],         counter values stored in order during an archive call
//     "stepDelayMs": 0, "delayMs": 0,        pause after each step / before returning
//     "waitForFile": path,                   an archive call returns only once the file exists (gate(), openGate())
//     "stepGate": path,                      step i keeps its counters until "<path>.<i>" exists (openGate(i))
//     "waitForCancelMs": 0,                  wait up to this long for the cancel byte; a set byte returns 16
//     "mark": "<64 hex digits>",             file mark for create and extract (log) and rule reading (header)
//     "rule": 1001,                          rule written by Varnix_GetRule
//     "archiveBytes": 123,                   Varnix_Create writes a file of this size at the archive path
//     "catalog": {"missing": false,          return no catalog at all
//                 "listMissing": false,      return a catalog without its entry array
//                 "size": n,                 entry count to report instead of the real one
//                 "entries": [{"id", "fid", "type", "name" | "nameHex", "size", "timeHex"}],
//                 "levels": {"<folder id>": {the same keys, for that folder alone,
//                                            "waitForFile": path: answer only once the file exists}}},
//     "digest": "<32 hex digits>"            output of Varnix_VNXHA (default: byte i = seed xor i)
//   }
// and appends one JSON object per call to the file named by VARNIX_FAKE_ENGINE_RECORD: the export, every text field
// as hex of its bytes up to the zero byte with "terminated", the sizes, ids, pointers present, packSize, the creator
// block, the cancel byte at start and end, the error returned; for the hash its seed, length and data; for the
// cipher its mode, block, key, input and output capacity.
//
// Create one in initTestCase (before any worker thread runs: it sets the two environment variables once).
class FakeEngine
{
public:
    FakeEngine();
    ~FakeEngine();

    // Library files: the whole fake, a fake built without one export, and a path where no library exists.
    static QString libraryPath();
    static QString libraryWithout(const QString& exportName);
    static QString missingLibraryPath();

    // Points the deployment settings at a library (the whole fake by default) and keeps the other settings.
    static void use(const QString& library = libraryPath());

    // Replaces the script; an empty object gives every export success with nothing written. The gate is closed.
    void setScript(const QJsonObject& script);
    // A file for "waitForFile" (and "stepGate"): the calls of a script that names it wait until openGate() has made
    // it (openGate(i) for step i).
    QString gate() const;
    void openGate();
    void openGate(int step);
    // The calls recorded since the last clear, in order.
    QList<QJsonObject> calls() const;
    // The recorded calls of one export.
    QList<QJsonObject> calls(const QString& exportName) const;
    void clearCalls();

    // Helpers for reading a record entry.
    static QByteArray hexField(const QJsonValue& field); // {"hex": ...} or a hex string -> bytes

private:
    QTemporaryDir m_dir;
    QString m_script;
    QString m_record;
};

} // namespace varnix::test
