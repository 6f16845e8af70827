/*
 * Carries one POST from start to end: Send creates the network manager, posts through
 * PostToService and leaves the rest to OnFinished, which ends in OnReply or OnFailure. A refused
 * request ends in OnFailure before Send returns.
 */
#include "ServiceClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace varnix {

ServiceClient::ServiceClient(QUrl url, QByteArray json)
    : m_url(std::move(url))
    , m_jsonData(std::move(json))
{
}

ServiceClient::~ServiceClient() = default;

void ServiceClient::Send(QString hash)
{
    if (m_sent)
        return;
    m_sent = true;

    // Created here and not in the constructor, so that the manager belongs to the thread Send runs
    // on.
    m_manager = new QNetworkAccessManager(this);
    QString refusal;
    QNetworkReply* reply = PostToService(m_manager, m_url, m_jsonData, Headers(hash), &refusal);
    if (!reply) {
        OnFailure(refusal);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &ServiceClient::OnFinished);
}

void ServiceClient::OnFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    QByteArray body;
    QString failure;
    if (!TakeFinishedReply(reply, &body, &failure)) {
        OnFailure(failure);
        return;
    }
    OnReply(body);
}

} // namespace varnix
