/*
 * Looks up platform icons and caches them by a key made from the entry's name. Key() sorts entries
 * into kinds, and icon() fills the cache on the first request for a kind.
 */
#include "FileIcons.h"

#include <QFileInfo>

namespace {
// Keys that no file suffix can be: a name holds no "/".
const QString FolderKey = QStringLiteral("/folder");
const QString OwnIconKey = QStringLiteral("/own");
} // namespace

QIcon GetFileIcon(const QString& path)
{
    const QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(path));
    return icon.isNull() ? QIcon(ProgramIconPath) : icon;
}

QString FileIconCache::Key(const QString& name, bool isFolder)
{
    if (isFolder)
        return FolderKey;
    // "a.tar.GZ" gives "gz", ".profile" gives "profile", and a name without a dot gives the empty
    // key, which is cached like a suffix.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
#ifdef Q_OS_WIN
    static const QStringList ownIcons = {QStringLiteral("exe"), QStringLiteral("lnk"), QStringLiteral("ico"),
                                         QStringLiteral("url"), QStringLiteral("cur"), QStringLiteral("ani")};
    if (ownIcons.contains(suffix))
        return OwnIconKey;
#endif
    return suffix;
}

QVariant FileIconCache::icon(const QString& key, const QString& path)
{
    // Returns before the cache: these files share one key, so a stored icon would appear on all of
    // them.
    if (key == OwnIconKey)
        return QVariant(GetFileIcon(path));
    auto found = m_byKey.constFind(key);
    if (found != m_byKey.constEnd())
        return found.value();
    QIcon icon;
    if (key == FolderKey)
        icon = m_provider.icon(QFileIconProvider::Folder);
    else
        icon = GetFileIcon(path);
    if (icon.isNull())
        icon = QIcon(ProgramIconPath);
    const QVariant value(icon);
    m_byKey.insert(key, value);
    return value;
}
