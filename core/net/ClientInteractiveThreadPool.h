#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace varnix {

// Sends the login request and hands on the token of its reply. Always sends a "hash" header, never an
// "Authorization" header. Created without parent and moved to a thread of its own like SendMsgtoserver; the
// receiver of EndLogin releases it. After a network failure no signal comes and the client releases itself.
// The body (it carries the enciphered password) and the token never reach the debug log.
class ClientInteractiveThreadPool : public QObject
{
    Q_OBJECT
public:
    ClientInteractiveThreadPool(QUrl url, QByteArray json);
    ~ClientInteractiveThreadPool() override;

    void Send(QString hash);

signals:
    void SendServerResult(int code);
    // The non-empty token of the reply.
    void SendToken(QString token);
    // The reply's "data" object; only ever right after SendToken.
    void SendServerData(QJsonObject jsonObj);
    // Always the last signal of a reply that arrived.
    void EndLogin();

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
