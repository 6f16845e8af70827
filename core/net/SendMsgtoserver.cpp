/*
 * Builds the headers for one JSON request and turns its reply into signals or message boxes.
 * Either outcome, reply or failure, ends in deleteLater, which in turn ends the client's thread.
 */
#include "SendMsgtoserver.h"

#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QJsonValue>

namespace varnix {

SendMsgtoserver::SendMsgtoserver(QUrl url, QByteArray json, QString token)
    : ServiceClient(std::move(url), std::move(json))
    , m_token(std::move(token))
{
}

SendMsgtoserver::~SendMsgtoserver() = default;

ServiceHeaders SendMsgtoserver::Headers(const QString& hash) const
{
    ServiceHeaders headers;
    headers.token = m_token.toUtf8();
    headers.hash = hash.toUtf8();
    // The pipeline passes "0" for endpoints without a hash.
    headers.sendHash = !hash.isNull() && hash != QLatin1String("0");
    return headers;
}

void SendMsgtoserver::OnReply(const QByteArray& body)
{
    ParseReply(body);
    deleteLater();
}

void SendMsgtoserver::OnFailure(const QString& reason)
{
    // The address and the reason only: the body and the headers may carry a token.
    qWarning().noquote() << "request to" << url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                         << "failed:" << reason;
    PostBox(Box::ConnectionFailed);
    deleteLater();
}

void SendMsgtoserver::ParseReply(const QByteArray& body)
{
    QJsonObject object;
    if (!ParseReplyObject(body, &object)) {
        // An unreadable reply still emits the end signal, but no result.
        emit EndSendMsgtoserver();
        return;
    }
    int code = 0;
    if (ReadReplyCode(object, &code))
        emit SendServerResult(code, object);

    const QJsonValue msg = object.value(QLatin1String("msg"));
    if (msg.isString()) {
        // Example: code 500 with msg "x" emits SendServerResult(500), shows "x" in a warning box
        // and emits the end signal; SendServerMsg is not emitted.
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
