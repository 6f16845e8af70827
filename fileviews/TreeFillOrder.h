#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// Orders the requests that fill one tree: each request (a folder listing, a catalog read) takes a ticket when it is
// made, and its reply may fill the tree only while its ticket is still the latest, so a late reply never overwrites
// what a newer request shows. Copies share one counter. begin() belongs to the GUI thread; isCurrent() may be asked
// from any thread (workers use it to stop work that nobody will see).
class TreeFillOrder
{
public:
    TreeFillOrder()
        : m_latest(std::make_shared<std::atomic<quint64>>(0))
    {
    }

    // A new request: every earlier ticket becomes stale.
    quint64 begin() { return m_latest->fetch_add(1, std::memory_order_acq_rel) + 1; }
    bool isCurrent(quint64 ticket) const { return ticket != 0 && ticket == m_latest->load(std::memory_order_acquire); }
    quint64 latest() const { return m_latest->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<quint64>> m_latest;
};
