#include "DragOutFlow.h"

#include "DragOut.h"

#include "dialogs/UnpackTargets.h"
#include "fileviews/OpenArchiveState.h"
#include "fileviews/TreeWidgetUI.h"

#include "core/engine/EntryNames.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QFile>

DragOutFlow::DragOutFlow(DragOutContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

void DragOutFlow::OnGetMousePath()
{
    auto* worker = new DragPath(m_context.libraryFile);
    QThread* thread = varnix::PrepareWorkerThread(worker, &DragPath::endGetPath, [](DragPath* w) { w->Run(); });
    connect(
        worker, &DragPath::endGetPath, worker, [this](const QString& path) { OnDragPathFound(path); },
        Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
}

void DragOutFlow::OnDragPathFound(const QString& path)
{
    // On the worker's thread: its thread ends with this signal; the answer goes on to the GUI thread.
    qCDebug(lcArchive) << "drop location:" << path;
    emit DecFileToDragPath(path);
}

void DragOutFlow::OnDecFileToDragPath(const QString& path)
{
    QMetaObject::invokeMethod(
        this, [this, path]() { ExtractToDropFolder(path); }, Qt::QueuedConnection);
}

void DragOutFlow::ExtractToDropFolder(const QString& path)
{
    const QString folder = FindDragMarker(path.isEmpty() ? m_context.defaultFolder() : path);
    qCDebug(lcArchive) << "DragPath:" << folder;
    if (folder.isEmpty())
        return;
    const QString marker = folder + QStringLiteral("/tempfile_0.ys");
    // The copy of the placeholder is no file of the person's: it goes whatever follows.
    QFile::remove(marker);
    const QList<QTreeWidgetItem*> selected = m_context.tree->selectedItems();
    // One archive operation at a time: a drop while another runs is refused; a drop whose entries are gone (the
    // archive left, nothing selected any more) extracts nothing.
    if (!m_context.archiveIdle() || !m_context.openArchive->archiveMode() || selected.isEmpty()) {
        Refuse();
        return;
    }
    const QString named = varnix::EntryPathInside(folder, selected.first()->text(0));
    if (named.isEmpty()) {
        qCDebug(lcArchive) << "no drag-out folder for an entry named" << selected.first()->text(0);
        Refuse();
        return;
    }
    qCDebug(lcArchive) << "decompressPath:" << named;
    const QString target = varnix::AppendUntilFree(named);
    qCDebug(lcArchive) << "newvnxfilepath:" << target;
    EntryExtraction extraction;
    extraction.origin = UnpackOrigin::DragOut;
    extraction.ids = EntryIdsOf(selected);
    extraction.target = target;
    // The entries land where they were dropped; nothing else follows their end.
    m_context.extract(extraction, this, {});
}

void DragOutFlow::Refuse()
{
    if (m_context.refused)
        m_context.refused();
}
