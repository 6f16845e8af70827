/*
 * Keeps the register of engine calls in flight and the stop state of single operations.
 * EngineCallScope enters a call and leaves it again, and the leave that empties the register posts
 * the callbacks parked by whenIdle(). A stop reaches a record whether it comes before or after
 * that record is registered or attached.
 */
#include "EngineCalls.h"

#include <QMetaObject>

namespace varnix {

EngineCalls& EngineCalls::instance()
{
    static EngineCalls calls;
    return calls;
}

int EngineCalls::inFlight() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_calls.size());
}

void EngineCalls::cancelAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Flag and loop share one lock, so a call entering meanwhile is either found here or sees the
    // flag in enter().
    m_cancelling = true;
    for (auto& call : m_calls) {
        if (call.second)
            call.second->requestCancel();
    }
}

bool EngineCalls::cancelling() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelling;
}

void EngineCalls::whenIdle(QObject* context, std::function<void()> callback)
{
    if (!context || !callback)
        return;
    {
        // Checking and parking under one lock keeps the last leave() from slipping in between,
        // which would strand the callback.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_calls.empty()) {
            m_waiters.push_back({QPointer<QObject>(context), std::move(callback)});
            return;
        }
    }
    // Queued even when idle, so the callback does not run inside this call.
    QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
}

void EngineCalls::resetForTests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelling = false;
}

int EngineCalls::enter(const EngineRecordPtr& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int ticket = m_nextTicket++;
    m_calls.emplace(ticket, record);
    if (m_cancelling && record)
        record->requestCancel();
    return ticket;
}

void EngineCalls::leave(int ticket)
{
    std::vector<Waiter> ready;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(ticket);
        // With two calls in flight, the first leave posts nothing. Swapping empties the list, so a
        // callback is posted once.
        if (m_calls.empty())
            ready.swap(m_waiters);
    }
    for (Waiter& waiter : ready) {
        if (QObject* context = waiter.context.data())
            QMetaObject::invokeMethod(context, std::move(waiter.callback), Qt::QueuedConnection);
    }
}

EngineCallScope::EngineCallScope(EngineRecordPtr record)
    : m_ticket(EngineCalls::instance().enter(record))
{
}

EngineCallScope::~EngineCallScope()
{
    EngineCalls::instance().leave(m_ticket);
}

void OperationStop::requestStop(StopReason reason)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // None marks "not stopped", so a request carrying it is stored as Requested.
    if (m_reason == StopReason::None)
        m_reason = reason == StopReason::None ? StopReason::Requested : reason;
    if (m_record)
        m_record->requestCancel();
}

bool OperationStop::stopRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reason != StopReason::None;
}

StopReason OperationStop::reason() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reason;
}

void OperationStop::attach(const EngineRecordPtr& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record = record;
    if (m_reason != StopReason::None && m_record)
        m_record->requestCancel();
}

void OperationStop::detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The reason stays, so it can still be read after the engine call.
    m_record.reset();
}

} // namespace varnix
