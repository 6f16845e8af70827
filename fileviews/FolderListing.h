#pragma once

#include "FileIcons.h"
#include "FolderRows.h"
#include "OpenArchiveState.h"
#include "TreeFillOrder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <deque>

class QTreeWidget;
class QTreeWidgetItem;

// The listing worker: reads one folder on its own thread and builds its rows there (with a few helper threads that
// it joins before it ends), handing them over in batches in listing order. Created without a parent and moved onto
// a new thread whose start calls Run(); EndListing() is its last signal on every path. The receiver of
// sendItemsToMainUi owns the rows. A worker whose request is no longer the latest of its order stops early.
class doubleEnterCatalog : public QObject
{
    Q_OBJECT
public:
    // mode 0 lists every folder and file; any other value folders and archives only.
    doubleEnterCatalog(QDir folder, int mode, QObject* parent = nullptr);

    void setFormat(const ListingFormat& format) { m_format = format; }
    void setOrder(const TreeFillOrder& order, quint64 ticket);

    void Run();

    // Rows in the first batch: small, so the first rows show at once.
    static constexpr int FirstBatchRows = 256;
    static constexpr int BatchRows = 2048;
    // Threads besides the listing thread that read entries and build rows.
    static constexpr int MaxHelperThreads = 3;

signals:
    // One batch of rows, in listing order, with the icon key of each row (FileIconCache::Key): the icons
    // themselves are set on the GUI thread.
    void sendItemsToMainUi(QList<QTreeWidgetItem*> rows, QVector<QString> iconKeys);
    void EndListing(); // last

private:
    bool stale() const { return m_ticket != 0 && !m_order.isCurrent(m_ticket); }

    QDir m_folder;
    ListingFormat m_format;
    TreeFillOrder m_order;
    quint64 m_ticket = 0;
};

// Fills one tree with folder listings without blocking the GUI thread: the rows are built on a listing thread, and
// the GUI thread puts them into the tree a few at a time, after emptying it of the previous rows (which are deleted
// on a thread of their own). Every request takes a ticket of the tree's order; only the latest request's rows reach
// the tree, so the tree always shows what was asked for last. A folder that cannot be read lists as empty.
// GUI thread; the listing threads end on their own, and rows that arrive after the object is gone are deleted.
class FolderListing : public QObject
{
    Q_OBJECT
public:
    explicit FolderListing(QTreeWidget* tree, QObject* parent = nullptr);
    ~FolderListing() override;

    // The order shared by everything that fills this tree; a catalog read takes its ticket from it too.
    TreeFillOrder order() const { return m_order; }

    // Starts listing the folder and returns the request's ticket. The tree keeps its rows until the first rows of
    // this listing (or its end, for an empty folder) arrive.
    quint64 list(const QDir& folder, const ListingFormat& format);

    // Takes every row out of the tree at once; they are deleted off the GUI thread.
    void clearTree();

    // The open archive's state that the tree's fills switch to archive mode and back: the one handed over, else one of
    // the listing's own when its tree is the main tree (TreeWidgetUI); null for another tree.
    OpenArchiveState* openArchive() const { return m_openArchive; }
    void setOpenArchive(OpenArchiveState* state);

    // Rows still on their way into the tree, or old rows still being deleted.
    bool isBusy() const { return !m_pending.empty() || !m_ready.isEmpty() || m_disposing > 0; }

    // Longest the GUI thread works on rows in one go before it lets other events run.
    static constexpr int StepBudgetMs = 8;

signals:
    // The request has ended: `shown` when its last row is in the tree, false when a newer request overtook it.
    void listingEnded(quint64 ticket, bool shown);

public:
    // One hand-over of rows for one request, in the order they are shown. The rows of an archive's level carry
    // CatalogIconKey() keys and switch the tree to archive mode; a folder listing's switch it back.
    struct Pending
    {
        quint64 ticket = 0;
        QList<QTreeWidgetItem*> rows;
        QVector<QString> iconKeys;
        bool end = false;
        ListingFormat format;
        bool archiveLevel = false;
    };

    // Hands rows made on another thread over to the listing of `target` (a request that took its ticket from the
    // order): posted to the GUI thread, and deleted there when the listing is gone or the request is no longer the
    // latest. The last hand-over of a request has `end` set. Any thread.
    static void Deliver(const QPointer<FolderListing>& target, Pending pending);

    // The icon key of an archive level's folder and file rows.
    static QString CatalogIconKey(bool folder);

private:
    void enqueue(Pending pending);
    void scheduleStep(int delayMs);
    void dispose(QList<QTreeWidgetItem*> rows);
    void step();
    void insertReady();
    void decorate(const Pending& pending);

    QPointer<QTreeWidget> m_tree;
    QPointer<OpenArchiveState> m_openArchive;
    TreeFillOrder m_order;
    quint64 m_shownTicket = 0;
    std::deque<Pending> m_pending;
    // Rows of the shown request, decorated and waiting for the next insertion.
    QList<QTreeWidgetItem*> m_ready;
    QElapsedTimer m_sinceInsert;
    QTimer m_stepTimer;
    int m_disposing = 0; // lists of rows being deleted
    FileIconCache m_icons;
    QHash<QString, QVariant> m_catalogIcons; // the two icons of archive levels, made when first shown
};
