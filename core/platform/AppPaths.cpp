#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace varnix {

using AppPathsSeam = SeamHolder<AppPaths, SystemAppPaths>;

AppPaths& AppPaths::instance() { return AppPathsSeam::get(); }
void AppPaths::setInstance(AppPaths* replacement) { AppPathsSeam::set(replacement); }

namespace {
    bool ensurePrivateDir(const QString& dir)
    {
        if (dir.isEmpty())
            return false;
        if (!QDir().mkpath(dir))
            return false;
        return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString fromEnvironment(const char* name)
    {
        const QByteArray env = qgetenv(name);
        return env.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(env));
    }
} // namespace

bool AppPaths::ensureDataDir() const { return ensurePrivateDir(dataDir()); }
bool AppPaths::ensureRuntimeDir() const { return ensurePrivateDir(runtimeDir()); }
bool AppPaths::ensureConfigDir() const { return ensurePrivateDir(configDir()); }

QString AppPaths::runtimeDir() const
{
    const QString own = fromEnvironment("VARNIX_RUNTIME_DIR");
    if (!own.isEmpty())
        return own;
    const QString xdg = fromEnvironment("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        return xdg + QStringLiteral("/varnix");
#ifdef Q_OS_WIN
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/varnix"));
#else
    // The temporary folder is shared by every user: the user id keeps each user's folder apart.
    return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/varnix-") + QString::number(::getuid()));
#endif
}

QString AppPaths::configDir() const
{
    const QString own = fromEnvironment("VARNIX_CONFIG_DIR");
    if (!own.isEmpty())
        return own;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir::cleanPath(base + QStringLiteral("/Varnix"));
}

QString AppPaths::dataFile(const QString& name) const { return QDir(dataDir()).filePath(name); }
QString AppPaths::programFile(const QString& name) const { return QDir(programDir()).filePath(name); }

bool restrictToOwner(const QString& filePath)
{
    return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SystemAppPaths::dataDir() const
{
    const QString own = fromEnvironment("VARNIX_DATA_DIR");
    if (!own.isEmpty())
        return own;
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
    const QString own = fromEnvironment("VARNIX_PROGRAM_DIR");
    if (!own.isEmpty())
        return own;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace varnix
