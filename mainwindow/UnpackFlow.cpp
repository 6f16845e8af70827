// The unpack flow: an archive's rule and file mark are read, the service decides where a rule demands it, the
// archive (or the chosen entries) is extracted into the target folder, the unpack is recorded, and the archive with
// its sibling volumes is deleted when the person asked for it. Each unpack carries its own request from the rule read
// to the deletion, so a late answer never acts on another archive.
#include "Widget.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/MessageSink.h"
#include "dialogs/DeCompressUI.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CommandLineRun.h"
#include "flows/ServiceRecords.h"
#include "mainwindow/SiblingVolumes.h"
#include "widgets/BottomDate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>

namespace {

// The entry ids of catalog rows; a row without an id adds none.
QVector<int> EntryIds(const QList<QTreeWidgetItem*>& rows)
{
    QVector<int> ids;
    for (const QTreeWidgetItem* row : rows) {
        const QVariant id = row->data(0, Qt::UserRole);
        if (id.isValid() && !id.toString().isEmpty())
            ids.append(id.toInt());
    }
    return ids;
}

} // namespace

QVector<int> Widget::SelectedEntryIds() const
{
    return EntryIds(m_treeWidget->selectedItems());
}

void Widget::StartGetRule()
{
    qDebug() << "进入权限";
    UnpackRequest request;
    request.password = DeCompressUi->getLineedit(DeCompressLineEdit)->text();
    if (request.password.isEmpty())
        request.password = varnix::DeploymentSettings::current().defaultArchivePassword;
    request.fromCatalog = m_treeWidget->m_archiveMode;
    request.isbatwork = m_commandLineRun->active() ? 1 : 0;

    // The preview and the drag-out mark their request before they come here; the mark goes with this unpack alone.
    if (m_dragOutPending)
        request.origin = UnpackOrigin::DragOut;
    else if (m_previewPending)
        request.origin = UnpackOrigin::Preview;
    m_previewPending = false;
    m_dragOutPending = false;

    // The archive chosen in the file chooser is unpacked whole, whatever the tree shows or selects meanwhile.
    const bool chosen = request.origin == UnpackOrigin::Dialog && !m_chosenArchive.isEmpty();
    if (chosen) {
        request.fromCatalog = false;
        // A catalog on show keeps its own archive for its edits; a folder listing remembers the unpacked one.
        if (!m_treeWidget->m_archiveMode)
            m_vnxPath = m_chosenArchive;
    } else if (!m_commandLineRun->active()) {
        // A command-line run unpacks its own archive; the hidden tree has no say.
        const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
        if (selected.size() > 1) {
            varnix::ShowWarningBox(QStringLiteral("warning"), QStringLiteral("请选择一个vnx文件"));
            // In a catalog the selection only chooses entries of the open archive.
            if (!request.fromCatalog)
                return;
        } else if (selected.size() == 1 && !request.fromCatalog) {
            m_vnxPath = selected.first()->data(0, Qt::UserRole).toString();
        }
    }
    request.archivePath = chosen ? m_chosenArchive : m_vnxPath;
    if (chosen)
        m_chosenArchive.clear();
    request.outputFolder = DeCompressUi->getcombobox(DeCompressCombo)->currentText();
    request.deleteArchive = DeCompressUi->getCheckBox(0)->isChecked();

    if (!request.fromCatalog)
        request.ids = {0};
    else if (request.origin == UnpackOrigin::DragOut)
        request.ids = SelectedEntryIds();
    else
        request.ids = m_decompressIds;

    auto* worker = new varnix::GetRule;
    QThread* thread = varnix::PrepareWorkerThread(worker, &varnix::GetRule::EndGetRule, [request](varnix::GetRule* w) {
        w->Run(request.archivePath, request.outputFolder, request.password);
    });
    // Both come on the rule read's thread; what they lead to runs on the GUI thread, in the order they came.
    connect(
        worker, &varnix::GetRule::SendRuleAndFileId, worker,
        [this, request](int rule, const QString& mark) {
            QMetaObject::invokeMethod(
                this, [this, request, rule, mark]() { OnRuleAndFileId(request, rule, mark); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(
        worker, &varnix::GetRule::FailedGetRule, worker,
        [this, request]() {
            // The worker has posted its box; a command-line run ends once it is read.
            QMetaObject::invokeMethod(
                this, [this, request]() { EndBatchRunOnFailure(request); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    thread->start();
}

void Widget::OnRuleAndFileId(UnpackRequest request, int rule, const QString& mark)
{
    qDebug() << "rule:" << rule;
    request.rule = rule;
    request.fileMark = mark;
    switch (DecideAfterRule(rule, m_networkOnline.load())) {
    case RuleStep::Unpack:
        request.extractStatus = 200;
        StartDecompressWhenIdle(request);
        return;
    case RuleStep::AskService:
        emit HavaGetFileRuleAndFileId(request);
        return;
    case RuleStep::NeedsService:
        varnix::ShowWarningBox(QStringLiteral("Warning"), OfflineRuleText());
        EndBatchRunOnFailure(request);
        return;
    }
}

void Widget::AskDecompressPermission(const UnpackRequest& request)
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
    if (!m_records->JudgmentDecrypt(request.fileMark, GetMacAddress(), hooks)) {
        // The network went down between the rule read and the question.
        varnix::ShowWarningBox(QStringLiteral("Warning"), OfflineRuleText());
        EndBatchRunOnFailure(request);
    }
}

void Widget::OnCanDecompressReply(UnpackRequest request, int code, const QJsonObject& reply)
{
    qDebug() << "judgmentDecrypt code:" << code;
    const PermissionDecision decision = DecidePermission(code, reply);
    switch (decision.answer) {
    case PermissionAnswer::Allowed:
        qDebug() << "可以解压";
        qDebug() << "permission:" << reply.value(QStringLiteral("data")).toString();
        request.extractStatus = 200;
        StartDecompressWhenIdle(request);
        return;
    case PermissionAnswer::LoginExpired:
        // The stored token goes and the login flag with it; the token in memory stays, as a request that meets an
        // expired login leaves it. The reply's own box and the logged-out display come from the request itself.
        ForgetExpiredLogin();
        EndBatchRunOnFailure(request);
        return;
    case PermissionAnswer::Refused:
        qDebug() << "不能解压";
        request.extractStatus = 100;
        break;
    case PermissionAnswer::ViewOnly:
        break;
    }
    varnix::ShowWarningBox(QStringLiteral("Warning"), decision.boxText);
    EndBatchRunOnFailure(request);
}

void Widget::StartDecompressWhenIdle(const UnpackRequest& request)
{
    // Busy: the decision is dropped; the person asks again later.
    if (!ArchiveIdle()) {
        qDebug() << "unpack dropped, another archive operation runs:" << request.archivePath;
        EndBatchRunOnFailure(request);
        return;
    }
    if (request.isbatwork == 0)
        m_bottomDate->getProgressBar(0)->show();
    StartDecompress(request);
}

void Widget::StartDecompress(const UnpackRequest& request)
{
    // A catalog unpack with nothing chosen never reaches the engine (it would extract the whole archive).
    if (request.fromCatalog && request.ids.isEmpty()) {
        varnix::ShowWarningBox(QStringLiteral("Warning"), QStringLiteral("请选择解压文件！"));
        EndBatchRunOnFailure(request);
        return;
    }
    if (!LoginButtonLoggedOut() && request.extractStatus != 200) {
        varnix::ShowWarningBox(QStringLiteral("Warning"), QStringLiteral("您暂时没有解压此文件的权限！"));
        EndBatchRunOnFailure(request);
        return;
    }
    // From here on the busy rule refuses other operations.
    if (!m_commandLineRun->active())
        SetMainProgress(0);
    qDebug() << "进入解压";
    qDebug() << "解压路径：" << request.outputFolder;
    for (int id : request.ids)
        qDebug() << "解压的id：" << id;

    varnix::ArchiveRequest operation
        = varnix::ArchiveRequest::unpack(request.archivePath, request.outputFolder, request.password, request.ids);
    operation.freeSpaceCheckDelayMs = m_freeSpaceCheckDelayMs;
    qDebug() << "开始启动进度条";
    const varnix::ArchiveCallbacks callbacks = StartProgress(
        2, [this, request](const varnix::ArchiveOutcome& outcome) { OnDecompressEnd(request, outcome); });
    varnix::StartArchiveOperation(operation, this, callbacks);
}

void Widget::OnUpdateuiAfterDecompress(const UnpackRequest& request)
{
    if (request.origin != UnpackOrigin::Dialog) {
        // The preview opens what was extracted; a drag-out leaves the view as it is.
        m_previewPending = false;
        emit openDoubleClickFileInVnx(request);
        return;
    }
    qDebug() << "准备更新界面";
    if (request.isbatwork == 0) {
        // The folder shown is the unpacked archive's; the listing leaves any catalog, so its archive goes too.
        const QString archive = request.archivePath;
        QMetaObject::invokeMethod(
            this,
            [this, archive]() {
                m_vnxPath = archive;
                ShowArchiveFolder();
            },
            Qt::QueuedConnection);
    }
}

void Widget::OnDecompressEnd(const UnpackRequest& request, const varnix::ArchiveOutcome& outcome)
{
    if (!outcome.succeeded()) {
        // The worker's box says what went wrong (wrong password, damage, a missing volume, a full disk); nothing is
        // recorded or deleted.
        qDebug() << "解压失败" << outcome.error << outcome.sentence();
        EndBatchRunOnFailure(request);
        return;
    }
    qDebug() << "解压完成";
    OnUpdateuiAfterDecompress(request);
    // An unpack stopped for lack of room that still finished is recorded, but deletes nothing. The deletion is
    // started before the record, so a command-line run waits for both.
    if (request.deletesArchiveAfterSuccess() && !outcome.lowSpaceStop) {
        UnpackRequest done = request;
        // What was extracted must be the archive whose rule was read; otherwise the mark matches nothing.
        if (outcome.fileId != request.fileMark)
            done.fileMark.clear();
        emit DecompressDeleteVnxFile(done);
    }
    m_records->AddUnpackRecord(outcome.fileName, outcome.fileId, request.outputFolder);
}

void Widget::DeleteSiblingVolumes(const UnpackRequest& request)
{
    auto* deletion = new SiblingDeletion(request.archivePath, request.fileMark, request.password, this);
    const bool batch = request.isbatwork != 0;
    if (batch)
        m_commandLineRun->Hold();
    // A command-line run ends after the later of this deletion and the record's answer. Deletions run one after
    // the other: one never removes a volume that another is still reading.
    connect(deletion, &SiblingDeletion::finished, this, [this, batch]() {
        m_siblingDeletions.removeFirst();
        if (!m_siblingDeletions.isEmpty())
            m_siblingDeletions.first()->start();
        if (batch)
            m_commandLineRun->Release();
    });
    m_siblingDeletions.append(deletion);
    if (m_siblingDeletions.size() == 1)
        deletion->start();
}

void Widget::EndBatchRunOnFailure(const UnpackRequest& request)
{
    DropFailedPreview(request);
    if (request.isbatwork != 0)
        m_commandLineRun->EndAfterBoxes();
}

void Widget::ConnectUnpackFlow()
{
    // Both are emitted on the GUI thread; their handlers run at once.
    connect(this, &Widget::HavaGetFileRuleAndFileId, this,
            [this](const UnpackRequest& request) { AskDecompressPermission(request); });
    connect(this, &Widget::DecompressDeleteVnxFile, this,
            [this](const UnpackRequest& request) { DeleteSiblingVolumes(request); });
}
