#pragma once

#include "ServiceClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace varnix {

// Sends one POST with a JSON body to the web service and reports the reply envelope by signals.
// Created without parent, moved to a thread of its own; Send runs from that thread's start and the reply is read in
// its event loop. The client deletes itself (with its network objects) once the reply has been handled, whatever the
// outcome, so whoever runs its thread ends that thread when the client is destroyed.
class SendMsgtoserver : public ServiceClient
{
    Q_OBJECT
public:
    // Send's hash: "0" or a null text sends no "hash" header; an empty token sends no "Authorization" header.
    SendMsgtoserver(QUrl url, QByteArray json, QString token);
    ~SendMsgtoserver() override;

signals:
    // The reply has a numeric "code"; carries the whole reply object.
    void SendServerResult(int code, QJsonObject jsonObj);
    // The reply has a string "msg" and a code other than 500 and 501.
    void SendServerMsg(QJsonObject jsonObj);
    // The service answered 501: the login has expired.
    void RequestLogin();
    // The reply has been read; the last signal of every reply that arrived. Not emitted after a network failure.
    void EndSendMsgtoserver();

protected:
    ServiceHeaders Headers(const QString& hash) const override;
    void OnReply(const QByteArray& body) override;
    void OnFailure(const QString& reason) override;

private:
    void ParseReply(const QByteArray& body);

    QString m_token;
};

} // namespace varnix
