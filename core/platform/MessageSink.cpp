/*
 * Brings message boxes to the GUI thread, counts those still pending and holds back calls that
 * must wait until none is left. A posted box is queued to the application object and shown there
 * through ask(), which hands it to show(). Opening a box raises the shared count and closing it
 * lowers the count; at zero the parked waiters are queued again.
 */
#include "MessageSink.h"

#include "AppThread.h"
#include "Seam.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <vector>

namespace varnix {

using MessageSinkSeam = SeamHolder<MessageSink, LogMessageSink>;

namespace {

    std::atomic<int> g_pendingBoxes {0};

    struct BoxWaiter
    {
        QPointer<QObject> context;
        std::function<void()> call;
    };

    QMutex g_waiterMutex;
    std::vector<BoxWaiter> g_waiters;

    void RunWaiter(const BoxWaiter& waiter);

    // Hands every waiter to the GUI thread; each checks again when it runs, as a new box may have come meanwhile.
    void ReleaseWaiters()
    {
        std::vector<BoxWaiter> waiters;
        {
            QMutexLocker lock(&g_waiterMutex);
            waiters.swap(g_waiters);
        }
        for (const BoxWaiter& waiter : waiters)
            RunWaiter(waiter);
    }

    void RunWaiter(const BoxWaiter& waiter)
    {
        if (!waiter.context)
            return;
        QMetaObject::invokeMethod(
            waiter.context.data(),
            [waiter]() {
                // The count falls only on the GUI thread, where this check runs too, so it cannot
                // reach zero between the check and the push and leave the waiter parked.
                if (g_pendingBoxes.load() > 0) {
                    QMutexLocker lock(&g_waiterMutex);
                    g_waiters.push_back(waiter);
                    return;
                }
                waiter.call();
            },
            Qt::QueuedConnection);
    }

    void BoxOpened()
    {
        ++g_pendingBoxes;
    }

    void BoxClosed()
    {
        if (--g_pendingBoxes == 0)
            ReleaseWaiters();
    }

} // namespace

MessageSink& MessageSink::instance()
{
    return MessageSinkSeam::get();
}
void MessageSink::setInstance(MessageSink* replacement)
{
    MessageSinkSeam::set(replacement);
}

void MessageSink::post(const MessageBoxRequest& request)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object to queue to, the box is only logged. It is not counted either, so
    // no waiter is held up by it.
    if (!app) {
        qWarning() << "message box without an application:" << request.title << request.text;
        return;
    }
    // The sink is looked up again on the GUI thread: the box is shown by whatever sink is installed then.
    BoxOpened();
    QMetaObject::invokeMethod(
        app,
        [request]() {
            // The count is 1 from the post, 2 while ask() shows the box, 1 when show() has
            // returned and 0 after BoxClosed(). Without the outer count a waiter could run while
            // the box is still queued.
            MessageSink::instance().ask(request);
            BoxClosed();
        },
        Qt::QueuedConnection);
}

int MessageSink::ask(const MessageBoxRequest& request)
{
    if (!IsApplicationThread()) {
        qCritical().noquote() << "MessageSink::ask called off the GUI thread; the box is posted instead:"
                              << request.title << ":" << request.text;
        post(request);
        return MessageBoxRequest::NoButton;
    }
    BoxOpened();
    const int answer = show(request);
    BoxClosed();
    return answer;
}

int LogMessageSink::show(const MessageBoxRequest& request)
{
    qWarning().noquote() << "[box]" << request.title << ":" << request.text;
    return DefaultAnswer(request);
}

int DefaultAnswer(const MessageBoxRequest& request)
{
    if (request.defaultButton != MessageBoxRequest::NoButton)
        return request.defaultButton;
    // Takes the lowest set bit: Yes | No is 0x14000, whose bit 14 is met first and gives Yes
    // (0x4000). The loop ends at bit 30, short of the sign bit.
    for (int bit = 0; bit < 31; ++bit) {
        if (request.buttons & (1 << bit))
            return 1 << bit;
    }
    return MessageBoxRequest::NoButton;
}

int ShowWarningBox(const QString& title, const QString& text)
{
    MessageBoxRequest request;
    request.title = title;
    request.text = text;
    request.icon = MessageBoxRequest::Warning;
    request.buttons = MessageBoxRequest::Ok;
    return MessageSink::instance().ask(request);
}

int PendingBoxes()
{
    return g_pendingBoxes.load();
}

void WhenNoBoxes(QObject* context, std::function<void()> call)
{
    if (!context || !call)
        return;
    RunWaiter(BoxWaiter {context, std::move(call)});
}

} // namespace varnix
