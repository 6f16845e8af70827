/*
 * Applies the common rules for talking to the web service on both sides of a request.
 * PostToService checks the address and the header values, builds the request with
 * MakeServiceRequest, posts it and attaches LimitReplySize. Once the reply has finished,
 * TakeFinishedReply turns it into a body or a failure text; ParseReplyObject and ReadReplyCode
 * interpret such a body. The only state kept between calls is the cached certificate list, which a
 * mutex guards.
 */
#include "Transport.h"

#include "core/platform/DeploymentSettings.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cmath>
#include <limits>

namespace varnix {

namespace {

    // The system's authorities plus those of the extra CA file, loaded once per file and kept while it stays the same.
    QList<QSslCertificate> trustedAuthorities(const QString& caFile)
    {
        static QMutex mutex;
        static QString cachedFile;
        static QList<QSslCertificate> cached;
        QMutexLocker lock(&mutex);
        // The cache is keyed by the file's path. The emptiness test forces the first load and
        // repeats it while no certificate at all was found.
        if (caFile != cachedFile || cached.isEmpty()) {
            QList<QSslCertificate> extra
                = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
            // An unreadable file only causes a warning; the system's authorities are still
            // returned.
            if (extra.isEmpty())
                qWarning() << "no certificate could be read from the CA file" << caFile;
            cached = QSslConfiguration::systemCaCertificates() + extra;
            cachedFile = caFile;
        }
        return cached;
    }

} // namespace

bool IsPermittedServiceUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool IsSafeHeaderValue(const QByteArray& value)
{
    for (const char c : value) {
        // Where char is signed, a byte such as 0xC3 is negative and would compare below 0x20. The
        // cast keeps bytes from 0x80 up acceptable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

QNetworkRequest MakeServiceRequest(const QUrl& url)
{
    const DeploymentSettings settings = DeploymentSettings::current();
    QNetworkRequest request(url);
    // Zero would switch Qt's transfer time-out off, so zero and negative settings become 30000 ms,
    // while 5000 stays 5000.
    request.setTransferTimeout(settings.requestTimeoutMs > 0 ? settings.requestTimeoutMs : 30000);
    // A redirect therefore arrives as a finished reply with a status such as 302, which
    // ReplyFailed counts as a failure, and the headers are not sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // Changes a copy of the default configuration, so other requests of the program keep
        // theirs.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        // setCaCertificates replaces the whole list, which is why trustedAuthorities returns the
        // system's authorities together with the extra ones.
        if (!settings.caFile.isEmpty())
            tls.setCaCertificates(trustedAuthorities(settings.caFile));
        request.setSslConfiguration(tls);
    }
    return request;
}

void LimitReplySize(QNetworkReply* reply)
{
    // Refused as early as the reply allows: a length announced in the headers, then the bytes as they arrive (the
    // body is only read once the reply has finished, so everything received is still waiting in the reply). Both
    // signals come for every reply, however fast it arrives; a refusal ends the reply as an aborted one.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply]() {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // A reply without a Content-Length header has no valid value here and is left to the byte
        // count below.
        if (announced.isValid() && announced.toLongLong() > MaxReplyBytes) {
            qWarning() << "reply refused: it announces" << announced.toLongLong() << "bytes";
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply]() {
        // Exactly 16777216 waiting bytes still pass; one more aborts the reply.
        if (reply->bytesAvailable() > MaxReplyBytes) {
            qWarning() << "reply refused: more than" << MaxReplyBytes << "bytes arrived";
            reply->abort();
        }
    });
}

bool ReplyFailed(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return true;
    // Without an HTTP status there was no HTTP answer, so the reply counts as failed even though
    // no network error was set.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    const int code = status.toInt();
    return code < 200 || code > 299;
}

// Why a failed reply failed, for the debug log: the network error, else the HTTP status.
static QString ReplyFailureReason(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return QStringLiteral("HTTP status %1").arg(status);
}

bool TakeFinishedReply(QNetworkReply* reply, QByteArray* body, QString* failure)
{
    // Deletion waits for the event loop, so the reply stays readable for the rest of this function
    // and each return path below is covered.
    reply->deleteLater();
    if (ReplyFailed(reply)) {
        *failure = ReplyFailureReason(reply);
        return false;
    }
    // One byte past the cap is enough to know the reply is too large; more is never read into memory.
    QByteArray bytes = reply->read(MaxReplyBytes + 1);
    if (bytes.size() > MaxReplyBytes) {
        *failure = QStringLiteral("reply larger than %1 bytes").arg(MaxReplyBytes);
        return false;
    }
    *body = std::move(bytes);
    return true;
}

QNetworkReply* PostToService(QNetworkAccessManager* manager, const QUrl& url, const QByteArray& body,
                             const ServiceHeaders& headers, QString* refusal)
{
    // Both checks come before the request is built, so a refusal leaves no reply object for the
    // caller to release.
    if (!IsPermittedServiceUrl(url)) {
        *refusal = QStringLiteral("refused address (plain http is allowed to loopback only)");
        return nullptr;
    }
    if (!IsSafeHeaderValue(headers.token) || !IsSafeHeaderValue(headers.hash)) {
        *refusal = QStringLiteral("control characters in a header value");
        return nullptr;
    }
    QNetworkRequest request = MakeServiceRequest(url);
    if (!headers.token.isEmpty())
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + headers.token);
    // Unlike an empty token, an empty hash is still sent as a header when sendHash is set.
    if (headers.sendHash)
        request.setRawHeader("hash", headers.hash);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager->post(request, body);
    LimitReplySize(reply);
    return reply;
}

bool ReadReplyCode(const QJsonObject& reply, int* code)
{
    const QJsonValue value = reply.value(QLatin1String("code"));
    // A missing code or one given as text, such as "200" in quotes, ends here and leaves *code
    // untouched.
    if (!value.isDouble())
        return false;
    // Both tests below come before the cast, because converting a NaN or an out-of-range double to
    // int is undefined. 200 stays 200, while 1.5 and 3000000000 give 0.
    const double number = value.toDouble();
    const bool whole = std::isfinite(number) && std::floor(number) == number;
    const bool inRange
        = number >= double(std::numeric_limits<int>::min()) && number <= double(std::numeric_limits<int>::max());
    *code = whole && inRange ? static_cast<int>(number) : 0;
    return true;
}

bool ParseReplyObject(const QByteArray& body, QJsonObject* object)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return false;
    *object = document.isObject() ? document.object() : QJsonObject();
    return true;
}

} // namespace varnix
