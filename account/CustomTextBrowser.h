#pragma once

#include <QByteArray>
#include <QTextBrowser>
#include <QUrl>

// Fetches a picture from an http or https address for a notice: one GET with the transport rules of the web
// service (certificate checks with the deployment's CA file, no redirects, plain http only to loopback), the reply
// size capped, and an overall limit of `timeoutMs`. Waits in a local event loop, so other events of the calling
// thread go on. Empty on any failure, a refused address or the time-out.
QByteArray FetchWebPicture(const QUrl& url, int timeoutMs);

// The text browser of the notice window. Pictures the notice links by web address are fetched one at a time while
// the document lays itself out; nothing else is loaded (no local files, no style sheets or other documents). Links
// open in the system's browser, http and https only. GUI thread only.
class CustomTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    CustomTextBrowser();
    ~CustomTextBrowser() override;

    // How long one picture may take before it counts as missing.
    static constexpr int DefaultPictureTimeoutMs = 10000;
    void setPictureTimeout(int ms) { m_pictureTimeoutMs = ms; }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    int m_pictureTimeoutMs = DefaultPictureTimeoutMs;
};
