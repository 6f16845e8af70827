#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

namespace varnix::test {

// Lets `levels` generations of events posted to the GUI thread run: each generation is closed by a marker posted
// behind it, which runs only after everything posted before it, so a handler that posts the next step (a reply hook
// that emits a queued signal whose handler queues the prompt) is followed to its end however the event loop batches
// its work. True once the last marker has run.
inline bool RunPostedEvents(int levels)
{
    for (int level = 0; level < levels; ++level) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached]() { reached = true; }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&reached]() { return reached; }, 30000))
            return false;
    }
    return true;
}

} // namespace varnix::test
