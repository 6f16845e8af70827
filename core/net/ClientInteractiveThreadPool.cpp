#include "ClientInteractiveThreadPool.h"

#include "Transport.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageSink.h"

#include <QDebug>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace varnix {

ClientInteractiveThreadPool::ClientInteractiveThreadPool(QUrl url, QByteArray json)
    : m_url(std::move(url))
    , m_jsonData(std::move(json))
{
}

ClientInteractiveThreadPool::~ClientInteractiveThreadPool() = default;

void ClientInteractiveThreadPool::Send(QString hash)
{
    if (m_sent)
        return;
    m_sent = true;

    // The login always carries its hash and never a token.
    m_manager = new QNetworkAccessManager(this);
    ServiceHeaders headers;
    headers.hash = hash.toUtf8();
    headers.sendHash = true;
    QString refusal;
    QNetworkReply* reply = PostToService(m_manager, m_url, m_jsonData, headers, &refusal);
    if (!reply) {
        Fail(refusal);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &ClientInteractiveThreadPool::OnFinished);
}

void ClientInteractiveThreadPool::OnFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QByteArray body;
    QString failure;
    if (!TakeFinishedReply(reply, &body, &failure)) {
        Fail(failure);
        return;
    }
    ParseReply(body);
}

void ClientInteractiveThreadPool::Fail(const QString& reason)
{
    // The login flow gets no answer; the failure goes to the debug log only, without body or headers.
    qWarning().noquote() << "Error:" << reason;
    deleteLater();
}

void ClientInteractiveThreadPool::ParseReply(const QByteArray& body)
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
