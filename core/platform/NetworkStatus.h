#pragma once

#include <QObject>

#include <atomic>
#include <functional>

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

// Production: online while some interface other than loopback is up and running, polled every few seconds so
// changes are noticed without platform events. Whichever thread creates it (the first caller of instance() may be
// a short-lived worker), it lives on the application's thread: it polls there and emits onlineChanged there.
// isOnline() may be called from any thread.
class SystemNetworkStatus : public NetworkStatus
{
    Q_OBJECT
public:
    using Probe = std::function<bool()>;
    static constexpr int DefaultPollMs = 3000;

    explicit SystemNetworkStatus(QObject* parent = nullptr);
    // The same with another probe and interval (tests). Without a parent it moves to the application's thread.
    SystemNetworkStatus(Probe probe, int pollMs, QObject* parent = nullptr);
    bool isOnline() const override;

private:
    void poll();
    Probe m_probe;
    std::atomic<bool> m_online {false};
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
