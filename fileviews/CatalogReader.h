#pragma once

#include "FolderListing.h"
#include "TreeFillOrder.h"

#include "core/engine/ArchiveWorkers.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QTreeWidgetItem;

// The rows of one level of an archive's catalog, made on the thread that read the level.
// A level shows its folders first, in descending id order, then its files in ascending id order; each row keeps the
// entry id as an int under Qt::UserRole in column 0. Row building touches no widget; any thread.
class CatalogFill
{
public:
    // What every row of the level shares: the archive's own date (column 4), whether file rows show their time
    // field (column 5: not on the first level shown after opening), and the font of all six columns.
    struct Look
    {
        QString modified;
        bool withHash = true;
        QFont font;
    };

    // Rows handed over at once: a small first batch, so the first rows show at once.
    static constexpr int FirstBatchRows = 256;
    static constexpr int BatchRows = 4096;

    // The entry ids of a level in the order they are shown.
    static QVector<int> DisplayOrder(const varnix::CatalogMap& catalog);
    // Whether an entry of the map is a folder: its type text is "0".
    static bool IsFolderEntry(const QVector<QString>& texts);
    // One row: name, size, (empty), "文件夹" or "文件", the archive's date, the time field of a file.
    static QTreeWidgetItem* BuildRow(int id, const QVector<QString>& texts, const Look& look);

    // Builds the level's rows in display order and hands them to the listing in batches for the request `ticket`,
    // ending with an end mark; stops early, deleting what it built, once a newer request of `order` was made.
    static void Fill(const varnix::CatalogMap& catalog, const Look& look, const QPointer<FolderListing>& listing,
                     const TreeFillOrder& order, quint64 ticket);
    // A level that could not be read: only the end mark, so the request ends with an empty tree in archive mode.
    static void Fail(const QPointer<FolderListing>& listing, quint64 ticket);
};

// Reads levels of an archive's catalog into the main tree: each read runs a catalog worker on a thread of its own,
// takes a ticket of the tree's order (shared with the folder listings), and fills the tree through the listing, so
// only the latest request's level reaches the tree and a late reply is dropped. The worker shows its own box when
// the level cannot be read. GUI thread; the threads end on their own.
class CatalogReader : public QObject
{
    Q_OBJECT
public:
    explicit CatalogReader(FolderListing* listing, QObject* parent = nullptr);

    // Starts reading the level `folderId` of the archive and returns the request's ticket; the tree keeps its rows
    // until the level's first rows (or its end) arrive.
    quint64 read(const QString& archivePath, const QString& password, quint32 folderId, const CatalogFill::Look& look);

signals:
    // A read ended with the engine's (or the program's) error number; 0 when the level was delivered. GUI thread.
    void readEnded(quint64 ticket, int error);

private:
    QPointer<FolderListing> m_listing;
};
