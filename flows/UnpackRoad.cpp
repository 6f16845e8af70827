// The unpack road: the unpacking dialog with its three ways in, its OK and cancel; an archive's rule and file mark
// are read, the service decides where a rule demands it, the archive (or the chosen entries) is extracted into the
// target folder, the unpack is recorded, and the archive with its sibling volumes is deleted when the person asked
// for it.
#include "flows/UnpackRoad.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/UnpackTargets.h"
#include "fileviews/DropDownList.h"
#include "fileviews/OpenArchiveState.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/SiblingVolumes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include <memory>
#include <utility>

namespace {

void ClearTarget(QComboBox* target)
{
    target->clear();
    target->clearEditText();
}

} // namespace

UnpackRoad::UnpackRoad(const Windows& windows, Services services, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_services(std::move(services))
{
}

void UnpackRoad::Wire()
{
    ConnectWindows();
}

void UnpackRoad::ConnectWindows()
{
    connect(m_windows.unpackButton, &QAbstractButton::clicked, this, &UnpackRoad::OnDecompressButton);
    connect(m_windows.unpackChooser, &SelectDialog::sendDecompressPaths, this, &UnpackRoad::OnDecompressPathsChosen);
    connect(m_windows.tree, &TreeWidgetUI::SendDeCompressFile, this, &UnpackRoad::OnTreeDecompressRequest);
    connect(m_windows.dialog->getPushButton(DeCompressUI::OkButton), &QPushButton::clicked, this,
            &UnpackRoad::OnDecompressOk);
    connect(m_windows.dialog->getPushButton(DeCompressUI::CancelButton), &QPushButton::clicked, this,
            &UnpackRoad::OnDecompressCancel);
    // Both are emitted on the GUI thread; their handlers run at once.
    connect(this, &UnpackRoad::HavaGetFileRuleAndFileId, this, &UnpackRoad::AskDecompressPermission);
    connect(this, &UnpackRoad::DecompressDeleteVnxFile, this, &UnpackRoad::DeleteSiblingVolumes);
}

QVector<int> UnpackRoad::SelectedEntryIds() const
{
    return EntryIdsOf(m_windows.tree->selectedItems());
}

// ===== The unpacking dialog =====

void UnpackRoad::OnDecompressButton()
{
    PrepareDecompressDialog();
}

void UnpackRoad::PrepareDecompressDialog()
{
    DeCompressUI* dialog = m_windows.dialog;
    TreeWidgetUI* tree = m_windows.tree;
    m_chosenArchive.clear();
    dialog->getLineedit(DeCompressLineEdit)->clear();
    dialog->getCheckBox(DeCompressUI::DeleteArchiveBox)->setChecked(false);
    QComboBox* target = dialog->getcombobox(DeCompressCombo);
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();

    if (selected.isEmpty()) {
        // Nothing chosen in the tree: the archive is chosen in the file chooser.
        SelectDialog* chooser = m_windows.unpackChooser;
        chooser->drivesList()->SetWidth(chooser->pathEdit()->width());
        chooser->show();
    } else if (m_services.openArchive->archiveMode()) {
        // Entries of the open archive: the ids are taken now, the rows may be gone when the unpack starts.
        m_decompressIds = SelectedEntryIds();
        ClearTarget(target);
        dialog->show();
        const QString pathBar = m_windows.pathLine->text();
        qCDebug(lcArchive) << "FileChooseBar->getLineEdit(EditFileSelect)->text():" << pathBar;
        const QString proposal
            = UnpackTargets::CatalogProposal(UnpackTargets::ExistingAncestorDir(pathBar), selected.first()->text(0));
        target->setCurrentText(proposal);
        qCDebug(lcArchive) << "DeCompressUi->getcombobox(DeCompressCombo)->currentText():" << target->currentText();
    } else {
        QTreeWidgetItem* current = tree->currentItem();
        const QString path = current ? current->data(0, Qt::UserRole).toString() : QString();
        const QString name = current ? current->text(0) : QString();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString suffix = dot < 0 ? name : name.mid(dot + 1);
        if (!current || suffix != QLatin1String("vnx") || QFileInfo(path).isDir()) {
            varnix::ShowBox(varnix::Box::SelectVnxFileBang);
        } else {
            const QWidget* over = m_windows.mainWindow;
            dialog->move(over->x() + (over->width() - dialog->width()) / 2,
                         over->y() + (over->height() - dialog->height()) / 2);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            ClearTarget(target);
            const QString withoutSuffix = UnpackTargets::WithoutSuffix(path);
            if (!withoutSuffix.isNull())
                target->setCurrentText(withoutSuffix);
            target->setCurrentText(varnix::AppendUntilFree(target->currentText()));
        }
    }
    m_services.hidePopups();
}

void UnpackRoad::OnDecompressPathsChosen(QVector<QString> paths)
{
    if (paths.isEmpty())
        return;
    // The chosen archive is unpacked whole, whatever the tree shows. It is not the open archive yet: while a
    // catalog is shown, that names the catalog's archive, which its edits work on until the unpack leaves it.
    DeCompressUI* dialog = m_windows.dialog;
    m_chosenArchive = paths.first();
    m_decompressIds = {0};
    QComboBox* target = dialog->getcombobox(DeCompressCombo);
    const QString withoutSuffix = UnpackTargets::WithoutSuffix(paths.first());
    if (!withoutSuffix.isNull())
        target->setCurrentText(withoutSuffix);
    target->setCurrentText(varnix::AppendUntilFree(target->currentText()));
    dialog->getLineedit(DeCompressLineEdit)->clear();
    dialog->getCheckBox(DeCompressUI::DeleteArchiveBox)->setChecked(false);
    dialog->show();
    m_windows.unpackChooser->hide();
}

void UnpackRoad::OnTreeDecompressRequest()
{
    const QList<QTreeWidgetItem*> selected = m_windows.tree->selectedItems();
    if (selected.isEmpty())
        return;
    m_chosenArchive.clear();
    m_decompressIds = SelectedEntryIds();
    m_windows.dialog->getcombobox(DeCompressCombo)
        ->setCurrentText(UnpackTargets::TreeRequestProposal(selected.first()->text(0)));
    m_windows.dialog->show();
}

void UnpackRoad::OnDecompressOk()
{
    DeCompressUI* dialog = m_windows.dialog;
    const UnpackOptions options = ReadUnpackOptions();
    UnpackTargets::OkInputs inputs;
    inputs.password = options.password;
    inputs.target = options.target;
    inputs.targetIsFolder = !inputs.target.isEmpty() && QFileInfo(inputs.target).isDir();
    inputs.isbatwork = m_services.run->active() ? 1 : 0;
    inputs.statusBarIdle = m_services.progress->StatusBarIdle();
    inputs.progressWindowIdle = m_services.progress->ProgressWindowIdle();
    inputs.operationRunning = varnix::ArchiveOperationRunning();
    const UnpackTargets::OkDecision decision = UnpackTargets::DecideOk(inputs);
    if (!decision.text.isEmpty()) {
        varnix::ShowBox(decision.box);
        if (decision.uncheckDelete) {
            dialog->getCheckBox(DeCompressUI::DeleteArchiveBox)->setChecked(false);
            dialog->show();
        }
        return;
    }
    if (!decision.starts())
        return;
    if (decision.showStatusBar)
        m_services.progress->statusBar()->show();
    StartGetRule();
    dialog->hide();
}

void UnpackRoad::OnDecompressCancel()
{
    DeCompressUI* dialog = m_windows.dialog;
    dialog->getLineedit(DeCompressLineEdit)->clear();
    QComboBox* target = dialog->getcombobox(DeCompressCombo);
    ClearTarget(target);
    dialog->hide();
    m_chosenArchive.clear();
    // The box is refilled with the files of the home folder; the first becomes its text.
    target->addItems(UnpackTargets::RefillEntries(QDir::homePath()));
    if (target->count() > 0)
        target->setCurrentIndex(0);
    if (m_services.run->active())
        m_services.endProgram();
}

// ===== The unpack =====

UnpackRoad::UnpackOptions UnpackRoad::ReadUnpackOptions() const
{
    const DeCompressUI* dialog = m_windows.dialog;
    UnpackOptions options;
    options.target = dialog->getcombobox(DeCompressCombo)->currentText();
    options.password = dialog->getLineedit(DeCompressLineEdit)->text();
    options.deleteArchive = dialog->getCheckBox(DeCompressUI::DeleteArchiveBox)->isChecked();
    return options;
}

void UnpackRoad::FillUnpackDialog(const QString& target, const QString& archivePassword)
{
    m_windows.dialog->getcombobox(DeCompressCombo)->setCurrentText(target);
    // An empty field already stands for the default archive password, which is never shown.
    const bool standard = archivePassword == varnix::DeploymentSettings::current().defaultArchivePassword;
    m_windows.dialog->getLineedit(DeCompressLineEdit)->setText(standard ? QString() : archivePassword);
}

void UnpackRoad::StartGetRule()
{
    EntryExtraction extraction;
    extraction.origin = UnpackOrigin::Dialog;
    extraction.ids = m_decompressIds;
    ExtractEntries(extraction, nullptr, {});
}

EntryExtractor UnpackRoad::Extractor()
{
    const QPointer<UnpackRoad> road(this);
    return [road](const EntryExtraction& extraction, QObject* context, ExtractionDone done) {
        if (road)
            road->ExtractEntries(extraction, context, std::move(done));
    };
}

void UnpackRoad::ExtractEntries(const EntryExtraction& extraction, QObject* context, ExtractionDone done)
{
    qCDebug(lcArchive) << "进入权限";
    OpenArchiveState* open = m_services.openArchive;
    UnpackRequest request;
    request.origin = extraction.origin;
    if (request.origin != UnpackOrigin::Dialog) {
        FillUnpackDialog(extraction.target, open->archivePassword());
        // The entries of a preview are the ones the dialog's next catalog unpack takes, as it reads them here.
        if (request.origin == UnpackOrigin::Preview)
            m_decompressIds = extraction.ids;
        request.extraction = ++m_lastExtraction;
        m_waiting.insert(request.extraction, Waiting {context, std::move(done)});
    }
    const UnpackOptions options = ReadUnpackOptions();
    request.password = options.password;
    if (request.password.isEmpty())
        request.password = varnix::DeploymentSettings::current().defaultArchivePassword;
    request.fromCatalog = open->archiveMode();
    request.isbatwork = m_services.run->active() ? 1 : 0;

    // The archive chosen in the file chooser is unpacked whole, whatever the tree shows or selects meanwhile.
    const bool chosen = request.origin == UnpackOrigin::Dialog && !m_chosenArchive.isEmpty();
    if (chosen) {
        request.fromCatalog = false;
        // A catalog on show keeps its own archive for its edits; a folder listing remembers the unpacked one.
        if (!open->archiveMode())
            open->setArchivePath(m_chosenArchive);
    } else if (!m_services.run->active()) {
        // A command-line run unpacks its own archive; the hidden tree has no say.
        const QList<QTreeWidgetItem*> selected = m_windows.tree->selectedItems();
        if (selected.size() > 1) {
            varnix::ShowBox(varnix::Box::SelectOneVnxFile);
            // In a catalog the selection only chooses entries of the open archive.
            if (!request.fromCatalog) {
                Report(request, false);
                return;
            }
        } else if (selected.size() == 1 && !request.fromCatalog) {
            open->setArchivePath(selected.first()->data(0, Qt::UserRole).toString());
        }
    }
    request.archivePath = chosen ? m_chosenArchive : open->archivePath();
    if (chosen)
        m_chosenArchive.clear();
    request.outputFolder = options.target;
    request.deleteArchive = options.deleteArchive;
    request.ids = request.fromCatalog ? extraction.ids : QVector<int> {0};

    auto* worker = new varnix::GetRule;
    QThread* thread = varnix::PrepareWorkerThread(worker, &varnix::GetRule::EndGetRule, [request](varnix::GetRule* w) {
        w->Run(request.archivePath, request.outputFolder, request.password);
    });
    // Both come on the rule read's thread; what they lead to runs on the GUI thread, in the order they came, while
    // the road is there (the application object receives them, as the road may go meanwhile).
    const QPointer<UnpackRoad> self(this);
    connect(
        worker, &varnix::GetRule::SendRuleAndFileId, worker,
        [self, request](int rule, const QString& mark) {
            QMetaObject::invokeMethod(
                qApp,
                [self, request, rule, mark]() {
                    if (self)
                        self->OnRuleAndFileId(request, rule, mark);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(
        worker, &varnix::GetRule::FailedGetRule, worker,
        [self, request]() {
            // The worker has posted its box; a command-line run ends once it is read.
            QMetaObject::invokeMethod(
                qApp,
                [self, request]() {
                    if (self)
                        self->EndBatchRunOnFailure(request);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    thread->start();
}

void UnpackRoad::OnRuleAndFileId(UnpackRequest request, int rule, const QString& mark)
{
    qCDebug(lcArchive) << "rule:" << rule;
    request.rule = rule;
    request.fileMark = mark;
    switch (DecideAfterRule(rule, m_services.online())) {
    case RuleStep::Unpack:
        request.extractStatus = 200;
        StartDecompress(request);
        return;
    case RuleStep::AskService:
        emit HavaGetFileRuleAndFileId(request);
        return;
    case RuleStep::NeedsService:
        varnix::ShowBox(varnix::Box::OfflineRule);
        EndBatchRunOnFailure(request);
        return;
    }
}

void UnpackRoad::AskDecompressPermission(const UnpackRequest& request)
{
    // The answer belongs to this request alone; `answered` tells a reply from a request that never got one.
    auto answered = std::make_shared<bool>(false);
    varnix::RequestHooks hooks(this);
    hooks.result = [this, request, answered](int code, const QJsonObject& reply) {
        *answered = true;
        OnCanDecompressReply(request, code, reply);
    };
    hooks.done = [this, request, answered]() {
        // No answer at all (the service unreachable): the transport's box said so, and nothing is extracted.
        if (!*answered)
            EndBatchRunOnFailure(request);
    };
    if (!m_services.askPermission(request.fileMark, m_services.macAddress(), hooks)) {
        // The network went down between the rule read and the question.
        varnix::ShowBox(varnix::Box::OfflineRule);
        EndBatchRunOnFailure(request);
    }
}

void UnpackRoad::OnCanDecompressReply(UnpackRequest request, int code, const QJsonObject& reply)
{
    qCDebug(lcArchive) << "judgmentDecrypt code:" << code;
    const PermissionDecision decision = DecidePermission(code, reply);
    switch (decision.answer) {
    case PermissionAnswer::Allowed:
        qCDebug(lcArchive) << "可以解压";
        qCDebug(lcArchive) << "permission:" << reply.value(QStringLiteral("data")).toString();
        request.extractStatus = 200;
        StartDecompress(request);
        return;
    case PermissionAnswer::LoginExpired:
        // The stored token goes and the login flag with it; the token in memory stays, as a request that meets an
        // expired login leaves it. The reply's own box and the logged-out display come from the request itself.
        m_services.login.forgetExpiredLogin();
        EndBatchRunOnFailure(request);
        return;
    case PermissionAnswer::Refused:
        qCDebug(lcArchive) << "不能解压";
        request.extractStatus = 100;
        break;
    case PermissionAnswer::ViewOnly:
        break;
    }
    if (decision.box)
        varnix::ShowBox(*decision.box);
    EndBatchRunOnFailure(request);
}

void UnpackRoad::StartDecompress(const UnpackRequest& request)
{
    // Busy: the decision is dropped; the person asks again later.
    if (!m_services.progress->ArchiveIdle()) {
        qCDebug(lcArchive) << "unpack dropped, another archive operation runs:" << request.archivePath;
        EndBatchRunOnFailure(request);
        return;
    }
    if (request.isbatwork == 0)
        m_services.progress->statusBar()->show();
    // A catalog unpack with nothing chosen never reaches the engine (it would extract the whole archive).
    if (request.fromCatalog && request.ids.isEmpty()) {
        varnix::ShowBox(varnix::Box::SelectEntriesToUnpack);
        EndBatchRunOnFailure(request);
        return;
    }
    // From here on the busy rule refuses other operations.
    if (!m_services.run->active())
        m_services.progress->SetMainProgress(0);
    qCDebug(lcArchive) << "进入解压";
    qCDebug(lcArchive) << "解压路径：" << request.outputFolder;
    for (int id : request.ids)
        qCDebug(lcArchive) << "解压的id：" << id;

    varnix::ArchiveRequest operation
        = varnix::ArchiveRequest::unpack(request.archivePath, request.outputFolder, request.password, request.ids);
    operation.freeSpaceCheckDelayMs = m_freeSpaceCheckDelayMs;
    qCDebug(lcArchive) << "开始启动进度条";
    const varnix::ArchiveCallbacks callbacks = m_services.progress->StartProgress(
        2, [this, request](const varnix::ArchiveOutcome& outcome) { OnDecompressEnd(request, outcome); });
    m_services.start(operation, this, callbacks);
}

void UnpackRoad::OnUpdateuiAfterDecompress(const UnpackRequest& request)
{
    qCDebug(lcArchive) << "准备更新界面";
    if (request.isbatwork == 0) {
        // The folder shown is the unpacked archive's; the listing leaves any catalog, so its archive goes too.
        const QString archive = request.archivePath;
        QMetaObject::invokeMethod(
            this,
            [this, archive]() {
                m_services.openArchive->setArchivePath(archive);
                m_services.showArchiveFolder();
            },
            Qt::QueuedConnection);
    }
}

void UnpackRoad::OnDecompressEnd(const UnpackRequest& request, const varnix::ArchiveOutcome& outcome)
{
    if (!outcome.succeeded()) {
        // The worker's box says what went wrong (wrong password, damage, a missing volume, a full disk); nothing is
        // recorded or deleted.
        qCDebug(lcArchive) << "解压失败" << outcome.error << outcome.sentence();
        EndBatchRunOnFailure(request);
        return;
    }
    qCDebug(lcArchive) << "解压完成";
    if (request.origin == UnpackOrigin::Dialog) {
        OnUpdateuiAfterDecompress(request);
    } else {
        // The preview opens what was extracted; a drag-out leaves the view as it is.
        emit openDoubleClickFileInVnx(request);
        Report(request, true);
    }
    // An unpack stopped for lack of room that still finished is recorded, but deletes nothing. The deletion is
    // started before the record, so a command-line run waits for both.
    if (request.deletesArchiveAfterSuccess() && !outcome.lowSpaceStop) {
        UnpackRequest done = request;
        // What was extracted must be the archive whose rule was read; otherwise the mark matches nothing.
        if (outcome.fileId != request.fileMark)
            done.fileMark.clear();
        emit DecompressDeleteVnxFile(done);
    }
    m_services.recordUnpack(outcome.fileName, outcome.fileId, request.outputFolder);
}

void UnpackRoad::DeleteSiblingVolumes(const UnpackRequest& request)
{
    auto* deletion = new SiblingDeletion(request.archivePath, request.fileMark, request.password, this);
    const bool batch = request.isbatwork != 0;
    CommandLineRun* run = m_services.run;
    if (batch)
        run->Hold();
    // A command-line run ends after the later of this deletion and the record's answer. Deletions run one after
    // the other: one never removes a volume that another is still reading.
    connect(deletion, &SiblingDeletion::finished, this, [this, run, batch]() {
        m_siblingDeletions.removeFirst();
        if (!m_siblingDeletions.isEmpty())
            m_siblingDeletions.first()->start();
        if (batch)
            run->Release();
    });
    m_siblingDeletions.append(deletion);
    if (m_siblingDeletions.size() == 1)
        deletion->start();
}

void UnpackRoad::EndBatchRunOnFailure(const UnpackRequest& request)
{
    emit UnpackFailed(request);
    Report(request, false);
    if (request.isbatwork != 0)
        m_services.run->EndAfterBoxes();
}

void UnpackRoad::Report(const UnpackRequest& request, bool extracted)
{
    if (request.extraction == 0)
        return;
    const Waiting waiting = m_waiting.take(request.extraction);
    if (waiting.context && waiting.done)
        waiting.done(ExtractionResult {extracted, request.outputFolder});
}
