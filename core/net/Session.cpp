/*
 * Keeps the online flag, the login flag, the token and the device identifier of the run, and
 * forwards changes of the first three to the request pipeline when there is one. Network reports
 * enter through OnNetworkUpdate. ApplyDeviceId settles the identifier through the store callbacks,
 * so setStore has to come first if a stored value is to count.
 */
#include "Session.h"

#include "RequestPipeline.h"
#include "core/platform/MessageCatalogue.h"

#include <QJsonObject>

namespace varnix {

Session::Session(RequestPipeline* pipeline, QObject* parent)
    : QObject(parent)
    , m_pipeline(pipeline)
{
}

void Session::setStore(ReadValue read, WriteValue write)
{
    m_read = std::move(read);
    m_write = std::move(write);
}

QString Session::deviceId() const
{
    // The acquire load pairs with the release store in ApplyDeviceId: a thread that sees the flag
    // set also sees the finished string.
    return m_deviceIdKnown.load(std::memory_order_acquire) ? m_deviceId : QString();
}

void Session::setToken(const QString& token)
{
    m_token = token;
    if (m_pipeline)
        m_pipeline->setToken(token);
}

void Session::setLoggedIn(bool loggedIn)
{
    m_isLogin.store(loggedIn);
    if (m_pipeline)
        m_pipeline->setLoggedIn(loggedIn);
}

void Session::setNetworkOnline(bool online)
{
    m_networkOnline.store(online);
    if (m_pipeline)
        m_pipeline->setNetworkOnline(online);
}

void Session::OnNetworkUpdate(bool online)
{
    setNetworkOnline(online);
    if (online) {
        // An online report rearms the handling: offline, offline, online, offline shows the box
        // twice.
        m_offlineHandled = false;
    } else if (!m_offlineHandled) {
        // Marked before the box: while the box waits, a further report must not open a second one.
        m_offlineHandled = true;
        ShowBox(Box::NetworkLost);
        // The token and the login flag are cleared only after this signal, so directly connected
        // receivers run before that.
        emit offlineBegan();
        // Logged out whatever the window did; the token in memory goes, the stored one stays for the next start.
        setLoggedIn(false);
        setToken(QString());
    }
    emit onlineChanged(online);
}

void Session::ApplyDeviceId(const QString& computed)
{
    if (m_deviceIdKnown.load(std::memory_order_acquire))
        return;
    const QString key = QStringLiteral("hashValue");
    QString identifier = m_read ? m_read(key) : QString();
    if (identifier.isEmpty()) {
        identifier = computed;
        if (m_write)
            m_write(key, identifier);
    }
    m_deviceId = identifier;
    m_deviceIdKnown.store(true, std::memory_order_release);
    emit deviceIdKnown(identifier);
    AddMac(identifier);
}

void Session::AddMac(const QString& value)
{
    if (!m_pipeline || !isOnline())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("mac"), value);
    m_pipeline->SendAddMac(body);
}

} // namespace varnix
