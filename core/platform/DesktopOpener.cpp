/*
 * Hands addresses to whichever DesktopOpener is installed, and provides the fallback that only
 * logs them.
 */
#include "DesktopOpener.h"

#include "Seam.h"

#include <QDebug>

namespace varnix {

using DesktopOpenerSeam = SeamHolder<DesktopOpener, LogDesktopOpener>;

DesktopOpener& DesktopOpener::instance()
{
    return DesktopOpenerSeam::get();
}
void DesktopOpener::setInstance(DesktopOpener* replacement)
{
    DesktopOpenerSeam::set(replacement);
}

bool OpenLocalFile(const QString& path)
{
    // fromLocalFile keeps "#" and "?" in a file name as part of the path.
    return DesktopOpener::instance().openUrl(QUrl::fromLocalFile(path));
}

bool LogDesktopOpener::openUrl(const QUrl& url)
{
    qWarning().noquote() << "[open] no desktop to open" << url.toString();
    return false;
}

} // namespace varnix
