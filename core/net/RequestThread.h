#pragma once

#include "core/platform/AppThread.h"

#include <QString>

class QObject;
class QThread;

namespace varnix {

class SendMsgtoserver;
class ClientInteractiveThreadPool;

// Runs one request client on a new thread of its own: the client is moved onto the thread, the thread's start
// calls Send(hash) directly, and the thread is started with the inherited priority. Connect the client's signals
// before calling. The thread ends when the client is destroyed (it releases itself after its reply or after a
// failure) and then deletes itself; no thread ever waits for itself. May be called on any thread: the thread object
// is handed to the application's thread, whose event loop deletes it.
QThread* StartRequestThread(SendMsgtoserver* client, const QString& hash);

// The same for the login client, which is released after its EndLogin (the receivers connected before this call
// run first) or by itself after a network failure.
QThread* StartLoginThread(ClientInteractiveThreadPool* client, const QString& hash);

// Request threads started by the two functions above that have not finished yet.
int RunningRequestThreads();

} // namespace varnix
