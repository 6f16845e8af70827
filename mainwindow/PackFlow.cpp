// The pack flow: a pack of the tree's selection, the command-line list or the file chooser's list, from the
// dialogs' values to its end: the record at the service, the deletion of the sources and the refresh.
#include "Widget.h"

#include "core/engine/WorkerThread.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/MessageSink.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/PackRules.h"
#include "dialogs/SourceDeletion.h"
#include "dialogs/TimeWindow.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "mainwindow/ProgramEnd.h"
#include "widgets/TitleBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

void Widget::StartCompressSelection()
{
    QVector<QString> sources;
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    if (!selected.isEmpty()) {
        for (const QTreeWidgetItem* row : selected)
            sources.append(row->data(0, Qt::UserRole).toString());
        isbatwork = 0;
    } else {
        sources = m_compressPaths;
        isbatwork = 1;
    }
    StartPack(sources, false);
}

void Widget::StartCompressPaths(QVector<QString> paths)
{
    StartPack(paths, true);
}

QString Widget::PackUserName() const
{
    return LoginButtonLoggedOut() ? QStringLiteral("user") : m_titleBar->getPushButton(0)->text();
}

bool Widget::StartPack(const QVector<QString>& paths, bool fromChooser)
{
    // The ".." row and the protected folders are never packed.
    const QVector<QString> sources = PackRules::PackableSources(paths, PackRules::ProtectedFolders());
    if (sources.isEmpty()) {
        qDebug() << "nothing to pack among" << paths;
        return false;
    }
    // From here on the busy rule refuses other operations: the bar of the mode stands at 0 (a command-line run's
    // progress window is set by the progress display below).
    if (isbatwork == 0)
        SetMainProgress(0);

    // Everything the pack and its end need, read now: changes to the dialogs while it runs change nothing.
    PackJob job;
    job.archivePath = compressUi->getcombobox(CompressCombo)->currentText();
    job.sources = sources;
    job.deleteSources = compressUi->getCheckBox(Compressck1)->isChecked();
    job.batch = isbatwork != 0;
    job.fromChooser = fromChooser;

    PackRecord::PackPermissions& permissions = job.permissions;
    const bool startEnabled = m_advancedUi->getCheckBox(0)->isChecked();
    const bool endEnabled = m_advancedUi->getCheckBox(1)->isChecked();
    if (startEnabled)
        permissions.beginTime
            = TimeWindow::Text(m_advancedUi->getDateEdit(0)->date(), m_advancedUi->getTimeEdit(0)->time());
    if (endEnabled)
        permissions.endTime
            = TimeWindow::Text(m_advancedUi->getDateEdit(1)->date(), m_advancedUi->getTimeEdit(1)->time());
    permissions.devices = m_allowedUsers->DeviceRows();
    permissions.userIds = m_allowedUsers->AllowedUserIds();
    permissions.cpuid = compressUi->getLineedit(6)->text();
    permissions.mac = compressUi->getLineedit(2)->text();
    PackRules::Permissions chosen;
    chosen.userCount = compressUi->getListWidget(0)->count();
    chosen.endEnabled = endEnabled;
    chosen.startEnabled = startEnabled;
    chosen.deviceCount = permissions.devices.size();
    chosen.viewOnly = m_advancedUi->getCheckBox(3)->isChecked();
    permissions.rule = PackRules::DeriveRule(chosen);

    const quint32 volumeSize = PackRules::VolumeSizeBytes(compressUi->getcombobox(1)->currentText());
    QString password = compressUi->m_password;
    if (password.isEmpty())
        password = varnix::DeploymentSettings::current().defaultArchivePassword;
    vecDelete = sources;

    varnix::ArchiveRequest request = varnix::ArchiveRequest::pack(job.archivePath, permissions.rule, volumeSize,
                                                                  password, PackUserName(), sources);
    request.freeSpaceCheckDelayMs = m_freeSpaceCheckDelayMs;
    const varnix::ArchiveCallbacks callbacks = StartProgress(1, [this, job](const varnix::ArchiveOutcome& outcome) {
        if (job.fromChooser)
            OnCompressPathsEnd(job, outcome);
        else
            OnCompressEnd(job, outcome);
    });
    varnix::StartArchiveOperation(request, this, callbacks);
    return true;
}

void Widget::OnCompressEnd(const PackJob& job, const varnix::ArchiveOutcome& outcome)
{
    if (!outcome.succeeded()) {
        // The worker's box says what went wrong; a command-line run ends once it is read.
        qDebug() << "pack failed:" << outcome.error << outcome.sentence();
        if (job.batch)
            EndBatchRunAfterBoxes();
        return;
    }
    // A pack stopped for lack of room that still finished is recorded, but its sources stay.
    if (!outcome.lowSpaceStop) {
        // From now until its sources are gone nothing else starts, a command-line run does not end, and the end of
        // the program waits: a deletion is never cut off halfway, nor does it run beside an operation that might
        // write where it deletes.
        if (DeletesSources(job)) {
            ++m_sourceDeletionsPending;
            HoldProgramEnd();
            if (job.batch)
                HoldBatchEnd();
        }
        m_packsEnded.insert(job.archivePath, job);
        emit GotoVnxPath(job.archivePath);
    }
    AddSecretLog(PackRecord::PackFields(job.permissions, outcome.fileName, outcome.fileSize, outcome.fileId, QString(),
                                        QString()));
}

void Widget::OnCompressPathsEnd(const PackJob& job, const varnix::ArchiveOutcome& outcome)
{
    if (!m_compressPaths.isEmpty())
        m_compressPaths.clear();
    OnCompressEnd(job, outcome);
}

void Widget::OnGotoVnxPath(const QString& archivePath)
{
    QMetaObject::invokeMethod(
        this, [this, archivePath]() { DeleteOriginalsAfterCompress(archivePath); }, Qt::QueuedConnection);
}

bool Widget::DeletesSources(const PackJob& job)
{
    return job.deleteSources && !job.sources.isEmpty();
}

bool Widget::SourceDeletionPending() const
{
    return m_sourceDeletionsPending > 0;
}

void Widget::DeleteOriginalsAfterCompress(const QString& archivePath)
{
    const PackJob job = m_packsEnded.take(archivePath);
    qDebug() << "compressUi->getCheckBox(Compressck1):" << job.deleteSources;
    if (!DeletesSources(job)) {
        ShowPackedFolder(job, archivePath);
        return;
    }
    // The deletion runs on a thread of its own, so the window goes on answering however many files go; its
    // failures come back here.
    auto* worker
        = new SourceDeletionWorker(job.sources, job.archivePath, PackRules::ProtectedFolders(), m_sourceDeleter);
    QThread* thread = varnix::PrepareWorkerThread(worker, &SourceDeletionWorker::Deleted,
                                                  [](SourceDeletionWorker* w) { w->Run(); });
    const QPointer<Widget> self(this);
    connect(
        worker, &SourceDeletionWorker::Deleted, worker,
        [self, job, archivePath](const QStringList& failed) {
            QMetaObject::invokeMethod(
                qApp,
                [self, job, archivePath, failed]() {
                    if (self)
                        self->OnSourcesDeleted(job, archivePath, failed);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    thread->start();
}

void Widget::OnSourcesDeleted(const PackJob& job, const QString& archivePath, const QStringList& failed)
{
    for (const QString& path : failed)
        varnix::ShowWarningBox(QStringLiteral("warning"), SourceDeletion::FailureText(path));
    --m_sourceDeletionsPending;
    if (!ProgramEnding())
        ShowPackedFolder(job, archivePath);
    emit SourcesDeleted(archivePath, failed);
    ReleaseProgramEnd();
    if (job.batch)
        ReleaseBatchEnd();
}

void Widget::ShowPackedFolder(const PackJob& job, const QString& archivePath)
{
    if (isbatwork != 0 || job.batch)
        return;
    const QString folder = QFileInfo(archivePath).dir().path();
    folderListing()->clearTree();
    FileChooseBar->getLineEdit(0)->setText(folder);
    m_treeWidget->m_archiveMode = false;
    ListFolder(QDir(folder), m_treeWidget, 1);
}
