#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace varnixup {

// The updater's one request to the web service: which package the current version is.
// Created without parent on the GUI thread, moved onto a thread of its own and run from that thread's start; its
// signals are meant for direct connections. endThread comes last on every path.
class downLaod : public QObject
{
    Q_OBJECT
public:
    downLaod(QUrl url, QByteArray body);

    // Posts the body with the content type as the only header the updater sets.
    void PostRequest();
    void OnReplyFinished();
    // Emits SendServerResult for a JSON object with a numeric "code"; anything else is dropped.
    void ParseReply(const QByteArray& body);

signals:
    void endThread();
    void SendServerResult(int code, QJsonObject reply);

private:
    QUrl m_url;
    QByteArray m_body;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
};

// The request body: {"clientType": "windows"} in the indented JSON form.
QByteArray VersionRequestBody();

// The package address: the service base without its trailing "/" followed directly by the reply's fileUrl.
// Empty when the reply names no package; *why tells when the address is refused (plain http to another host,
// another scheme).
QUrl PackageAddress(const QString& serviceBase, const QJsonObject& reply, QString* why);

} // namespace varnixup
