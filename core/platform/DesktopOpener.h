#pragma once

#include <QList>
#include <QUrl>

namespace varnix {

// Every opening of an address with the desktop's default application: a web page in the browser, a local file with
// the program the desktop has for its type. Tests install a recording double, so nothing is ever opened by a test.
// GUI thread only (the desktop services belong to it).
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;
    // Returns false when the desktop reports that nothing could open the address.
    virtual bool openUrl(const QUrl& url) = 0;

    static DesktopOpener& instance();
    static void setInstance(DesktopOpener* replacement);
};

// Opens a local file with the desktop's default application for it.
bool OpenLocalFile(const QString& path);

// Production without a desktop (no GUI library installed): writes the address to the debug log and opens nothing.
// The widget library installs the real implementation at start-up.
class LogDesktopOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl& url) override;
};

// Test double: records every address in order and answers with `result`.
class RecordingDesktopOpener : public DesktopOpener
{
public:
    QList<QUrl> opened;
    bool result = true;
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return result;
    }
};

} // namespace varnix
