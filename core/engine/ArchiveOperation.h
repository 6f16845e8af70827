#pragma once

#include "EngineErrors.h"
#include "FreeSpaceWatcher.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace varnix {

// One archive operation to start: pack, unpack, insert, delete or rename. Made by the function of its kind.
struct ArchiveRequest
{
    EngineOperation operation = EngineOperation::Create;
    QString archivePath;
    QString password; // handed over as it is: the caller puts the default archive password in for an empty one
    QVector<QString> paths; // pack: the inputs; insert: the files and folders to add
    QString outputFolder; // unpack
    QVector<int> ids; // unpack: the entries (the single id 0: the whole archive); delete: the entries
    quint32 id = 0; // insert: the archive folder to add to (0: the root); rename: the entry
    QString newName; // rename
    qint16 rule = 0; // pack
    quint32 volumeSize = 0; // pack, bytes per volume
    QString userName; // pack, for the debug log only
    // Pack and unpack: how long after the start the one free-space check looks (tests shorten it).
    int freeSpaceCheckDelayMs = getDiskSize::DefaultDelayMs;

    static ArchiveRequest pack(const QString& archivePath, qint16 rule, quint32 volumeSize, const QString& password,
                               const QString& userName, const QVector<QString>& inputs);
    static ArchiveRequest unpack(const QString& archivePath, const QString& outputFolder, const QString& password,
                                 const QVector<int>& ids);
    static ArchiveRequest insert(const QString& archivePath, const QVector<QString>& paths, quint32 folderId,
                                 const QString& password);
    static ArchiveRequest remove(const QString& archivePath, const QVector<int>& ids, const QString& password);
    static ArchiveRequest rename(const QString& archivePath, const QString& password, quint32 id,
                                 const QString& newName);

    // The progress mode of the operation as the main window numbers it (1 pack, 2 unpack, 3 insert, 4 delete);
    // 0 for a rename, which shows no progress.
    int progressMode() const;
};

// How one archive operation ended.
struct ArchiveOutcome
{
    EngineOperation operation = EngineOperation::Create;
    // 0: success. Otherwise the number the operation's box showed: the engine's, or the program's own
    // (EngineErrors.h: a refused record, the engine library or its export missing, a refused insertion).
    int error = 0;
    // The free-space check found too little room and stopped the engine; `error` is then the engine's
    // EngineCancelled, unless the engine had finished (or failed) first.
    bool lowSpaceStop = false;
    // The progress poller failed on the way (its box was shown); the operation itself went on to this end.
    bool progressFailed = false;
    // A successful pack: the archive's file name, its size in bytes and its file mark. A successful unpack: the
    // archive's file name and file mark. Empty otherwise.
    QString fileName;
    QString fileSize;
    QString fileId;

    bool succeeded() const { return error == 0; }
    // What went wrong in one sentence, for a status text beside the box (the box has said it already): "disk full"
    // after a low-space stop. Empty on success.
    QString sentence(SentenceLanguage language = SentenceLanguage::Chinese) const;
};

// What the caller hears of a running operation. Every callback runs on the GUI thread, and only while the context
// given to StartArchiveOperation exists.
struct ArchiveCallbacks
{
    // The percentage, 0 to 100, while a pack, unpack, insertion or deletion runs (a rename sends none). Route it to
    // the status line's bar, or to the progress window's in the command-line modes. Values come in the order the
    // poller read them; 100 may come before the end; nothing comes after `finished`.
    std::function<void(int percent)> progress;
    // The progress poller failed (it has shown its box): the bar should stand at 100 at once. The operation goes on
    // and `finished` still comes.
    std::function<void()> progressFailed;
    // Exactly once and last, whatever happened: success, an engine error, a missing engine, a refusal, a low-space
    // stop, a stop because the program ends. It comes after every thread of the operation has ended.
    std::function<void(const ArchiveOutcome& outcome)> finished;
};

// Starts one archive operation the way every flow starts it, and returns at once.
//
// The operation's worker runs on a thread of its own. A pack or unpack also gets the free-space watcher on its own
// thread, started first (it checks once, after freeSpaceCheckDelayMs, that the volume of the archive being written
// or of the output folder has more than LowSpaceLimit bytes free, and otherwise stops the engine). A pack, unpack,
// insertion or deletion gets a progress poller on its own thread as soon as the worker announces its record.
// When the worker's last signal has come, the poller and the watcher are ended with it; once all of the
// operation's threads have finished, `finished` runs with the outcome. The worker's own boxes (missing engine,
// error number with its sentence) are shown as the worker posts them; the callbacks add none.
//
// The busy rule stays the caller's: start only while the bar of the current mode stands at 100 and no archive
// operation is running (ArchiveOperationRunning), and set the bar to 0 before starting a pack or unpack.
//
// `context` binds the callbacks: an object of the GUI thread (the window that shows the progress). Once it is
// destroyed no callback runs, while the operation still runs to its end and stops counting as running then. A null
// context leaves the callbacks unbound (they run on the GUI thread whatever happens). May be called on any thread.
// Returns false, starting nothing and calling nothing, for an operation this helper does not run (catalog
// reading, rule reading).
bool StartArchiveOperation(const ArchiveRequest& request, QObject* context, ArchiveCallbacks callbacks);

// Archive operations started by StartArchiveOperation whose end has not been handled yet: from the start until
// right after `finished` has run on the GUI thread. Hashes, ciphers, catalog and rule readings, which also call the
// engine, never count. Any thread.
int RunningArchiveOperations();
bool ArchiveOperationRunning();

} // namespace varnix
