/*
 * Ties work to the thread of the application object: tells whether the caller is on it, moves
 * objects to it and queues calls for it.
 */
#include "AppThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace varnix {

bool IsApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void MoveToApplicationThread(QObject* object)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Qt lets an object be pushed only from the thread it lives in, so call this there.
    if (app && object->thread() != app->thread())
        object->moveToThread(app->thread());
}

void PostWhileAlive(const QPointer<QObject>& context, std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !call)
        return;
    QMetaObject::invokeMethod(
        app,
        [context, call = std::move(call)]() {
            if (context)
                call();
        },
        Qt::QueuedConnection);
}

} // namespace varnix
