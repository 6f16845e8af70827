/*
 * Runs archive operations on threads of their own and brings each end back to the GUI thread. One
 * shared Operation ties the parts together: the worker's thread starts the free-space watcher,
 * where there is one, and then runs the worker, whose record announcement starts the progress
 * poller. The worker's last signal stores the error number and tells the threads to quit. Each
 * thread counts itself out as it finishes, and the one that reaches zero posts `finish` to the
 * application's thread. Connections must stand before the worker's thread starts, because its
 * signals can come at once.
 */
#include "ArchiveOperation.h"

#include "ArchiveWorkers.h"
#include "Progress.h"

#include "core/platform/AppThread.h"
#include "core/platform/Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

namespace varnix {

namespace {

    std::atomic<int> g_running {0};

    // Everything one operation shares between its threads and the GUI thread.
    struct Operation
    {
        // Set at the start, read-only afterwards.
        ArchiveCallbacks callbacks;
        QPointer<QObject> context;
        // Tells an operation started without a context from one whose context has been destroyed:
        // `context` reads null in both cases.
        bool bound = false;
        int mode = 0;

        // Guarded by `mutex`: written on the worker, poller and watcher threads.
        std::mutex mutex;
        ArchiveOutcome outcome;
        QList<QThread*> threads; // every thread of the operation; deleted at the end, after all have finished
        // Raised in ownThread, before the thread starts. A pack with watcher, worker and poller
        // reaches 3, and only the step from 1 to 0 leads to the end.
        int open = 0; // threads not finished yet
        // Null until the worker announces its record, so it stays null for a rename and for a run
        // that ends before the announcement.
        QThread* poller = nullptr;
        QThread* watcher = nullptr;

        // GUI thread only.
        bool ended = false;
    };
    using OperationPtr = std::shared_ptr<Operation>;

    // Runs `call` on the GUI thread while the operation's context exists (always, when it has none).
    void toCaller(const OperationPtr& op, std::function<void()> call)
    {
        if (op->bound) {
            PostWhileAlive(op->context, std::move(call));
        } else if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
        }
    }

    // The end, on the GUI thread, once every thread of the operation has finished.
    void finish(const OperationPtr& op)
    {
        ArchiveOutcome outcome;
        QList<QThread*> threads;
        {
            // Taken out under the lock and used without it, so the caller's callback does not run
            // with the mutex held.
            std::lock_guard<std::mutex> lock(op->mutex);
            outcome = op->outcome;
            threads.swap(op->threads);
        }
        qCDebug(lcEngine) << "mode:" << op->mode;
        for (QThread* thread : threads)
            thread->deleteLater();
        // Set before the callback: if `finished` opens a dialog with its own event loop, a
        // progress call delivered there finds `ended` set and is dropped.
        op->ended = true;
        const bool callerLives = !op->bound || op->context;
        if (callerLives && op->callbacks.finished)
            op->callbacks.finished(outcome);
        // Lowered after the callback, so ArchiveOperationRunning is still true inside `finished`.
        // It drops even when a destroyed context kept the callback from running.
        --g_running;
    }

    void threadFinished(const OperationPtr& op)
    {
        bool last = false;
        {
            std::lock_guard<std::mutex> lock(op->mutex);
            // The mutex makes the decrement and the test one step, so exactly one thread sees
            // zero. The poller is added while the worker's own thread is still counted, so the
            // count cannot reach zero before the poller is included.
            last = --op->open == 0;
        }
        if (!last)
            return;
        // Posted unconditionally: the running count drops even when the caller is gone.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [op]() { finish(op); }, Qt::QueuedConnection);
    }

    // A new thread of the operation for `object` (moved onto it, deleted when it finishes). The thread object
    // belongs to the application's thread and is deleted at the operation's end.
    QThread* ownThread(const OperationPtr& op, QObject* object, const char* name)
    {
        // A thread made here must also be started: its `finished` signal counts it out, and a
        // thread that never runs would keep the operation open for good.
        auto* thread = new QThread;
        thread->setObjectName(QString::fromLatin1(name));
        MoveToApplicationThread(thread);
        object->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, object, &QObject::deleteLater, Qt::DirectConnection);
        QObject::connect(
            thread, &QThread::finished, thread, [op]() { threadFinished(op); }, Qt::DirectConnection);
        // The mutex is not recursive, so a caller must not hold it when calling ownThread;
        // startPoller and prepareWatcher lock it only afterwards.
        std::lock_guard<std::mutex> lock(op->mutex);
        op->threads.append(thread);
        ++op->open;
        return thread;
    }

    // Starts the progress poller on the announced record; on the worker's thread, before the engine call.
    void startPoller(const OperationPtr& op, const EngineRecordPtr& record)
    {
        qCDebug(lcEngine) << "进入进度条任务";
        qCDebug(lcEngine) << "modemode:" << op->mode;
        auto* progress = new Progress;
        QThread* thread = ownThread(op, progress, "progress");
        QObject::connect(
            thread, &QThread::started, progress, [progress, record]() { progress->Start(record); },
            Qt::DirectConnection);
        QObject::connect(
            progress, &Progress::sendProgressValue, progress,
            [op](int value) {
                qCDebug(lcEngine) << "进度值:" << value;
                // `ended` is tested in the posted part, not here on the poller's thread, since
                // that field belongs to the GUI thread.
                toCaller(op, [op, value]() {
                    if (!op->ended && op->callbacks.progress)
                        op->callbacks.progress(value);
                });
            },
            Qt::DirectConnection);
        QObject::connect(
            progress, &Progress::Threadyichang, progress,
            [op, thread]() {
                qCDebug(lcEngine) << "异常！";
                {
                    std::lock_guard<std::mutex> lock(op->mutex);
                    op->outcome.progressFailed = true;
                }
                thread->quit(); // on its own thread: it finishes when this poll returns
                toCaller(op, [op]() {
                    if (!op->ended && op->callbacks.progressFailed)
                        op->callbacks.progressFailed();
                });
            },
            Qt::DirectConnection);
        {
            // Stored before the start and on the worker's thread, so the last signal, which comes
            // later on that same thread, finds the poller and can end it.
            std::lock_guard<std::mutex> lock(op->mutex);
            op->poller = thread;
        }
        thread->start(QThread::InheritPriority);
    }

    // The free-space watcher of a pack or unpack; started from the worker's thread right before the run.
    void prepareWatcher(const OperationPtr& op, ArchiveWorker* worker, const QString& path, int delayMs)
    {
        auto* watcher = new getDiskSize;
        watcher->setDelayMs(delayMs);
        watcher->setStopHandle(worker->stopHandle());
        QThread* thread = ownThread(op, watcher, "free space");
        QObject::connect(
            thread, &QThread::started, watcher, [watcher, path]() { watcher->Run(path); }, Qt::DirectConnection);
        QObject::connect(
            watcher, &getDiskSize::requestWork, watcher,
            [op]() {
                // Only records the reason. The operation still ends through the worker's last
                // signal, with whatever number the engine returned, so the flag can stand beside
                // error 0.
                std::lock_guard<std::mutex> lock(op->mutex);
                op->outcome.lowSpaceStop = true;
            },
            Qt::DirectConnection);
        std::lock_guard<std::mutex> lock(op->mutex);
        op->watcher = thread;
    }

    // Wires and starts one worker: `announce` (null for none) starts the poller, `last` records the number and
    // ends the operation's other threads with the worker's.
    template <class Worker>
    void launch(const OperationPtr& op, Worker* worker, void (Worker::*announce)(EngineRecordPtr),
                void (Worker::*last)(int), std::function<void(Worker*)> run)
    {
        QThread* thread = ownThread(op, worker, "archive");
        // The slot runs inside the worker's emit, so the poller has been started before the worker
        // goes on to the engine call.
        if (announce) {
            QObject::connect(
                worker, announce, worker, [op](EngineRecordPtr record) { startPoller(op, record); },
                Qt::DirectConnection);
        }
        QObject::connect(
            worker, last, worker,
            [op, thread](int error) {
                // The workers emit this signal on failing paths too, such as a missing library, so
                // the other threads are released even when the engine was never called.
                std::lock_guard<std::mutex> lock(op->mutex);
                op->outcome.error = error;
                if (op->poller)
                    op->poller->quit();
                if (op->watcher)
                    op->watcher->quit();
                // The worker runs inside the `started` signal, before the thread's event loop
                // begins. Qt remembers this quit, so the loop returns at once when it is reached
                // and `finished` follows; without it the thread would wait in its loop.
                thread->quit();
            },
            Qt::DirectConnection);
        QObject::connect(
            thread, &QThread::started, worker,
            [op, worker, run]() {
                QThread* watcher = nullptr;
                {
                    std::lock_guard<std::mutex> lock(op->mutex);
                    watcher = op->watcher;
                }
                // Started before the run, so the quit in the last signal comes after the start. A
                // quit before the start would be lost, and the watcher's thread would hold the
                // operation open.
                if (watcher)
                    watcher->start(QThread::InheritPriority);
                run(worker);
            },
            Qt::DirectConnection);
        thread->start(QThread::InheritPriority);
    }

    // The results of a successful pack or unpack, from the worker's result signal.
    auto resultInto(const OperationPtr& op)
    {
        // Captures the operation by value, so the slot stays valid as long as its connection. It
        // runs on the worker's thread before the last signal, so the outcome is complete when the
        // threads end.
        return [op](const QString& fileName, const QString& fileSize, const QString& fileId) {
            std::lock_guard<std::mutex> lock(op->mutex);
            op->outcome.fileName = fileName;
            op->outcome.fileSize = fileSize;
            op->outcome.fileId = fileId;
        };
    }

} // namespace

ArchiveRequest ArchiveRequest::pack(const QString& archivePath, qint16 rule, quint32 volumeSize,
                                    const QString& password, const QString& userName, const QVector<QString>& inputs)
{
    // Fields a kind does not use keep their defaults, here an empty outputFolder and no ids. The
    // free-space delay is not a parameter either; a caller changes it on the returned request.
    ArchiveRequest request;
    request.operation = EngineOperation::Create;
    request.archivePath = archivePath;
    request.rule = rule;
    request.volumeSize = volumeSize;
    request.password = password;
    request.userName = userName;
    request.paths = inputs;
    return request;
}

ArchiveRequest ArchiveRequest::unpack(const QString& archivePath, const QString& outputFolder, const QString& password,
                                      const QVector<int>& ids)
{
    ArchiveRequest request;
    request.operation = EngineOperation::Unpack;
    request.archivePath = archivePath;
    request.outputFolder = outputFolder;
    request.password = password;
    request.ids = ids;
    return request;
}

ArchiveRequest ArchiveRequest::insert(const QString& archivePath, const QVector<QString>& paths, quint32 folderId,
                                      const QString& password)
{
    ArchiveRequest request;
    request.operation = EngineOperation::Insert;
    request.archivePath = archivePath;
    request.paths = paths;
    request.id = folderId;
    request.password = password;
    return request;
}

ArchiveRequest ArchiveRequest::remove(const QString& archivePath, const QVector<int>& ids, const QString& password)
{
    ArchiveRequest request;
    request.operation = EngineOperation::Delete;
    request.archivePath = archivePath;
    request.ids = ids;
    request.password = password;
    return request;
}

ArchiveRequest ArchiveRequest::rename(const QString& archivePath, const QString& password, quint32 id,
                                      const QString& newName)
{
    ArchiveRequest request;
    request.operation = EngineOperation::Rename;
    request.archivePath = archivePath;
    request.password = password;
    request.id = id;
    request.newName = newName;
    return request;
}

int ArchiveRequest::progressMode() const
{
    switch (operation) {
    case EngineOperation::Create:
        return 1;
    case EngineOperation::Unpack:
        return 2;
    case EngineOperation::Insert:
        return 3;
    case EngineOperation::Delete:
        return 4;
    default:
        return 0;
    }
}

QString ArchiveOutcome::sentence(SentenceLanguage language) const
{
    // Success wins over the low-space flag: if the engine finished before the stop took effect,
    // `error` is 0 and the text stays empty.
    if (error == 0)
        return QString();
    return OperationFailureSentence(error, lowSpaceStop ? StopReason::LowSpace : StopReason::None, language);
}

bool StartArchiveOperation(const ArchiveRequest& request, QObject* context, ArchiveCallbacks callbacks)
{
    // Turned away before anything is created or counted, so a false return leaves nothing to undo.
    const EngineOperation kind = request.operation;
    if (kind == EngineOperation::Browse || kind == EngineOperation::GetRule)
        return false;

    auto op = std::make_shared<Operation>();
    op->callbacks = std::move(callbacks);
    op->context = context;
    op->bound = context != nullptr;
    op->mode = request.progressMode();
    op->outcome.operation = kind;
    // Raised before any thread exists, so the operation already counts when this function returns,
    // and the decrement in `finish` cannot come first.
    ++g_running;

    // The run lambdas hold copies of this request, because the caller's object may be gone when
    // the worker's thread gets to use it.
    const ArchiveRequest r = request;
    switch (kind) {
    case EngineOperation::Create: {
        auto* worker = new Compress;
        // Must come before launch, which starts the worker's thread, where op->watcher is read at
        // once. A pack fills the volume of the archive, an unpack that of its output folder, hence
        // the different paths.
        prepareWatcher(op, worker, r.archivePath, r.freeSpaceCheckDelayMs);
        QObject::connect(worker, &Compress::EndCompress, worker, resultInto(op), Qt::DirectConnection);
        launch<Compress>(op, worker, &Compress::SendCompressVars, &Compress::CompressSuccess, [r](Compress* w) {
            w->Run(r.archivePath, r.rule, r.volumeSize, r.password, r.userName, r.paths);
        });
        break;
    }
    case EngineOperation::Unpack: {
        auto* worker = new DeCompress;
        prepareWatcher(op, worker, r.outputFolder, r.freeSpaceCheckDelayMs);
        QObject::connect(
            worker, &DeCompress::EndDeCompress, worker,
            [op](const QString& fileName, const QString&, const QString& fileId) {
                // The size the unpack reports is not the archive's; the unpack record measures the output itself.
                resultInto(op)(fileName, QString(), fileId);
            },
            Qt::DirectConnection);
        launch<DeCompress>(op, worker, &DeCompress::SendDeCompressVars, &DeCompress::DecompressSuccess,
                           [r](DeCompress* w) { w->Run(r.archivePath, r.outputFolder, r.password, r.ids); });
        break;
    }
    case EngineOperation::Insert:
        // EndAddFailed ends a successful insertion too, then with 0. CompressSuccess and
        // DecompressSuccess likewise carry the number of a failure, so the signal names do not
        // tell the result.
        launch<AddFile>(op, new AddFile, &AddFile::SendAddFileVars, &AddFile::EndAddFailed,
                        [r](AddFile* w) { w->Run(r.archivePath, r.paths, r.id, r.password); });
        break;
    case EngineOperation::Delete:
        launch<DeleteVnx>(op, new DeleteVnx, &DeleteVnx::SendDeleteFileVars, &DeleteVnx::EndDeleteFile,
                          [r](DeleteVnx* w) { w->Run(r.archivePath, r.ids, r.password); });
        break;
    case EngineOperation::Rename:
        // The null announcement means no poller, and no watcher was prepared, so a rename has the
        // worker's thread alone.
        launch<RenameVnxFile>(op, new RenameVnxFile, nullptr, &RenameVnxFile::EndRenameFile,
                              [r](RenameVnxFile* w) { w->Run(r.archivePath, r.password, r.id, r.newName); });
        break;
    case EngineOperation::Browse:
    case EngineOperation::GetRule:
        break;
    }
    return true;
}

int RunningArchiveOperations()
{
    // Only a snapshot: a caller that tests it before starting an operation must make sure no other
    // thread starts one in between.
    return g_running.load();
}

bool ArchiveOperationRunning()
{
    return RunningArchiveOperations() > 0;
}

} // namespace varnix
