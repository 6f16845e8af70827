#pragma once

#include "core/platform/AppPaths.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace varnix::test {

// A fresh data, program, runtime and configuration folder for one test, installed as the program's paths for the
// fixture's lifetime and removed afterwards.
class TempFolders
{
public:
    TempFolders();
    ~TempFolders();

    QString dataDir() const;
    QString programDir() const;
    QString runtimeDir() const;
    QString configDir() const;
    // Path of a file under the root of this fixture (neither data nor program folder), for the test's own inputs.
    QString path(const QString& relative) const;
    // Writes a file under the fixture root, creating folders; returns its absolute path.
    QString writeFile(const QString& relative, const QByteArray& content) const;
    bool isValid() const { return m_root.isValid(); }

private:
    QTemporaryDir m_root;
    FixedAppPaths m_paths;
};

} // namespace varnix::test
