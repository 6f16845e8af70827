#pragma once

#include <QObject>

namespace varnix {

// Whether the computer is online, and when that changes. Lives on the GUI thread; onlineChanged is emitted there.
class NetworkStatus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isOnline() const = 0;

    static NetworkStatus& instance();
    static void setInstance(NetworkStatus* replacement);

signals:
    void onlineChanged(bool online);
};

// Production: online while the platform reports a usable network configuration or some interface other than
// loopback is up and running; polled every few seconds so changes are noticed without platform events.
class SystemNetworkStatus : public NetworkStatus
{
    Q_OBJECT
public:
    explicit SystemNetworkStatus(QObject* parent = nullptr);
    bool isOnline() const override;

private:
    void poll();
    bool m_online = false;
};

// Test double: online until told otherwise.
class ForcedNetworkStatus : public NetworkStatus
{
    Q_OBJECT
public:
    using NetworkStatus::NetworkStatus;
    bool isOnline() const override { return m_online; }
    void setOnline(bool online)
    {
        if (online == m_online)
            return;
        m_online = online;
        emit onlineChanged(online);
    }

private:
    bool m_online = true;
};

} // namespace varnix
