#include "SendMsgtoserver.h"

#include "Transport.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace varnix {

SendMsgtoserver::SendMsgtoserver(QUrl url, QByteArray json, QString token)
    : m_url(std::move(url))
    , m_jsonData(std::move(json))
    , m_token(std::move(token))
{
}

SendMsgtoserver::~SendMsgtoserver() = default;

void SendMsgtoserver::Send(QString hash)
{
    if (m_sent)
        return;
    m_sent = true;

    m_manager = new QNetworkAccessManager(this);
    ServiceHeaders headers;
    headers.token = m_token.toUtf8();
    headers.hash = hash.toUtf8();
    headers.sendHash = !hash.isNull() && hash != QLatin1String("0");
    QString refusal;
    QNetworkReply* reply = PostToService(m_manager, m_url, m_jsonData, headers, &refusal);
    if (!reply) {
        Fail(refusal);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &SendMsgtoserver::OnFinished);
}

void SendMsgtoserver::OnFinished()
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
    deleteLater();
}

void SendMsgtoserver::Fail(const QString& reason)
{
    // The address and the reason only: the body and the headers may carry a token.
    qWarning().noquote() << "request to" << m_url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                         << "failed:" << reason;
    PostBox(Box::ConnectionFailed);
    deleteLater();
}

void SendMsgtoserver::ParseReply(const QByteArray& body)
{
    QJsonObject object;
    if (!ParseReplyObject(body, &object)) {
        emit EndSendMsgtoserver();
        return;
    }
    int code = 0;
    if (ReadReplyCode(object, &code))
        emit SendServerResult(code, object);

    const QJsonValue msg = object.value(QLatin1String("msg"));
    if (msg.isString()) {
        if (code == 500) {
            PostWarningBox(msg.toString());
        } else if (code == 501) {
            PostBox(Box::LoginExpired);
            emit RequestLogin();
        } else {
            emit SendServerMsg(object);
        }
    }
    emit EndSendMsgtoserver();
}

} // namespace varnix
