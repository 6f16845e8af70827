/*
 * Reads one level of an archive's catalog on a worker thread and turns it into tree rows there.
 * CatalogReader::read takes a ticket, wires the worker's signals and starts the thread;
 * CatalogFill then orders the entries, builds rows and delivers them in batches to the listing.
 * The ticket ties each batch to its request, so a superseded fill can stop. An end mark closes
 * each fill that runs to its end, and readEnded is raised afterwards through the application's
 * event loop.
 */
#include "CatalogReader.h"

#include "TypeTexts.h"

#include "core/engine/WorkerThread.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

QVector<int> CatalogFill::DisplayOrder(const varnix::CatalogMap& catalog)
{
    QVector<int> folders;
    QVector<int> files;
    for (auto it = catalog.cbegin(); it != catalog.cend(); ++it)
        (IsFolderEntry(it.value()) ? folders : files).append(it.key());
    // The map is walked in ascending id order; each folder goes to the top, each file to the end.
    QVector<int> order;
    // Folders 1 and 4 with files 2 and 3 come out as 4, 1, 2, 3.
    order.reserve(catalog.size());
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        order.append(*it);
    order += files;
    return order;
}

bool CatalogFill::IsFolderEntry(const QVector<QString>& texts)
{
    // value(0) gives an empty string when the texts are missing, so such an entry counts as a
    // file.
    return texts.value(0) == QLatin1String("0");
}

QTreeWidgetItem* CatalogFill::BuildRow(int id, const QVector<QString>& texts, const Look& look)
{
    const bool folder = IsFolderEntry(texts);
    // The row has no parent tree, which lets it be built away from the GUI thread.
    auto* row = new QTreeWidgetItem(0);
    row->setData(0, Qt::UserRole, id);
    row->setText(4, look.modified);
    for (int column = 0; column < 6; ++column)
        row->setFont(column, look.font);
    row->setText(0, texts.value(1));
    row->setText(1, texts.value(2));
    row->setText(3, folder ? TypeTexts::Folder : TypeTexts::PlainFile);
    if (!folder && look.withHash)
        row->setText(5, texts.value(3));
    return row;
}

void CatalogFill::Fill(const varnix::CatalogMap& catalog, const Look& look, const QPointer<FolderListing>& listing,
                       const TreeFillOrder& order, quint64 ticket)
{
    const QVector<int> ids = DisplayOrder(catalog);
    const QString folderKey = FolderListing::CatalogIconKey(true);
    const QString fileKey = FolderListing::CatalogIconKey(false);
    int next = 0;
    while (next < ids.size()) {
        // The test runs once per batch, so a superseded fill builds at most the batch it has
        // begun.
        if (!order.isCurrent(ticket))
            return; // a newer request fills the tree; nobody will see these rows
        // 5000 entries go out as batches of 256, 4096 and 648.
        const int end = qMin(ids.size(), next + (next == 0 ? FirstBatchRows : BatchRows));
        FolderListing::Pending batch;
        batch.ticket = ticket;
        batch.archiveLevel = true;
        batch.rows.reserve(end - next);
        batch.iconKeys.reserve(end - next);
        for (; next < end; ++next) {
            const int id = ids.at(next);
            // The id came from this same map, so find() cannot miss.
            const QVector<QString>& texts = catalog.find(id).value();
            batch.rows.append(BuildRow(id, texts, look));
            batch.iconKeys.append(IsFolderEntry(texts) ? folderKey : fileKey);
        }
        FolderListing::Deliver(listing, std::move(batch));
    }
    // The end mark travels alone after the rows; for an empty level it is the only delivery.
    FolderListing::Pending last;
    last.ticket = ticket;
    last.archiveLevel = true;
    last.end = true;
    FolderListing::Deliver(listing, std::move(last));
}

void CatalogFill::Fail(const QPointer<FolderListing>& listing, quint64 ticket)
{
    FolderListing::Pending last;
    last.ticket = ticket;
    last.archiveLevel = true;
    last.end = true;
    FolderListing::Deliver(listing, std::move(last));
}

CatalogReader::CatalogReader(FolderListing* listing, QObject* parent)
    : QObject(parent)
    , m_listing(listing)
{
}

quint64 CatalogReader::read(const QString& archivePath, const QString& password, quint32 folderId,
                            const CatalogFill::Look& look)
{
    const TreeFillOrder order = m_listing->order();
    // The ticket is taken before the worker starts, so older requests are already out of date
    // while this level is being read.
    const quint64 ticket = TreeFillOrder(order).begin();
    // Guarded pointers, because the listing or the reader may be destroyed while the thread still
    // runs.
    const QPointer<FolderListing> listing(m_listing);
    const QPointer<CatalogReader> self(this);

    auto* worker = new varnix::GetVnxFileCatalog;
    QThread* thread = varnix::PrepareWorkerThread(
        worker, &varnix::GetVnxFileCatalog::EndGetVnxFileCatalog,
        [archivePath, password, folderId](varnix::GetVnxFileCatalog* w) { w->Run(archivePath, password, folderId); });
    // Both handlers run on the worker's thread: the rows are built there, and only the batches cross over.
    connect(
        worker, &varnix::GetVnxFileCatalog::CatalogMsg, worker,
        [look, listing, order, ticket](const varnix::CatalogMap& catalog) {
            CatalogFill::Fill(catalog, look, listing, order, ticket);
        },
        Qt::DirectConnection);
    connect(
        worker, &varnix::GetVnxFileCatalog::EndGetVnxFileCatalog, worker,
        [listing, order, ticket, self](int error) {
            // A successful read had its end mark from Fill; a failed one needs it here, unless a
            // newer request owns the tree.
            if (error != 0 && order.isCurrent(ticket))
                CatalogFill::Fail(listing, ticket);
            // The reader is checked and its signal emitted on the application object's thread, so
            // it cannot vanish between the two steps. This also happens for superseded reads, so
            // listeners must compare the ticket.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, ticket, error]() {
                    if (self)
                        emit self->readEnded(ticket, error);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Started only after both connections are made, so no signal of the worker can be missed. The
    // queued readEnded needs the event loop, so the caller has the ticket before it arrives.
    thread->start(QThread::InheritPriority);
    return ticket;
}
