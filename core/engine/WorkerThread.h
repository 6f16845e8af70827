#pragma once

#include <QObject>
#include <QThread>

namespace varnix {

// The home of one worker: a new parentless thread that calls `run(worker)` when it starts (on that thread), quits
// when the worker emits `lastSignal`, and deletes the worker and itself once it has finished. Nothing waits on the
// thread it runs on. Connect the worker's other signals (direct connections run on the worker's thread), then call
// start() on the returned thread.
template <class Worker, class Signal, class Run>
QThread* PrepareWorkerThread(Worker* worker, Signal lastSignal, Run run)
{
    auto* thread = new QThread;
    worker->moveToThread(thread);
    QObject::connect(
        thread, &QThread::started, worker, [worker, run]() { run(worker); }, Qt::DirectConnection);
    QObject::connect(worker, lastSignal, thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}

} // namespace varnix
