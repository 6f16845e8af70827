#include "ClientInteractiveThreadPool.h"

#include "Transport.h"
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

    if (!IsPermittedServiceUrl(m_url)) {
        Fail(QStringLiteral("refused address (plain http is allowed to loopback only)"));
        return;
    }
    const QByteArray hashBytes = hash.toUtf8();
    if (!IsSafeHeaderValue(hashBytes)) {
        Fail(QStringLiteral("control characters in a header value"));
        return;
    }

    m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request = MakeServiceRequest(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("hash", hashBytes);
    QNetworkReply* reply = m_manager->post(request, m_jsonData);
    LimitReplySize(reply);
    connect(reply, &QNetworkReply::finished, this, &ClientInteractiveThreadPool::OnFinished);
}

void ClientInteractiveThreadPool::OnFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (ReplyFailed(reply)) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString reason = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                        : QStringLiteral("HTTP status %1").arg(status);
        reply->deleteLater();
        Fail(reason);
        return;
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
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
                qDebug() << "m_token不存在";
            }
        } else {
            qDebug() << "m_token不存在";
        }
    } else {
        qDebug() << "login reply without data";
    }
    emit EndLogin();
}

} // namespace varnix
