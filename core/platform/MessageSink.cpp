#include "MessageSink.h"

#include "AppThread.h"
#include "Seam.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

namespace varnix {

using MessageSinkSeam = SeamHolder<MessageSink, LogMessageSink>;

MessageSink& MessageSink::instance() { return MessageSinkSeam::get(); }
void MessageSink::setInstance(MessageSink* replacement) { MessageSinkSeam::set(replacement); }

void MessageSink::post(const MessageBoxRequest& request)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning() << "message box without an application:" << request.title << request.text;
        return;
    }
    // The sink is looked up again on the GUI thread: the box is shown by whatever sink is installed then.
    QMetaObject::invokeMethod(app, [request]() { MessageSink::instance().ask(request); }, Qt::QueuedConnection);
}

int MessageSink::ask(const MessageBoxRequest& request)
{
    if (!IsApplicationThread()) {
        qCritical().noquote() << "MessageSink::ask called off the GUI thread; the box is posted instead:"
                              << request.title << ":" << request.text;
        post(request);
        return MessageBoxRequest::NoButton;
    }
    return show(request);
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
    for (int bit = 0; bit < 31; ++bit) {
        if (request.buttons & (1 << bit))
            return 1 << bit;
    }
    return MessageBoxRequest::NoButton;
}

void PostWarningBox(const QString& text)
{
    MessageBoxRequest request;
    request.title = QStringLiteral("Warning");
    request.text = text;
    request.icon = MessageBoxRequest::Warning;
    request.buttons = MessageBoxRequest::Ok;
    MessageSink::instance().post(request);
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

} // namespace varnix
