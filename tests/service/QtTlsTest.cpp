// The Qt network stack accepts the service's generated certificate through an added CA, for 127.0.0.1 and
// localhost: the client's own transport can talk to the service without ignoring any TLS error.
#include "ServiceProcess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QtTest>

// Posts a small JSON body over HTTPS to one running service and checks how the handshake ends. The
// service starts once, before the tests, and both tests take its port from the shared helper. One
// test runs per host name with the service's CA added to its request and expects a JSON answer;
// the other sends the same body with no added CA and expects the handshake to fail. Each waits in
// a local event loop that the reply or a timer ends.
class QtTlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_svc.start(), qPrintable(m_svc.output())); }

    void trustedThroughCaFile_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("ip") << QStringLiteral("127.0.0.1");
        QTest::newRow("name") << QStringLiteral("localhost");
    }
    void trustedThroughCaFile()
    {
        QFETCH(QString, host);
        QList<QSslCertificate> ca = QSslCertificate::fromPath(m_svc.caFile());
        // An unreadable file gives an empty list, so a missing CA stops here and not later as a
        // handshake error.
        QCOMPARE(ca.size(), 1);
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // Changes only this copy, not the process default, so untrustedWithoutCa still runs
        // without the CA.
        conf.addCaCertificates(ca);

        QNetworkAccessManager nam;
        QNetworkRequest req(
            QUrl(QStringLiteral("https://%1:%2/varnix/server/notice/list").arg(host).arg(m_svc.port())));
        req.setSslConfiguration(conf);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = nam.post(req, QByteArray("{\n}\n"));
        QList<QSslError> errors;
        // Only records the errors for the message below; without ignoreSslErrors() the request
        // still fails.
        connect(reply, &QNetworkReply::sslErrors, [&](const QList<QSslError>& e) { errors = e; });
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        // Tells a reply from the 15-second timeout, which also ends the loop.
        QVERIFY(reply->isFinished());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).errorString()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QJsonObject obj = QJsonDocument::fromJson(reply->readAll()).object();
        // A body that is not JSON or lacks the code yields 0 and fails here.
        QCOMPARE(obj.value("code").toInt(), 200);
        QVERIFY(obj.value("msg").isString());
        delete reply;
    }

    void untrustedWithoutCa()
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1/varnix/server/notice/list").arg(m_svc.port())));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = nam.post(req, QByteArray("{\n}\n"));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        // After a timeout the error would still be NoError, so this fails then too.
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        delete reply;
    }

private:
    ServiceProcess m_svc;
};

QTEST_GUILESS_MAIN(QtTlsTest)
#include "QtTlsTest.moc"
