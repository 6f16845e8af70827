#include "ClientInteractiveThreadPool.h"

#include "core/platform/Logging.h"
#include "core/platform/MessageSink.h"

#include <QDebug>
#include <QJsonValue>

namespace varnix {

ClientInteractiveThreadPool::ClientInteractiveThreadPool(QUrl url, QByteArray json)
    : ServiceClient(std::move(url), std::move(json))
{
}

ClientInteractiveThreadPool::~ClientInteractiveThreadPool() = default;

ServiceHeaders ClientInteractiveThreadPool::Headers(const QString& hash) const
{
    // The login always carries its hash and never a token.
    ServiceHeaders headers;
    headers.hash = hash.toUtf8();
    headers.sendHash = true;
    return headers;
}

void ClientInteractiveThreadPool::OnFailure(const QString& reason)
{
    // The login flow gets no answer; the failure goes to the debug log only, without body or headers.
    qWarning().noquote() << "Error:" << reason;
    deleteLater();
}

void ClientInteractiveThreadPool::OnReply(const QByteArray& body)
{
    QJsonObject object;
    if (!ParseReplyObject(body, &object)) {
        emit EndLogin();
        return;
    }
    int code = 0;
    if (ReadReplyCode(object, &code))
        emit SendServerResult(code);

    const QJsonValue msg = object.value(QLatin1String("msg"));
    if (msg.isString() && code == 500)
        PostWarningBox(msg.toString());

    if (object.contains(QLatin1String("data"))) {
        const QJsonObject data = object.value(QLatin1String("data")).toObject();
        const QJsonValue token = data.value(QLatin1String("token"));
        if (token.isString()) {
            m_token = token.toString();
            if (!m_token.isEmpty()) {
                emit SendToken(m_token);
                emit SendServerData(data);
            } else {
                qCDebug(lcNet) << "m_token不存在";
            }
        } else {
            qCDebug(lcNet) << "m_token不存在";
        }
    } else {
        qCDebug(lcNet) << "login reply without data";
    }
    emit EndLogin();
}

} // namespace varnix
