#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace varnix::test {

// With VARNIX_SCREENSHOT_DIR set, saves the window as it is drawn now as "<name>.png" there; nothing otherwise.
inline void Screenshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARNIX_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace varnix::test
