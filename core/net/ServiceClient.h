#pragma once

#include "Transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace varnix {

// One POST of a JSON body to the web service, the reply read in the client's event loop; the two request clients
// (SendMsgtoserver, ClientInteractiveThreadPool) say which headers go and what a reply or a failure means. Created
// without parent and moved to a thread of its own; Send runs from that thread's start. The body and the headers
// never reach the debug log.
class ServiceClient : public QObject
{
    Q_OBJECT
public:
    ~ServiceClient() override;

    // Posts the body with the headers of the client's kind. Returns at once; called once, on the client's thread.
    void Send(QString hash);

protected:
    ServiceClient(QUrl url, QByteArray json);

    const QUrl& url() const { return m_url; }
    // The headers that go with the body for the hash Send was given.
    virtual ServiceHeaders Headers(const QString& hash) const = 0;
    // The reply's body arrived whole.
    virtual void OnReply(const QByteArray& body) = 0;
    // Nothing arrived: the address or a header was refused, or the network failed; `reason` says which.
    virtual void OnFailure(const QString& reason) = 0;

private:
    void OnFinished();

    QUrl m_url;
    QByteArray m_jsonData;
    QNetworkAccessManager* m_manager = nullptr;
    bool m_sent = false;
};

} // namespace varnix
