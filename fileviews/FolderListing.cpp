#include "FolderListing.h"

#include "FolderReader.h"
#include "RowDisposal.h"
#include "TreeWidgetUI.h"
#include "TypeTexts.h"
#include "core/engine/WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeDatabase>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Once the tree is this long, arriving rows are gathered into fewer insertions: each insertion makes the view lay
// out all its rows again.
constexpr int LongTreeRows = 16384;
constexpr int LongTreeInsertRows = 16384;
constexpr int LongTreeInsertMs = 100;

// The processors this process may run on (fewer than the machine has when it is confined to some).
int AvailableProcessors()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return qMax(1, CPU_COUNT(&set));
#endif
    return qMax(1, QThread::idealThreadCount());
}
} // namespace

doubleEnterCatalog::doubleEnterCatalog(QDir folder, int mode, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_format(MainTreeFormat(mode))
{
}

void doubleEnterCatalog::setOrder(const TreeFillOrder& order, quint64 ticket)
{
    m_order = order;
    m_ticket = ticket;
}

void doubleEnterCatalog::Run()
{
    const FolderReader reader(m_folder.path());
    const QStringList names = stale() ? QStringList() : reader.names();

    // The names are cut into chunks (a small first one, so the first rows show at once); helper threads read the
    // entries and build the rows of whole chunks, and this thread hands the chunks over in order.
    struct Chunk
    {
        int begin = 0;
        int end = 0;
        QList<QTreeWidgetItem*> rows;
        QVector<QString> iconKeys;
        bool done = false;
    };
    std::vector<Chunk> chunks;
    for (int begin = 0; begin < names.size();) {
        const int end = qMin(names.size(), begin + (chunks.empty() ? FirstBatchRows : BatchRows));
        chunks.push_back(Chunk {begin, end, {}, {}, false});
        begin = end;
    }
    const int chunkCount = static_cast<int>(chunks.size());
    std::atomic<int> nextChunk {0};
    std::mutex mutex;
    std::condition_variable chunkDone;

    const ListingFormat format = m_format;
    // Builds one unclaimed chunk; false when none is left or nobody will see the rows any more.
    auto buildNext = [&]() {
        if (stale())
            return false;
        const int index = nextChunk.fetch_add(1);
        if (index >= chunkCount)
            return false;
        Chunk& chunk = chunks[index];
        const QMimeDatabase mimeDatabase;
        QList<QTreeWidgetItem*> rows;
        QVector<QString> iconKeys;
        rows.reserve(chunk.end - chunk.begin);
        iconKeys.reserve(chunk.end - chunk.begin);
        FolderEntry entry;
        for (int i = chunk.begin; i < chunk.end; ++i) {
            if (reader.facts(names.at(i), &entry) && IsListed(entry, format)) {
                rows.append(BuildRow(entry, EntryTypeText(entry, format, mimeDatabase), format));
                iconKeys.append(FileIconCache::Key(entry.name, entry.isFolder));
            }
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            chunk.rows = std::move(rows);
            chunk.iconKeys = std::move(iconKeys);
            chunk.done = true;
        }
        chunkDone.notify_all();
        return true;
    };

    // The GUI thread keeps a processor of its own.
    const int helperCount = qBound(0, AvailableProcessors() - 2, MaxHelperThreads);
    std::vector<std::thread> helpers;
    for (int i = 0; i < helperCount && i + 1 < chunkCount; ++i)
        helpers.emplace_back([&]() {
            while (buildNext()) { }
        });

    bool abandoned = false;
    for (int handedOver = 0; handedOver < chunkCount && !abandoned; ++handedOver) {
        Chunk& chunk = chunks[handedOver];
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (chunk.done)
                    break;
            }
            // Build the chunk here when no helper has taken it yet; otherwise wait for it, since building another
            // one first would hold this one back. A helper always finishes the chunk it took.
            if (nextChunk.load() <= handedOver && buildNext())
                continue;
            if (stale()) {
                abandoned = true;
                break;
            }
            std::unique_lock<std::mutex> lock(mutex);
            chunkDone.wait(lock, [&]() { return chunk.done; });
            break;
        }
        if (abandoned)
            break;
        QList<QTreeWidgetItem*> rows;
        QVector<QString> iconKeys;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            rows.swap(chunk.rows);
            iconKeys.swap(chunk.iconKeys);
        }
        if (stale()) {
            qDeleteAll(rows);
            abandoned = true;
        } else if (!rows.isEmpty()) {
            emit sendItemsToMainUi(rows, iconKeys);
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
    for (Chunk& chunk : chunks)
        qDeleteAll(chunk.rows); // chunks that nobody will see
    emit EndListing();
}

FolderListing::FolderListing(QTreeWidget* tree, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
{
    if (auto* mainTree = qobject_cast<TreeWidgetUI*>(tree))
        m_openArchive = new OpenArchiveState(mainTree, this);
    // A zero timer runs once per pass of the event loop, so input and painting get their turn between steps.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &FolderListing::step);
}

void FolderListing::setOpenArchive(OpenArchiveState* state)
{
    // The state the listing made for its tree has no use once another one is handed over.
    if (m_openArchive && m_openArchive->parent() == this && m_openArchive != state)
        delete m_openArchive.data();
    m_openArchive = state;
}

FolderListing::~FolderListing()
{
    QList<QTreeWidgetItem*> rows = m_ready;
    for (Pending& pending : m_pending)
        rows += pending.rows;
    DisposeRows(rows, nullptr, {});
}

quint64 FolderListing::list(const QDir& folder, const ListingFormat& format)
{
    const quint64 ticket = m_order.begin();
    auto* worker = new doubleEnterCatalog(folder, 0);
    worker->setFormat(format);
    worker->setOrder(m_order, ticket);
    QThread* thread
        = varnix::PrepareWorkerThread(worker, &doubleEnterCatalog::EndListing, [](doubleEnterCatalog* w) { w->Run(); });

    const QPointer<FolderListing> self(this);
    auto post = [self](Pending pending) { Deliver(self, std::move(pending)); };
    connect(
        worker, &doubleEnterCatalog::sendItemsToMainUi, worker,
        [post, ticket, format](QList<QTreeWidgetItem*> rows, QVector<QString> iconKeys) {
            post(Pending {ticket, std::move(rows), std::move(iconKeys), false, format});
        },
        Qt::DirectConnection);
    connect(
        worker, &doubleEnterCatalog::EndListing, worker,
        [post, ticket, format]() {
            post(Pending {ticket, {}, {}, true, format});
        },
        Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
    return ticket;
}

void FolderListing::Deliver(const QPointer<FolderListing>& target, Pending pending)
{
    // The hand-over runs on the producing thread and only posts: the rows cross to the GUI thread inside the posted
    // call. They are posted to the application object, which outlives the listing, so rows that arrive after it is
    // gone are still deleted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, pending]() {
            if (target)
                target->enqueue(pending);
            else
                qDeleteAll(pending.rows);
        },
        Qt::QueuedConnection);
}

QString FolderListing::CatalogIconKey(bool folder)
{
    return folder ? QStringLiteral(":/Image/newFolder.png") : QStringLiteral(":/Image/NewFile.png");
}

void FolderListing::clearTree()
{
    if (!m_tree)
        return;
    // One removal for all rows; deleting the items themselves is what takes time in a large tree.
    dispose(m_tree->invisibleRootItem()->takeChildren());
}

void FolderListing::dispose(QList<QTreeWidgetItem*> rows)
{
    if (rows.isEmpty())
        return;
    ++m_disposing;
    DisposeRows(std::move(rows), this, [this]() { --m_disposing; });
}

void FolderListing::enqueue(Pending pending)
{
    if (!m_order.isCurrent(pending.ticket)) {
        dispose(pending.rows);
        if (pending.end)
            emit listingEnded(pending.ticket, false);
        return;
    }
    m_pending.push_back(std::move(pending));
    scheduleStep(0);
}

void FolderListing::scheduleStep(int delayMs)
{
    if (m_stepTimer.isActive() && m_stepTimer.remainingTime() <= delayMs)
        return;
    m_stepTimer.start(delayMs);
}

void FolderListing::step()
{
    QElapsedTimer clock;
    clock.start();
    if (!m_ready.isEmpty() && !m_order.isCurrent(m_shownTicket)) {
        dispose(m_ready);
        m_ready.clear();
    }
    while (!m_pending.empty() && clock.elapsed() < StepBudgetMs) {
        Pending pending = std::move(m_pending.front());
        m_pending.pop_front();
        if (!m_tree || !m_order.isCurrent(pending.ticket)) {
            dispose(pending.rows);
            if (pending.end)
                emit listingEnded(pending.ticket, false);
            continue;
        }
        if (m_shownTicket != pending.ticket) {
            clearTree();
            m_shownTicket = pending.ticket;
            m_sinceInsert.start();
            // The tree shows a disk folder, or a level of an archive, from now on.
            if (m_openArchive)
                m_openArchive->setArchiveMode(pending.archiveLevel);
        }
        if (pending.end) {
            insertReady();
            emit listingEnded(pending.ticket, true);
            continue;
        }
        decorate(pending);
        m_ready += pending.rows;
    }
    // Rows go in at once while the tree is short; a long tree takes them in larger, rarer insertions.
    if (m_tree && !m_ready.isEmpty()
        && (m_tree->topLevelItemCount() < LongTreeRows || m_ready.size() >= LongTreeInsertRows
            || m_sinceInsert.hasExpired(LongTreeInsertMs)))
        insertReady();
    if (!m_pending.empty())
        scheduleStep(0);
    else if (!m_ready.isEmpty())
        scheduleStep(static_cast<int>(qMax<qint64>(1, LongTreeInsertMs - m_sinceInsert.elapsed())));
}

void FolderListing::insertReady()
{
    if (m_ready.isEmpty())
        return;
    if (m_tree)
        m_tree->addTopLevelItems(m_ready);
    else
        dispose(m_ready);
    m_ready.clear();
    m_sinceInsert.start();
}

void FolderListing::decorate(const Pending& pending)
{
    if (pending.archiveLevel) {
        // Two icons for every row of an archive, each the picture at 12 x 12, shared by all rows.
        for (int i = 0; i < pending.rows.size(); ++i) {
            const QString key = pending.iconKeys.value(i);
            QVariant icon = m_catalogIcons.value(key);
            if (!icon.isValid()) {
                icon = QIcon(QIcon(key).pixmap(12, 12));
                m_catalogIcons.insert(key, icon);
            }
            pending.rows.at(i)->setData(0, Qt::DecorationRole, icon);
        }
        return;
    }
    const int typeColumn = pending.format.typeColumn();
    const TextLanguage language = CurrentTextLanguage();
    const bool translate = pending.format.translateTypes && language != TextLanguage::Chinese;
    for (int i = 0; i < pending.rows.size(); ++i) {
        QTreeWidgetItem* row = pending.rows.at(i);
        const QString key = pending.iconKeys.value(i);
        QVariant icon = m_icons.known(key);
        if (!icon.isValid())
            icon = m_icons.icon(key, row->data(0, Qt::UserRole).toString());
        row->setData(0, Qt::DecorationRole, icon);
        if (translate)
            row->setText(typeColumn, TypeTexts::Translate(row->text(typeColumn), language));
    }
}
