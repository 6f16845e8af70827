// The main window's share of the document preview: a file row of an archive's level is extracted, through the
// unpack road, into a new private folder under the data folder's "pdf" folder, then shown by the preview on a
// thread of its own.
#include "mainwindow/Widget.h"

#include "dialogs/DeCompressUI.h"
#include "flows/DocumentPreview.h"
#include "flows/UnpackRoad.h"

#include "core/engine/EntryNames.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/MessageSink.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>

void Widget::FillUnpackFieldsForArchive(const QString& target)
{
    DeCompressUi->getcombobox(DeCompressCombo)->setCurrentText(target);
    // An empty field already stands for the default archive password, which is never shown.
    const bool standard = m_vnxPassword == varnix::DeploymentSettings::current().defaultArchivePassword;
    DeCompressUi->getLineedit(DeCompressLineEdit)->setText(standard ? QString() : m_vnxPassword);
}

void Widget::RequestPreview(int id, const QString& name)
{
    // An entry's name becomes one path component inside the preview's own folder, or nothing is extracted.
    if (!varnix::IsSafeEntryName(name)) {
        qDebug() << "no preview of an entry named" << name;
        return;
    }
    // A folder of its own for every preview: one asked for while an earlier one is still under way never touches
    // the earlier one's folder.
    const QString folder = DocumentPreview::MakePreviewFolder(varnix::AppPaths::instance().dataDir());
    if (folder.isEmpty()) {
        qDebug() << "no folder for a preview in" << varnix::AppPaths::instance().dataDir();
        return;
    }
    m_previewFiles.insert(folder, varnix::EntryPathInside(folder, name));
    m_previewPending = true;
    m_unpackRoad->setEntryIds({id});
    FillUnpackFieldsForArchive(folder);
    m_unpackRoad->StartGetRule();
}

void Widget::OnOpenDoubleClickFileInVnx(const UnpackRequest& request)
{
    // A preview's extraction is shown; a drag-out's shows nothing here.
    if (request.origin != UnpackOrigin::Preview)
        return;
    const QString file = m_previewFiles.take(request.outputFolder);
    if (file.isEmpty())
        return;
    auto* worker
        = new PreviewWorker(file, request.outputFolder, varnix::AppPaths::instance().programDir(), m_previewWaits);
    QThread* thread
        = varnix::PrepareWorkerThread(worker, &PreviewWorker::PreviewEnded, [](PreviewWorker* w) { w->Run(); });
    const QPointer<Widget> self(this);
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
                        varnix::ShowWarningBox(QStringLiteral("warning"), DocumentPreview::NoConverterText());
                    emit self->previewEnded(outcome);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    thread->start();
}

void Widget::DropFailedPreview(const UnpackRequest& request)
{
    if (request.origin != UnpackOrigin::Preview || !m_previewFiles.contains(request.outputFolder))
        return;
    m_previewFiles.remove(request.outputFolder);
    DocumentPreview::RemovePreviewFolder(request.outputFolder);
}
