/*
 * Gives a client object a thread of its own and ties their lifetimes together: the thread's start
 * triggers Send, and the client's destruction ends the thread. The same template serves both
 * client classes.
 */
#include "RequestThread.h"

#include "ClientInteractiveThreadPool.h"
#include "SendMsgtoserver.h"

#include <QThread>

#include <atomic>

namespace varnix {

namespace {

    // Changed on the starting thread and on the ending threads, hence atomic.
    std::atomic<int> g_running {0};

    template <class Client> QThread* startOnOwnThread(Client* client, const QString& hash)
    {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("request"));
        MoveToApplicationThread(thread);
        // Must precede the start and requires a client without parent, since Qt refuses to move a
        // child object.
        client->moveToThread(thread);

        QObject::connect(
            thread, &QThread::started, client, [client, hash]() { client->Send(hash); }, Qt::DirectConnection);
        // The client is destroyed on its own thread once the request is over; that ends the thread's event loop.
        QObject::connect(client, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(
            thread, &QThread::finished, thread, []() { --g_running; }, Qt::DirectConnection);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);

        // Raised before the start, so the finished handler cannot lower it first.
        ++g_running;
        thread->start(QThread::InheritPriority);
        return thread;
    }

} // namespace

QThread* StartRequestThread(SendMsgtoserver* client, const QString& hash)
{
    return startOnOwnThread(client, hash);
}

QThread* StartLoginThread(ClientInteractiveThreadPool* client, const QString& hash)
{
    // Deferred deletion lets the code emitting EndLogin return before the client goes away.
    QObject::connect(client, &ClientInteractiveThreadPool::EndLogin, client, &QObject::deleteLater,
                     Qt::DirectConnection);
    return startOnOwnThread(client, hash);
}

int RunningRequestThreads()
{
    return g_running.load();
}

} // namespace varnix
