#pragma once

#include <QPointer>

#include <functional>

class QObject;

namespace varnix {

// The application's own thread (the GUI thread of the windows), as seen from anywhere in the program.

// True on the thread of the application object; also true while no application object exists (nothing else could
// run an event loop then).
bool IsApplicationThread();

// Hands a parentless object created on any thread over to the application's thread, so that its timers, deferred
// deletion and queued calls are served by the application's event loop even after the creating thread has ended.
// No-op on the application's thread or without an application object. Children move with it.
void MoveToApplicationThread(QObject* object);

// Queues `call` to the application's thread and runs it there only if `context` still exists then. The context
// must be an object of the application's thread: whether it exists is asked on the thread where it would be
// destroyed, so a window deleted in between is never called. Any thread; calls queued from one thread run in the
// order they were queued. Without an application object nothing runs.
void PostWhileAlive(const QPointer<QObject>& context, std::function<void()> call);

} // namespace varnix
