#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QVariant>

// The program's own icon, shown where the platform has none for a path.
inline const QString ProgramIconPath = QStringLiteral(":/Logo.ico");

// The platform's icon for a path, or the program icon when the platform gives none. GUI thread.
QIcon GetFileIcon(const QString& path);

// Icons for the rows of large listings: one platform look-up per kind of entry instead of one per row (a folder
// icon, and one icon per file suffix), so a folder of many files costs the GUI thread little. Files whose icon is
// their own (Windows programs and shortcuts) are looked up one by one. The key of an entry is computed where its row
// is built, on any thread; the icons themselves belong to the GUI thread, as does the cache.
class FileIconCache
{
public:
    // The kind of icon an entry shows, for icon(): any thread.
    static QString Key(const QString& name, bool isFolder);

    // The icon for a key as item data (Qt::DecorationRole): one shared value for every row that shows it. `path`
    // serves the entries whose icon is their own.
    QVariant icon(const QString& key, const QString& path);
    // The icon for a key when it is known already; an invalid value otherwise (look it up with icon()).
    QVariant known(const QString& key) const { return m_byKey.value(key); }

private:
    QFileIconProvider m_provider;
    QHash<QString, QVariant> m_byKey;
};
