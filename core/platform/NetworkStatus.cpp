#include "NetworkStatus.h"

#include "Seam.h"

#include <QNetworkInterface>
#include <QTimer>

namespace varnix {

using NetworkStatusSeam = SeamHolder<NetworkStatus, SystemNetworkStatus>;

NetworkStatus& NetworkStatus::instance() { return NetworkStatusSeam::get(); }
void NetworkStatus::setInstance(NetworkStatus* replacement) { NetworkStatusSeam::set(replacement); }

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

SystemNetworkStatus::SystemNetworkStatus(QObject* parent) : NetworkStatus(parent), m_online(anyInterfaceOnline())
{
    auto* timer = new QTimer(this);
    timer->setInterval(3000);
    connect(timer, &QTimer::timeout, this, &SystemNetworkStatus::poll);
    timer->start();
}

bool SystemNetworkStatus::isOnline() const { return m_online; }

void SystemNetworkStatus::poll()
{
    const bool online = anyInterfaceOnline();
    if (online == m_online)
        return;
    m_online = online;
    emit onlineChanged(online);
}

} // namespace varnix
