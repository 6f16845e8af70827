/*
 * Asks the web service for the current package and turns the answer into a download address.
 * PostRequest sends the prepared body, OnReplyFinished collects the outcome, and ParseReply passes
 * a usable answer on through SendServerResult. PackageAddress is called separately by the
 * receiver, with that answer and the service base.
 */
#include "VersionRequest.h"

#include "core/net/Transport.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace varnixup {

downLaod::downLaod(QUrl url, QByteArray body)
    : m_url(std::move(url))
    , m_body(std::move(body))
{
}

void downLaod::PostRequest()
{
    m_manager = new QNetworkAccessManager(this);
    QString refusal;
    m_reply = varnix::PostToService(m_manager, m_url, m_body, varnix::ServiceHeaders {}, &refusal);
    // Without a reply object no finished signal will ever arrive, so endThread has to be emitted
    // here or the thread would keep waiting.
    if (!m_reply) {
        qWarning() << "Error: " << refusal;
        varnix::PostBox(varnix::Box::ConnectionFailed);
        emit endThread();
        return;
    }
    connect(m_reply, &QNetworkReply::finished, this, &downLaod::OnReplyFinished);
}

void downLaod::OnReplyFinished()
{
    QByteArray body;
    QString failure;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!varnix::TakeFinishedReply(reply, &body, &failure)) {
        qWarning() << "Error: " << failure;
        varnix::PostBox(varnix::Box::ConnectionFailed);
    } else {
        ParseReply(body);
    }
    // Emitted after ParseReply, so a directly connected receiver of SendServerResult has finished
    // its work before the end is announced.
    emit endThread();
}

void downLaod::ParseReply(const QByteArray& body)
{
    QJsonObject reply;
    int code = 0;
    // A body that fails either reading emits nothing; the receiver then sees endThread alone.
    if (!varnix::ParseReplyObject(body, &reply) || !varnix::ReadReplyCode(reply, &code))
        return;
    qCDebug(lcUpdater) << "Code: " << code;
    emit SendServerResult(code, reply);
}

QByteArray VersionRequestBody()
{
    return QJsonDocument(QJsonObject {{QStringLiteral("clientType"), QStringLiteral("windows")}})
        .toJson(QJsonDocument::Indented);
}

QUrl PackageAddress(const QString& serviceBase, const QJsonObject& reply, QString* why)
{
    // A missing "data", one that is no object, or a missing or non-text "fileUrl" ends as an empty
    // string here, so the single test below covers them.
    const QString fileUrl = reply.value(QLatin1String("data")).toObject().value(QLatin1String("fileUrl")).toString();
    if (fileUrl.isEmpty()) {
        *why = QStringLiteral("the service names no package");
        return QUrl();
    }
    QString base = serviceBase;
    // Only one slash is cut: base "B/" with fileUrl "/p/x" gives "B/p/x", not "B//p/x".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl address(base + fileUrl, QUrl::TolerantMode);
    if (!varnix::IsPermittedServiceUrl(address)) {
        *why = QStringLiteral("refused package address (plain http is allowed to loopback only)");
        return QUrl();
    }
    return address;
}

} // namespace varnixup
