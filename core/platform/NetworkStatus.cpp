/*
 * Probes the network interfaces on a timer and signals only a change of the online state. A status
 * object without a parent moves to the application's thread and takes its child timer along, so
 * polls and signals run there, while isOnline() just reads an atomic.
 */
#include "NetworkStatus.h"

#include "AppThread.h"
#include "Seam.h"

#include <QNetworkInterface>
#include <QThread>
#include <QTimer>

namespace varnix {

using NetworkStatusSeam = SeamHolder<NetworkStatus, SystemNetworkStatus>;

NetworkStatus& NetworkStatus::instance()
{
    return NetworkStatusSeam::get();
}
void NetworkStatus::setInstance(NetworkStatus* replacement)
{
    NetworkStatusSeam::set(replacement);
}

namespace {
    bool anyInterfaceOnline()
    {
        const auto all = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : all) {
            const auto flags = iface.flags();
            if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
                && !flags.testFlag(QNetworkInterface::IsLoopBack))
                return true;
        }
        return false;
    }
} // namespace

SystemNetworkStatus::SystemNetworkStatus(QObject* parent)
    : SystemNetworkStatus(anyInterfaceOnline, DefaultPollMs, parent)
{
}

// m_probe is declared before m_online, so it is already set when the first state is probed. That
// probe runs on the creating thread, and isOnline() has an answer before the first tick.
SystemNetworkStatus::SystemNetworkStatus(Probe probe, int pollMs, QObject* parent)
    : NetworkStatus(parent)
    , m_probe(std::move(probe))
    , m_online(m_probe())
{
    auto* timer = new QTimer(this);
    timer->setInterval(pollMs);
    connect(timer, &QTimer::timeout, this, &SystemNetworkStatus::poll);
    if (!parent)
        MoveToApplicationThread(this);
    // A timer is started on its own thread: here, or posted there when this object has just moved away.
    if (thread() == QThread::currentThread())
        timer->start();
    else
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

bool SystemNetworkStatus::isOnline() const
{
    return m_online.load();
}

void SystemNetworkStatus::poll()
{
    const bool online = m_probe();
    if (online == m_online.load())
        return;
    // Stored before the signal, so a slot that calls isOnline() reads the new state.
    m_online.store(online);
    emit onlineChanged(online);
}

} // namespace varnix
