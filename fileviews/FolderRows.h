#pragma once

#include "TypeTexts.h"

#include <QString>

class QMimeDatabase;
class QTreeWidget;
class QTreeWidgetItem;

// What the file views show of one folder entry, read on the listing thread.
struct FolderEntry
{
    QString name;
    QString path; // the listed folder's path joined with the name
    bool isFolder = false;
    qint64 size = 0; // as the file system reports it, for folders too
    qint64 modifiedSecs = 0; // last modification, seconds since the epoch
};

// How the rows of one listed folder look, and the functions that build them. Row building runs on the listing
// threads: it touches no widget, only the new item. The rows take their font ("微软雅黑" 10 pt) from the tree they
// are shown in, which sets it as its own: one font for the view instead of six values in every row keeps long
// listings fast.
struct ListingFormat
{
    enum class Layout {
        MainTree, // name, size, (empty), type, modified, (empty)
        Chooser, // name, modified, type, size of files
    };
    Layout layout = Layout::MainTree;
    // Folders and archives (".vnx") only.
    bool archivesOnly = false;
    // Only "文件夹" and "文件" as type texts, without looking at suffixes.
    bool simpleTypes = false;
    // Type texts follow the interface language (the main tree); otherwise they stay Chinese (the file chooser).
    bool translateTypes = true;

    int typeColumn() const { return layout == Layout::MainTree ? 3 : 2; }
    int columnCount() const { return layout == Layout::MainTree ? 6 : 4; }
};

// The main tree's listing in a mode: 0 every folder and file, any other value folders and archives only.
ListingFormat MainTreeFormat(int mode);
// The file chooser's listing; `simpleTypes` for its very first fill.
ListingFormat ChooserFormat(bool simpleTypes);

// The text of the modification time column, "yyyy-MM-dd hh:mm:ss" in local time.
QString ModifiedText(qint64 secsSinceEpoch);

// Whether the format lists the entry at all.
bool IsListed(const FolderEntry& entry, const ListingFormat& format);
// The entry's (Chinese) type text in the format.
QString EntryTypeText(const FolderEntry& entry, const ListingFormat& format, const QMimeDatabase& mimeDatabase);
// One row for an entry; column 0 holds the full path under Qt::UserRole.
QTreeWidgetItem* BuildRow(const FolderEntry& entry, const QString& typeText, const ListingFormat& format);

// Rewrites the type column (column 3) of the tree's top-level rows into the language.
void TranslateTypeColumn(QTreeWidget* tree, TextLanguage language);
