#pragma once

#include "ServiceClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace varnix {

// Sends the login request and hands on the token of its reply. Always sends a "hash" header, never an
// "Authorization" header. Created without parent and moved to a thread of its own like SendMsgtoserver; the
// receiver of EndLogin releases it. After a network failure no signal comes and the client releases itself.
// The body (it carries the enciphered password) and the token never reach the debug log.
class ClientInteractiveThreadPool : public ServiceClient
{
    Q_OBJECT
public:
    ClientInteractiveThreadPool(QUrl url, QByteArray json);
    ~ClientInteractiveThreadPool() override;

signals:
    void SendServerResult(int code);
    // The non-empty token of the reply.
    void SendToken(QString token);
    // The reply's "data" object; only ever right after SendToken.
    void SendServerData(QJsonObject jsonObj);
    // Always the last signal of a reply that arrived.
    void EndLogin();

protected:
    ServiceHeaders Headers(const QString& hash) const override;
    void OnReply(const QByteArray& body) override;
    void OnFailure(const QString& reason) override;

private:
    QString m_token;
};

} // namespace varnix
