#pragma once

#include "core/platform/DeviceInformation.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace varnix {

class RequestPipeline;

// The state of one run that the whole program shares: whether the network is up, whether a user is logged in with
// which token, and this device's fields and identifier. Every change of the flags and the token reaches the request
// pipeline too, which refuses online requests while its own flags say offline or logged out.
//
// Lives on the GUI thread; every setter and handler runs there. isOnline(), isLoggedIn() and deviceId() may be read
// from any thread: the flags are atomic, the identifier is written once before it is published.
class Session : public QObject
{
    Q_OBJECT
public:
    // The configuration store as the session uses it (the device identifier under "hashValue").
    using ReadValue = std::function<QString(const QString& key)>;
    using WriteValue = std::function<void(const QString& key, const QString& value)>;

    // `pipeline` may be null (nothing is kept in step then and nothing is registered).
    explicit Session(RequestPipeline* pipeline, QObject* parent = nullptr);

    void setStore(ReadValue read, WriteValue write);

    // Any thread.
    bool isOnline() const { return m_networkOnline.load(); }
    bool isLoggedIn() const { return m_isLogin.load(); }
    // The device identifier once known, else empty.
    QString deviceId() const;

    // GUI thread. The setters keep the request pipeline in step.
    const QString& token() const { return m_token; }
    void setToken(const QString& token);
    void setLoggedIn(bool loggedIn);
    void setNetworkOnline(bool online);

    // A report of the network status: the online flag follows it. The first offline report of an offline period
    // shows "网络已经断开，请检查网络！", emits offlineBegan (the window returns to the logged-out state), then clears
    // the login flag and empties the token in memory (the stored token stays). A further offline report before the
    // next online one does none of that. onlineChanged follows every report.
    void OnNetworkUpdate(bool online);

    // The device fields taken at start-up.
    const DeviceInformation& deviceInformation() const { return m_deviceInfo; }
    void setDeviceInformation(const DeviceInformation& info) { m_deviceInfo = info; }

    // Receives the identifier computed at start-up. An identifier already in the store wins over the computed one,
    // which is stored otherwise. The identifier is registered at the web service (only while online), published to
    // every thread and announced through deviceIdKnown. Only the first call counts: the identifier never changes
    // once known.
    void ApplyDeviceId(const QString& computed);
    // Registers `value` as this device at the web service; nothing while offline.
    void AddMac(const QString& value);

signals:
    void onlineChanged(bool online);
    void offlineBegan();
    void deviceIdKnown(const QString& identifier);

private:
    RequestPipeline* m_pipeline = nullptr;
    ReadValue m_read;
    WriteValue m_write;
    std::atomic<bool> m_networkOnline {false};
    std::atomic<bool> m_isLogin {false};
    QString m_token;
    bool m_offlineHandled = false;
    DeviceInformation m_deviceInfo;
    std::atomic<bool> m_deviceIdKnown {false};
    QString m_deviceId; // written once on the GUI thread before m_deviceIdKnown is set
};

} // namespace varnix
