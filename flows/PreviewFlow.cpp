/*
 * Carries the viewing of an archive entry from request through extraction to a viewer run on a
 * worker thread. The private folder's path ties the steps together: it is stored as the key of the
 * expected file, sent out as the extraction's target and looked up again from the result's target.
 * Success and failure both take the entry out of that map, so a folder is handled once.
 */
#include "PreviewFlow.h"

#include "core/engine/EntryNames.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>

PreviewFlow::PreviewFlow(EntryExtractor extract, QObject* parent)
    : QObject(parent)
    , m_extract(std::move(extract))
{
}

void PreviewFlow::RequestPreview(int id, const QString& name)
{
    // An entry's name becomes one path component inside the preview's own folder, or nothing is extracted.
    if (!varnix::IsSafeEntryName(name)) {
        qCDebug(lcArchive) << "no preview of an entry named" << name;
        return;
    }
    const QString folder = DocumentPreview::MakePreviewFolder(varnix::AppPaths::instance().dataDir());
    if (folder.isEmpty()) {
        qCDebug(lcArchive) << "no folder for a preview in" << varnix::AppPaths::instance().dataDir();
        return;
    }
    // Noted before the extraction is asked for: a result arriving without an entry in the map
    // would be ignored.
    AwaitExtraction(folder, varnix::EntryPathInside(folder, name));
    EntryExtraction extraction;
    extraction.origin = UnpackOrigin::Preview;
    extraction.ids = {id};
    extraction.target = folder;
    m_extract(extraction, this, [this](const ExtractionResult& result) { OnExtractionEnded(result); });
}

void PreviewFlow::OnExtractionEnded(const ExtractionResult& result)
{
    if (result.extracted)
        ShowExtracted(result.target);
    else
        DropFailedPreview(result.target);
}

void PreviewFlow::AwaitExtraction(const QString& folder, const QString& file)
{
    m_previewFiles.insert(folder, file);
}

void PreviewFlow::ShowExtracted(const QString& folder)
{
    // An unknown folder, or one already taken, yields an empty string here, so a repeated success
    // starts no second viewer.
    const QString file = m_previewFiles.take(folder);
    if (file.isEmpty())
        return;
    auto* worker = new PreviewWorker(file, folder, varnix::AppPaths::instance().programDir(), m_waits);
    QThread* thread
        = varnix::PrepareWorkerThread(worker, &PreviewWorker::PreviewEnded, [](PreviewWorker* w) { w->Run(); });
    const QPointer<PreviewFlow> self(this);
    // The outer lambda runs directly on the emitting thread and only posts to the application
    // object; the guarded pointer is tested later, on the GUI thread.
    connect(
        worker, &PreviewWorker::PreviewEnded, worker,
        [self](int outcome) {
            QMetaObject::invokeMethod(
                qApp,
                [self, outcome]() {
                    if (!self)
                        return;
                    // The person is told why an office document showed nothing; the box closes before the end.
                    if (outcome == static_cast<int>(DocumentPreview::Outcome::NoConverter))
                        varnix::ShowBox(varnix::Box::NoConverter);
                    emit self->previewEnded(outcome);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    thread->start();
}

void PreviewFlow::DropFailedPreview(const QString& folder)
{
    // A folder already handed to the viewer has left the map, so a late failure cannot delete it.
    if (!m_previewFiles.contains(folder))
        return;
    m_previewFiles.remove(folder);
    DocumentPreview::RemovePreviewFolder(folder);
}
