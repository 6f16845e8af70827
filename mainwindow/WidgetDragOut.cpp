// The main window's share of the drag-out: after the tree's drag of the placeholder, the drag-target library names
// the drop folder, the placeholder's copy there confirms it, and the selected entries are extracted through the
// unpack road into a free folder named after the first of them.
#include "mainwindow/Widget.h"

#include "dialogs/UnpackTargets.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/DragOut.h"
#include "flows/UnpackRoad.h"

#include "core/engine/EntryNames.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/AppPaths.h"

#include <QDebug>
#include <QFile>

void Widget::OnGetMousePath()
{
    StartGetDragPath();
}

void Widget::StartGetDragPath()
{
    auto* worker = new DragPath(DragLibraryFile(varnix::AppPaths::instance().programDir()));
    QThread* thread = varnix::PrepareWorkerThread(worker, &DragPath::endGetPath, [](DragPath* w) { w->Run(); });
    connect(
        worker, &DragPath::endGetPath, worker, [this](const QString& path) { OnDragPathFound(path); },
        Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
}

void Widget::OnDragPathFound(const QString& path)
{
    // On the worker's thread: its thread ends with this signal; the answer goes on to the GUI thread.
    qDebug() << "drop location:" << path;
    emit DecFileToDragPath(path);
}

void Widget::OnDecFileToDragPath(const QString& path)
{
    QMetaObject::invokeMethod(
        this, [this, path]() { ExtractToDropFolder(path); }, Qt::QueuedConnection);
}

void Widget::ExtractToDropFolder(const QString& path)
{
    const QString folder = FindDragMarker(path.isEmpty() ? DesktopFolder() : path);
    qDebug() << "DragPath:" << folder;
    if (folder.isEmpty())
        return;
    const QString marker = folder + QStringLiteral("/tempfile_0.ys");
    // The copy of the placeholder is no file of the person's: it goes whatever follows.
    QFile::remove(marker);
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    // One archive operation at a time: a drop while another runs is refused; a drop whose entries are gone (the
    // archive left, nothing selected any more) extracts nothing.
    if (!ArchiveIdle() || !m_treeWidget->m_archiveMode || selected.isEmpty()) {
        m_dragOutPending = false;
        return;
    }
    const QString named = varnix::EntryPathInside(folder, selected.first()->text(0));
    if (named.isEmpty()) {
        qDebug() << "no drag-out folder for an entry named" << selected.first()->text(0);
        m_dragOutPending = false;
        return;
    }
    m_dragOutPending = true;
    qDebug() << "decompressPath:" << named;
    const QString target = varnix::AppendUntilFree(named);
    qDebug() << "newvnxfilepath:" << target;
    FillUnpackFieldsForArchive(target);
    m_unpackRoad->StartGetRule();
}
