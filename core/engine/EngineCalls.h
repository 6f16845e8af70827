#pragma once

#include "EngineRecord.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace varnix {

// Counts the engine calls in flight, with the records of those that have one, so that whatever ends the program can
// ask every running call to stop and go on once the last one has returned, without blocking the GUI thread.
// One process-wide instance; every member is thread-safe.
class EngineCalls
{
public:
    static EngineCalls& instance();

    // Number of engine calls that have started and not yet returned.
    int inFlight() const;

    // Sets the cancel byte of every call in flight, and of every call that starts from now on (the program is
    // ending and nothing new should run long).
    void cancelAll();
    bool cancelling() const;

    // Runs `callback` on the thread of `context` (queued) once no call is in flight: at once when none is, else
    // when the last one returns. Dropped when `context` is gone by then.
    void whenIdle(QObject* context, std::function<void()> callback);

    // Forgets a previous cancelAll(), so a test can go on with engine calls afterwards.
    void resetForTests();

private:
    friend class EngineCallScope;
    int enter(const EngineRecordPtr& record);
    void leave(int ticket);

    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    mutable std::mutex m_mutex;
    std::map<int, EngineRecordPtr> m_calls; // ticket -> record (null for calls without one)
    std::vector<Waiter> m_waiters;
    int m_nextTicket = 1;
    bool m_cancelling = false;
};

// Marks one engine call as in flight for its lifetime. Create it right before the call, on the calling thread.
class EngineCallScope
{
public:
    explicit EngineCallScope(EngineRecordPtr record = nullptr);
    ~EngineCallScope();
    EngineCallScope(const EngineCallScope&) = delete;
    EngineCallScope& operator=(const EngineCallScope&) = delete;

private:
    int m_ticket;
};

// The stop button of one operation, shared by its worker and whoever may stop it (the free-space watcher).
// A stop sets the cancel byte of the operation's record; a stop that comes before the record exists is kept and
// applied the moment the worker attaches its record, so the engine starts already asked to stop. The first stop's
// reason is kept, so the operation's box can say why it stopped. Thread-safe.
class OperationStop
{
public:
    void requestStop(StopReason reason = StopReason::Requested);
    bool stopRequested() const;
    // Why the first stop was asked for; None while nobody asked.
    StopReason reason() const;

    // Called by the worker around its engine call.
    void attach(const EngineRecordPtr& record);
    void detach();

private:
    mutable std::mutex m_mutex;
    EngineRecordPtr m_record;
    StopReason m_reason = StopReason::None;
};

} // namespace varnix
