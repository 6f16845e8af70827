/*
 * Reads the deployment values from an INI file on top of the struct's defaults and keeps one
 * process-wide copy of them behind a mutex. The first current() finds the slot empty and loads the
 * file that settingsFilePath() names; later calls copy what is there. setCurrent() fills the same
 * slot, so when it runs before the first current() the file is not read at all.
 */
#include "DeploymentSettings.h"

#include "AppPaths.h"

#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <memory>

namespace varnix {

namespace {

    QMutex& settingsMutex()
    {
        static QMutex mutex;
        return mutex;
    }

    std::unique_ptr<DeploymentSettings>& settingsSlot()
    {
        static std::unique_ptr<DeploymentSettings> slot;
        return slot;
    }

} // namespace

DeploymentSettings DeploymentSettings::fromFile(const QString& iniPath)
{
    DeploymentSettings s;
    if (iniPath.isEmpty() || !QFileInfo::exists(iniPath))
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    // Set before the first read: Qt 5 takes INI text as Latin-1 otherwise, and non-ASCII values
    // would come out garbled.
    ini.setIniCodec("UTF-8");
    ini.beginGroup(QStringLiteral("deployment"));
    // A key that is present but empty still overrides; just an absent key yields the fallback.
    auto text = [&ini](const char* key, const QString& fallback) {
        return ini.contains(QLatin1String(key)) ? ini.value(QLatin1String(key)).toString() : fallback;
    };
    s.serviceBase = text("serviceBase", s.serviceBase).trimmed();
    if (!s.serviceBase.endsWith(QLatin1Char('/')))
        s.serviceBase += QLatin1Char('/');
    s.webSite = text("webSite", s.webSite).trimmed();
    s.caFile = text("caFile", s.caFile).trimmed();
    bool ok = false;
    const int timeout = text("requestTimeoutMs", QString::number(s.requestTimeoutMs)).toInt(&ok);
    // "abc", "0" and "-5" all leave 30000 in force.
    if (ok && timeout > 0)
        s.requestTimeoutMs = timeout;
    s.cipherKey = text("cipherKey", s.cipherKey);
    s.defaultArchivePassword = text("defaultArchivePassword", s.defaultArchivePassword);
    s.creatorOrg = text("creatorOrg", s.creatorOrg);
    s.creatorContact = text("creatorContact", s.creatorContact);
    s.creatorPhone = text("creatorPhone", s.creatorPhone);
    s.engineLibrary = text("engineLibrary", s.engineLibrary).trimmed();
    s.updatePublicKey = text("updatePublicKey", s.updatePublicKey).trimmed();
    ini.endGroup();
    return s;
}

QString DeploymentSettings::settingsFilePath()
{
    const QByteArray env = qgetenv("VARNIX_SETTINGS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return AppPaths::instance().programFile(QStringLiteral("varnix.ini"));
}

DeploymentSettings DeploymentSettings::current()
{
    QMutexLocker lock(&settingsMutex());
    auto& slot = settingsSlot();
    // The lock spans the load, so two first callers cannot both read the file.
    if (!slot)
        slot = std::make_unique<DeploymentSettings>(fromFile(settingsFilePath()));
    return *slot;
}

void DeploymentSettings::setCurrent(const DeploymentSettings& settings)
{
    QMutexLocker lock(&settingsMutex());
    settingsSlot() = std::make_unique<DeploymentSettings>(settings);
}

QString DeploymentSettings::engineLibraryPath() const
{
    // A relative "lib/x.so" is taken from the program folder, not the working directory.
    if (!engineLibrary.isEmpty())
        return QFileInfo(engineLibrary).isAbsolute() ? engineLibrary : AppPaths::instance().programFile(engineLibrary);
#ifdef Q_OS_WIN
    return AppPaths::instance().programFile(QStringLiteral("VarnixCore.dll"));
#else
    return AppPaths::instance().programFile(QStringLiteral("libVarnixCore.so"));
#endif
}

} // namespace varnix
