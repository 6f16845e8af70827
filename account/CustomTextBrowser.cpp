/*
 * Shows notices whose pictures come from the web and whose links open outside the browser. The
 * document asks loadResource for each picture, which waits in FetchWebPicture for the bytes or the
 * deadline, so layout pauses while other events still run.
 */
#include "CustomTextBrowser.h"

#include "SiteLinks.h"
#include "core/net/Transport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextDocument>
#include <QTimer>

QByteArray FetchWebPicture(const QUrl& url, int timeoutMs)
{
    // Only the service's own addresses (https, or http on this machine) are fetched.
    if (!varnix::IsPermittedServiceUrl(url))
        return QByteArray();

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(varnix::MakeServiceRequest(url));
    varnix::LimitReplySize(reply);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    // A reply that has already finished will not signal again, and entering the loop would then
    // wait out the whole deadline.
    if (!reply->isFinished())
        loop.exec();
    // Both signals end the loop, so the reply's state tells which came first; still unfinished
    // means the time ran out.
    if (!reply->isFinished()) {
        reply->abort();
        delete reply;
        return QByteArray();
    }
    QByteArray body;
    QString failure;
    if (!varnix::TakeFinishedReply(reply, &body, &failure))
        return QByteArray();
    return body;
}

CustomTextBrowser::CustomTextBrowser()
{
    // Stops the browser from navigating to a clicked link itself; the click arrives only as
    // anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& link) { OpenWebLink(link); });
}

CustomTextBrowser::~CustomTextBrowser() = default;

QVariant CustomTextBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource)
        return QVariant();
    const QByteArray picture = FetchWebPicture(name, m_pictureTimeoutMs);
    if (picture.isEmpty())
        return QVariant();
    // The raw bytes are enough, as QTextDocument decodes image data itself.
    return picture;
}
