#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnix {

using AppPathsSeam = SeamHolder<AppPaths, SystemAppPaths>;

AppPaths& AppPaths::instance() { return AppPathsSeam::get(); }
void AppPaths::setInstance(AppPaths* replacement) { AppPathsSeam::set(replacement); }

bool AppPaths::ensureDataDir() const
{
    const QString dir = dataDir();
    if (dir.isEmpty())
        return false;
    if (!QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString AppPaths::dataFile(const QString& name) const { return QDir(dataDir()).filePath(name); }
QString AppPaths::programFile(const QString& name) const { return QDir(programDir()).filePath(name); }

bool restrictToOwner(const QString& filePath)
{
    return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SystemAppPaths::dataDir() const
{
    const QByteArray env = qgetenv("VARNIX_DATA_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
#ifdef Q_OS_WIN
    // The per-user roaming application data folder, e.g. C:/Users/<user>/AppData/Roaming/Varnix.
    const QString roaming = QString::fromLocal8Bit(qgetenv("APPDATA"));
    if (!roaming.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(roaming) + QStringLiteral("/Varnix"));
#endif
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(base + QStringLiteral("/Varnix"));
}

QString SystemAppPaths::programDir() const
{
    const QByteArray env = qgetenv("VARNIX_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace varnix
