/*
 * Works out the program's folders and makes sure the private ones belong to the user alone. Each
 * lookup takes an environment override first and then a platform default, reading the environment
 * anew on each call. The ensure methods pass their folder to MakePrivateFolder, which creates and
 * restricts it and then lets PrivateFolderProblem decide. Looking up a path creates nothing, so a
 * folder has to be ensured before files are written into it.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnix {

using AppPathsSeam = SeamHolder<AppPaths, SystemAppPaths>;

AppPaths& AppPaths::instance()
{
    return AppPathsSeam::get();
}
void AppPaths::setInstance(AppPaths* replacement)
{
    AppPathsSeam::set(replacement);
}

namespace {
    QString fromEnvironment(const char* name)
    {
        // An unset variable and an empty one look the same here, so either sends the caller on to
        // its next choice. A set path loses its trailing slash: /srv/data/ becomes /srv/data.
        const QByteArray env = qgetenv(name);
        return env.isEmpty() ? QString() : QDir::cleanPath(QString::fromLocal8Bit(env));
    }
} // namespace

QString PrivateFolderProblem(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no folder given");
#ifdef Q_OS_WIN
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("not a folder");
    return QString();
#else
    const QByteArray path = QFile::encodeName(folder);
    struct stat facts
    {
    };
    // lstat describes the link itself; stat would report the target's owner and hide who controls
    // the link.
    if (::lstat(path.constData(), &facts) != 0)
        return QStringLiteral("missing");
    const uid_t me = ::getuid();
    // A link is as trustworthy as its owner: whoever owns it may point it elsewhere.
    if (S_ISLNK(facts.st_mode)) {
        if (facts.st_uid != me)
            return QStringLiteral("a link of another user");
        // Refills the facts from the link's target, so that the type, owner and mode tests below
        // judge the folder and not the link.
        if (::stat(path.constData(), &facts) != 0)
            return QStringLiteral("a link to nothing");
    }
    if (!S_ISDIR(facts.st_mode))
        return QStringLiteral("not a folder");
    if (facts.st_uid != me)
        return QStringLiteral("owned by user id %1").arg(facts.st_uid);
    // Only the write bits of group and others matter: 0755 passes, while 0775 leaves 0020 and is
    // refused with "mode 0775" in the text.
    if ((facts.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("writable by others (mode %1)").arg(facts.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
#endif
}

bool MakePrivateFolder(const QString& folder, QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("no folder given"));
    // mkpath also succeeds for a folder that already exists, so success says nothing about who
    // made it; the check at the end does.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot be created"));
#ifndef Q_OS_WIN
    // Only the owner's own folder is restricted; a folder of another user keeps its mode and is refused below.
    struct stat facts
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &facts) == 0 && facts.st_uid == ::getuid())
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    // Runs after the mode change, so the user's own folder that was 0775 passes as 0700. The
    // result of setPermissions is not looked at above; write access left to others is caught here.
    const QString why = PrivateFolderProblem(folder);
    if (!why.isEmpty())
        return fail(why);
    if (problem)
        problem->clear();
    return true;
}

bool AppPaths::ensureDataDir() const
{
    return MakePrivateFolder(dataDir());
}
bool AppPaths::ensureRuntimeDir() const
{
    return MakePrivateFolder(runtimeDir());
}
bool AppPaths::ensureConfigDir() const
{
    return MakePrivateFolder(configDir());
}

QString UserPictureDir(const QString& dataDir, const QString& programDir)
{
#ifdef Q_OS_WIN
    return QDir(programDir).filePath(QStringLiteral("image"));
#else
    Q_UNUSED(programDir);
    return QDir(dataDir).filePath(QStringLiteral("image"));
#endif
}

QString AppPaths::userPictureDir() const
{
    return UserPictureDir(dataDir(), programDir());
}

QString AppPaths::shippedPictureDir() const
{
    return QDir(programDir()).filePath(QStringLiteral("image"));
}

QString AppPaths::runtimeDir() const
{
    // This override is taken as the complete path, while XDG_RUNTIME_DIR is only a base:
    // /run/user/1000 gives /run/user/1000/varnix.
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

QString AppPaths::dataFile(const QString& name) const
{
    // Only joins the path, without asking whether the file exists. QDir returns an absolute name
    // unchanged, so the name must be relative to stay in the data folder.
    return QDir(dataDir()).filePath(name);
}
QString AppPaths::programFile(const QString& name) const
{
    return QDir(programDir()).filePath(name);
}

bool restrictToOwner(const QString& filePath)
{
    // Replaces the whole set of permissions, so 0644 becomes 0600. The execute bit goes too, which
    // makes this unfit for folders: they could no longer be entered.
    return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString SystemAppPaths::dataDir() const
{
    const QString own = fromEnvironment("VARNIX_DATA_DIR");
    if (!own.isEmpty())
        return own;
    return DefaultDataDir();
}

QString UserFolderOrHome(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location);
    // writableLocation may return an empty text or name a folder that does not exist, so both are
    // tested.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString DefaultDataDir()
{
#ifdef Q_OS_WIN
    // The per-user roaming application data folder, e.g. C:/Users/<user>/AppData/Roaming/Varnix.
    const QString roaming = QString::fromLocal8Bit(qgetenv("APPDATA"));
    // Without APPDATA the function goes on to Qt's generic data location below.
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
    // applicationDirPath needs the application object. Before it exists, the link to the running
    // executable is resolved instead: /opt/varnix/app gives /opt/varnix.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace varnix
