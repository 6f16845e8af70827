#pragma once

#include "core/engine/WorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>

namespace varnix::test {

// The signals a worker emitted, in order, with their arguments; filled from the worker's thread.
class SignalLog
{
public:
    void add(const QString& name, const QVariantList& args = {})
    {
        QMutexLocker lock(&m_mutex);
        m_names.append(name);
        m_args.append(args);
    }
    QStringList names() const
    {
        QMutexLocker lock(&m_mutex);
        return m_names;
    }
    // Arguments of the first emission of `name` (empty when it never came).
    QVariantList args(const QString& name) const
    {
        QMutexLocker lock(&m_mutex);
        const int i = m_names.indexOf(name);
        return i < 0 ? QVariantList() : m_args.at(i);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_names;
    QList<QVariantList> m_args;
};

// Starts a worker the way the program does (its own thread, Run from the thread's start, direct connections) and
// processes events until its thread has finished. `connectSignals(worker)` makes the connections before the start.
// Returns false when the thread did not finish in time.
template <class Worker, class Signal, class Run, class Connect>
bool RunWorker(Worker* worker, Signal lastSignal, Run run, Connect connectSignals, int timeoutMs = 60000)
{
    QThread* thread = PrepareWorkerThread(worker, lastSignal, run);
    connectSignals(worker);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        thread, &QThread::finished, thread, [finished]() { finished->store(true); }, Qt::DirectConnection);
    thread->start();
    QDeadlineTimer deadline(timeoutMs);
    while (!finished->load()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Lets the queued boxes and the deferred deletions of thread and worker run.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

} // namespace varnix::test
