#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace varnix {

// Sends one POST with a JSON body to the web service and reports the reply envelope by signals.
// Created without parent, moved to a thread of its own; Send runs from that thread's start and the reply is read in
// its event loop. The client deletes itself (with its network objects) once the reply has been handled, whatever the
// outcome, so whoever runs its thread ends that thread when the client is destroyed.
class SendMsgtoserver : public QObject
{
    Q_OBJECT
public:
    SendMsgtoserver(QUrl url, QByteArray json, QString token);
    ~SendMsgtoserver() override;

    // Posts the body. "0" or a null text sends no "hash" header; an empty token sends no "Authorization" header.
    // Returns at once; called once, on the client's thread.
    void Send(QString hash);

signals:
    // The reply has a numeric "code"; carries the whole reply object.
    void SendServerResult(int code, QJsonObject jsonObj);
    // The reply has a string "msg" and a code other than 500 and 501.
    void SendServerMsg(QJsonObject jsonObj);
    // The service answered 501: the login has expired.
    void RequestLogin();
    // The reply has been read; the last signal of every reply that arrived. Not emitted after a network failure.
    void EndSendMsgtoserver();

private:
    void OnFinished();
    void Fail(const QString& reason);
    void ParseReply(const QByteArray& body);

    QUrl m_url;
    QByteArray m_jsonData;
    QString m_token;
    QNetworkAccessManager* m_manager = nullptr;
    bool m_sent = false;
};

} // namespace varnix
