#pragma once

#include <QString>
#include <QUrl>

class QLabel;

// Pages of the service's web site and the links that lead there. Every address is https on the host of the
// deployment's web-site setting; every opening goes through the desktop-opening seam. GUI thread only.

// https://<web site host>/<path>?<query>; the path is taken as given ("/", "/service", "/help").
QUrl SitePageUrl(const QString& path, const QString& query = QString());

// An anchor for a rich-text label: the address, the visible text (escaped) and the anchor's inline style.
QString SiteLinkHtml(const QUrl& url, const QString& text, const QString& style);

// Opens a web address in the system's browser, only when it is http or https; false otherwise or when the
// browser cannot be started.
bool OpenWebLink(const QUrl& url);

// Makes a rich-text label's links open through OpenWebLink instead of Qt's own handling.
void RouteLinksToBrowser(QLabel* label);
