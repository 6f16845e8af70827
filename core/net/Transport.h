#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace varnix {

// Transport rules shared by every client of the web service.

// https to any host; plain http only to a loopback address ("localhost", 127.0.0.0/8, ::1). Everything else
// (http to another host, other schemes, no host) is refused before a connection is made.
bool IsPermittedServiceUrl(const QUrl& url);

// A header value may not carry control characters: a CR or LF would let a value start a header of its own.
bool IsSafeHeaderValue(const QByteArray& value);

// A request for the web service: the inactivity time-out of the deployment settings (a silent transfer is
// aborted, a slow one that keeps moving is not), TLS with peer verification against the system's certificate
// authorities plus the deployment's extra CA file, redirects not followed. Certificate errors are never ignored.
QNetworkRequest MakeServiceRequest(const QUrl& url);

// The largest reply body a client reads; a longer one is refused and counts as a network failure.
constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

// Aborts the reply as soon as its headers announce more than MaxReplyBytes, or as soon as more than that has
// arrived. A reply that finishes before either is noticed is still refused by TakeFinishedReply.
void LimitReplySize(QNetworkReply* reply);

// True when the reply failed: a network or TLS error, a time-out, or an HTTP status outside 200..299.
bool ReplyFailed(QNetworkReply* reply);

// Takes a finished reply and schedules it for deletion. True with its body when it succeeded; false with the
// reason when it failed (see ReplyFailed) or when its body is longer than MaxReplyBytes (at most one byte past the
// cap is read to tell). For the service's reply envelopes only, not for downloads of files.
bool TakeFinishedReply(QNetworkReply* reply, QByteArray* body, QString* failure);

// The headers of one request to the service. An empty token sends no "Authorization" header; the hash is sent
// when sendHash is set.
struct ServiceHeaders
{
    QByteArray token;
    QByteArray hash;
    bool sendHash = false;
};

// Posts a JSON body to the service with the transport rules above and the size limit on the reply.
// Returns null and says why in *refusal when the address or a header value is refused; nothing is sent then.
QNetworkReply* PostToService(QNetworkAccessManager* manager, const QUrl& url, const QByteArray& body,
                             const ServiceHeaders& headers, QString* refusal);

// Reads the reply envelope's "code": true with the value when it is a JSON number. A number that is not whole or
// lies outside the signed 32-bit range gives 0.
bool ReadReplyCode(const QJsonObject& reply, int* code);

// Parses a reply body. False when the bytes are no JSON document (empty, plain text); a document holding an array
// gives an empty object.
bool ParseReplyObject(const QByteArray& body, QJsonObject* object);

} // namespace varnix
