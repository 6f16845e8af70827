/*
 * Turns the facts of a folder entry into a tree row in the layout a ListingFormat chooses. For
 * each entry the listing asks IsListed() first, then EntryTypeText(), and passes that text to
 * BuildRow(). These run on several listing threads at once, so they work on their arguments and a
 * new item; TranslateTypeColumn() changes a live tree and belongs on the GUI thread.
 */
#include "FolderRows.h"

#include <QDateTime>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <ctime>

ListingFormat MainTreeFormat(int mode)
{
    ListingFormat format;
    format.layout = ListingFormat::Layout::MainTree;
    format.archivesOnly = mode != 0;
    return format;
}

ListingFormat ChooserFormat(bool simpleTypes)
{
    ListingFormat format;
    format.layout = ListingFormat::Layout::Chooser;
    format.simpleTypes = simpleTypes;
    format.translateTypes = false;
    return format;
}

QString ModifiedText(qint64 secsSinceEpoch)
{
#ifdef Q_OS_UNIX
    // The C library's conversion, as QDateTime uses it, without QDateTime's cost per call (it dominates long
    // listings otherwise).
    static const bool zoneRead = (tzset(), true);
    // localtime_r() need not read the time zone settings itself, so tzset() must run before it. A
    // static initializer runs once even when several listing threads arrive together.
    Q_UNUSED(zoneRead)
    const time_t seconds = static_cast<time_t>(secsSinceEpoch);
    struct tm local;
    if (localtime_r(&seconds, &local)) {
        char text[32];
        const size_t length = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        // The text takes 19 characters for a four-digit year; strftime() returns 0 if it does not
        // fit, and Qt formats the time instead.
        if (length > 0)
            return QString::fromLatin1(text, static_cast<int>(length));
    }
#endif
    return QDateTime::fromSecsSinceEpoch(secsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

bool IsListed(const FolderEntry& entry, const ListingFormat& format)
{
    // With archivesOnly set, a plain "a.txt" is dropped while a folder of any name stays.
    return !format.archivesOnly || entry.isFolder || TypeTexts::IsArchiveName(entry.name);
}

QString EntryTypeText(const FolderEntry& entry, const ListingFormat& format, const QMimeDatabase& mimeDatabase)
{
    if (format.simpleTypes)
        return entry.isFolder ? TypeTexts::Folder : TypeTexts::PlainFile;
    return TypeTexts::TypeTextForEntry(entry.name, entry.path, entry.isFolder, entry.size, mimeDatabase);
}

QTreeWidgetItem* BuildRow(const FolderEntry& entry, const QString& typeText, const ListingFormat& format)
{
    QStringList texts;
    if (format.layout == ListingFormat::Layout::MainTree) {
        // The type text must stay at the index typeColumn() gives, 3 here and 2 in the chooser,
        // since decorate() translates that column.
        texts = QStringList {entry.name, QString::number(entry.size),      QString(),
                             typeText,   ModifiedText(entry.modifiedSecs), QString()};
    } else {
        texts = QStringList {entry.name, ModifiedText(entry.modifiedSecs), typeText,
                             entry.isFolder ? QString() : QString::number(entry.size)};
    }
    // The row belongs to no tree yet, so the caller owns it until it is inserted or deleted.
    auto* row = new QTreeWidgetItem(texts, 0);
    // FolderListing::decorate() reads this path back when the icon for the row's key is not known
    // yet.
    row->setData(0, Qt::UserRole, entry.path);
    return row;
}

void TranslateTypeColumn(QTreeWidget* tree, TextLanguage language)
{
    // This is the main tree's type column; in a chooser tree column 3 holds the size, so such a
    // tree must not be passed.
    constexpr int typeColumn = 3;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        const QString text = row->text(typeColumn);
        const QString translated = TypeTexts::Translate(text, language);
        if (translated != text)
            row->setText(typeColumn, translated);
    }
}
