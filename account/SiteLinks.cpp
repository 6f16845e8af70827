/*
 * Builds page addresses on the configured site's host, wraps them as anchors and sends clicks on
 * them to the system browser. A label prepared by RouteLinksToBrowser hands each clicked link to
 * OpenWebLink, which checks the scheme first.
 */
#include "SiteLinks.h"

#include "core/platform/DeploymentSettings.h"
#include "core/platform/DesktopOpener.h"

#include <QLabel>

QUrl SitePageUrl(const QString& path, const QString& query)
{
    QUrl url(varnix::DeploymentSettings::current().webSite, QUrl::TolerantMode);
    url.setScheme(QStringLiteral("https"));
    url.setPath(path);
    // A null string removes the query; an empty one would leave a bare question mark.
    url.setQuery(query.isEmpty() ? QString() : query);
    url.setFragment(QString());
    return url;
}

QString SiteLinkHtml(const QUrl& url, const QString& text, const QString& style)
{
    // The encoded address holds no quote, blank or angle bracket; the rich-text parser takes "&" in it literally.
    QString href = url.toString(QUrl::FullyEncoded);
    href.replace(QLatin1Char('\''), QLatin1String("%27"));
    // The three-argument arg() replaces in one pass, so a %27 inside the address is not taken for
    // a placeholder.
    return QStringLiteral("<a style='%1' href='%2'>%3</a>").arg(style.toHtmlEscaped(), href, text.toHtmlEscaped());
}

bool OpenWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return varnix::DesktopOpener::instance().openUrl(url);
}

void RouteLinksToBrowser(QLabel* label)
{
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { OpenWebLink(QUrl(link, QUrl::StrictMode)); });
}
