/*
 * Gives a test its own set of program paths under one temporary root. The constructor installs
 * them as the global AppPaths instance and the destructor clears it while m_paths still exists, so
 * two of these fixtures shouldn't overlap.
 */
#include "TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnix::test {

TempFolders::TempFolders()
    : m_paths(m_root.filePath(QStringLiteral("data")), m_root.filePath(QStringLiteral("program")),
              m_root.filePath(QStringLiteral("runtime")), m_root.filePath(QStringLiteral("config")))
{
    // Only the program folder is created here; the other three are just paths at this point.
    QDir().mkpath(m_paths.programDir());
    AppPaths::setInstance(&m_paths);
}

TempFolders::~TempFolders()
{
    AppPaths::setInstance(nullptr);
}

QString TempFolders::dataDir() const
{
    return m_paths.dataDir();
}
QString TempFolders::programDir() const
{
    return m_paths.programDir();
}
QString TempFolders::runtimeDir() const
{
    return m_paths.runtimeDir();
}
QString TempFolders::configDir() const
{
    return m_paths.configDir();
}
QString TempFolders::path(const QString& relative) const
{
    return m_root.filePath(relative);
}

QString TempFolders::writeFile(const QString& relative, const QByteArray& content) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return full;
}

} // namespace varnix::test
