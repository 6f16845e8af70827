#pragma once

#include <QString>

#include <functional>

class QObject;

namespace varnix {

// One message box: title, plain text, icon and buttons. Button values are those of QMessageBox::StandardButton so
// the widget implementation can pass them on unchanged while the core library stays free of widgets.
struct MessageBoxRequest
{
    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };
    enum Button : int {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Yes = 0x00004000,
        No = 0x00010000,
        Cancel = 0x00400000,
    };

    QString title;
    QString text;
    Icon icon = Warning;
    int buttons = Ok;
    int defaultButton = NoButton;
};

// Every message box of the program goes through here, so tests can record and answer them.
// ask() blocks until the box is closed and belongs to the GUI thread; post() may be called from any thread and
// queues the box to the GUI thread without waiting. Texts are always shown as plain text.
// Implementations override show(), which ask() calls on the GUI thread only.
class MessageSink
{
public:
    virtual ~MessageSink() = default;

    // Shows the box and returns the button that closed it. GUI thread only: called on any other thread it does not
    // block and never answers for the person; it logs a critical line, posts the box instead and returns
    // MessageBoxRequest::NoButton.
    int ask(const MessageBoxRequest& request);
    // Queues the box to the GUI thread and returns at once.
    virtual void post(const MessageBoxRequest& request);

    static MessageSink& instance();
    static void setInstance(MessageSink* replacement);

protected:
    // Shows the box and waits for it; runs on the GUI thread.
    virtual int show(const MessageBoxRequest& request) = 0;
};

// Production without widgets: writes the box to the debug log and answers with the default (or first) button.
// The widget library installs the real implementation at start-up.
class LogMessageSink : public MessageSink
{
protected:
    int show(const MessageBoxRequest& request) override;
};

// The button a box answers with when nobody chooses: its default button, else its first button.
int DefaultAnswer(const MessageBoxRequest& request);

// The workers' warning box for a text made elsewhere (a service's message, an engine failure's text): no parent,
// title "Warning", the text, one OK button; queued, never waited for. It is the catalogue's Box::Warning
// (MessageCatalogue.cpp).
void PostWarningBox(const QString& text);

// A blocking warning box on the GUI thread with one OK button and the given title.
int ShowWarningBox(const QString& title, const QString& text);

// Boxes posted and not shown yet, plus boxes being shown. Any thread.
int PendingBoxes();

// Runs `call` on the GUI thread once no box is posted or open any more (queued, also when none is now), and only
// while `context` (an object of the GUI thread) exists. Whatever ends a run after a failure waits here, so the
// person reads the box before the program goes. Any thread.
void WhenNoBoxes(QObject* context, std::function<void()> call);

} // namespace varnix
