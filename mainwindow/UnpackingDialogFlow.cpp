// The unpacking dialog's flow in the main window: the three ways it opens with a proposed target folder, its OK with
// the checks in their order, and its cancel.
#include "mainwindow/Widget.h"

#include "core/engine/ArchiveOperation.h"
#include "core/platform/MessageSink.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/UnpackTargets.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {

void ClearTarget(QComboBox* target)
{
    target->clear();
    target->clearEditText();
}

} // namespace

void Widget::OnDecompressButton()
{
    PrepareDecompressDialog();
}

// Takes one of three routes: no selection leads to the file chooser, an open catalog to its
// selected entries, and a folder listing to the current row as the archive.
void Widget::PrepareDecompressDialog()
{
    // StartGetRule prefers a chosen archive to the tree, so one left from an earlier opening would
    // be unpacked instead of the row selected now.
    m_chosenArchive.clear();
    DeCompressUi->getLineedit(DeCompressLineEdit)->clear();
    DeCompressUi->getCheckBox(0)->setChecked(false);
    QComboBox* target = DeCompressUi->getcombobox(DeCompressCombo);
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();

    if (selected.isEmpty()) {
        // Nothing chosen in the tree: the archive is chosen in the file chooser.
        m_unpackChooser->drivesList()->SetWidth(m_unpackChooser->pathEdit()->width());
        // On this route the dialog itself opens later, in OnDecompressPathsChosen, once the
        // chooser has delivered a path.
        m_unpackChooser->show();
    } else if (m_treeWidget->m_archiveMode) {
        // Entries of the open archive: the ids are taken now, the rows may be gone when the unpack starts.
        m_decompressIds = SelectedEntryIds();
        ClearTarget(target);
        DeCompressUi->show();
        const QString pathBar = FileChooseBar->getLineEdit(FileSelectBar::EditFileSelect)->text();
        qDebug() << "FileChooseBar->getLineEdit(EditFileSelect)->text():" << pathBar;
        const QString proposal
            = UnpackTargets::CatalogProposal(UnpackTargets::ExistingAncestorDir(pathBar), selected.first()->text(0));
        target->setCurrentText(proposal);
        qDebug() << "DeCompressUi->getcombobox(DeCompressCombo)->currentText():" << target->currentText();
    } else {
        // m_decompressIds is left alone here, because StartGetRule uses {0} for an unpack outside
        // a catalog. Only the current row is checked; with several rows selected, StartGetRule
        // warns after OK and starts nothing.
        QTreeWidgetItem* current = m_treeWidget->currentItem();
        const QString path = current ? current->data(0, Qt::UserRole).toString() : QString();
        const QString name = current ? current->text(0) : QString();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // "data.vnx" has its last dot at 4 and gives "vnx"; "data.vnx.bak" gives "bak" and is
        // refused. A name without a dot is compared whole, and the comparison is case-sensitive.
        const QString suffix = dot < 0 ? name : name.mid(dot + 1);
        if (!current || suffix != QLatin1String("vnx") || QFileInfo(path).isDir()) {
            varnix::ShowWarningBox(QStringLiteral("Warning"), QStringLiteral("请选择vnx文件!"));
        } else {
            // Centres the dialog on the main window: with x 100, width 1000 and a dialog 400 wide,
            // it lands at 100 + 600 / 2 = 400.
            DeCompressUi->move(x() + (width() - DeCompressUi->width()) / 2,
                               y() + (height() - DeCompressUi->height()) / 2);
            DeCompressUi->setWindowModality(Qt::ApplicationModal);
            DeCompressUi->show();
            ClearTarget(target);
            const QString withoutSuffix = UnpackTargets::WithoutSuffix(path);
            if (!withoutSuffix.isNull())
                target->setCurrentText(withoutSuffix);
            // Works on the text now in the box, so the proposal has to be set before this line.
            target->setCurrentText(varnix::AppendUntilFree(target->currentText()));
        }
    }

    // Reached from all three routes, the refusal included, so neither popup stays open over what
    // was just shown.
    if (m_settingSelect->isVisible())
        m_settingSelect->hide();
    if (m_quickLocationList->isVisible())
        m_quickLocationList->hide();
}

void Widget::OnDecompressPathsChosen(QVector<QString> paths)
{
    // An empty choice leaves the dialog, the ids and any earlier chosen archive as they were.
    if (paths.isEmpty())
        return;
    // The chosen archive is unpacked whole, whatever the tree shows. It is not m_vnxPath yet: while a catalog is
    // shown, that names the catalog's archive, which its edits work on until the unpack leaves the catalog.
    m_chosenArchive = paths.first();
    m_decompressIds = {0};
    QComboBox* target = DeCompressUi->getcombobox(DeCompressCombo);
    const QString withoutSuffix = UnpackTargets::WithoutSuffix(paths.first());
    if (!withoutSuffix.isNull())
        target->setCurrentText(withoutSuffix);
    target->setCurrentText(varnix::AppendUntilFree(target->currentText()));
    DeCompressUi->getLineedit(DeCompressLineEdit)->clear();
    DeCompressUi->getCheckBox(0)->setChecked(false);
    DeCompressUi->show();
    m_unpackChooser->hide();
}

void Widget::OnTreeDecompressRequest()
{
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    if (selected.isEmpty())
        return;
    m_chosenArchive.clear();
    // Rows without an id add nothing. If that leaves the list empty in a catalog, StartDecompress
    // stops the unpack with a box before the engine is asked.
    m_decompressIds = SelectedEntryIds();
    DeCompressUi->getcombobox(DeCompressCombo)
        ->setCurrentText(UnpackTargets::TreeRequestProposal(selected.first()->text(0)));
    DeCompressUi->show();
}

// Gathers the dialog's fields and the busy state, lets DecideOk judge them, and acts on the
// answer: a text means a box and no start, no text and no start means a silent return, and
// otherwise the rule read begins.
void Widget::OnDecompressOk()
{
    UnpackTargets::OkInputs inputs;
    inputs.password = DeCompressUi->getLineedit(DeCompressLineEdit)->text();
    inputs.target = DeCompressUi->getcombobox(DeCompressCombo)->currentText();
    inputs.targetIsFolder = !inputs.target.isEmpty() && QFileInfo(inputs.target).isDir();
    inputs.isbatwork = m_commandLineRun->active() ? 1 : 0;
    // Idle needs the bar at exactly 100, no archive operation running and no source deletion
    // pending, so a bar at 99 still counts as busy.
    inputs.statusBarIdle = StatusBarIdle();
    inputs.progressWindowIdle = m_progress->ProgressWindowIdle();
    inputs.operationRunning = varnix::ArchiveOperationRunning();
    const UnpackTargets::OkDecision decision = UnpackTargets::DecideOk(inputs);
    if (!decision.text.isEmpty()) {
        varnix::ShowWarningBox(decision.title, decision.text);
        // Only the delete box is reset; the password and target stay as typed, so the person can
        // press OK again.
        if (decision.uncheckDelete) {
            DeCompressUi->getCheckBox(0)->setChecked(false);
            DeCompressUi->show();
        }
        return;
    }
    if (!decision.starts())
        return;
    if (decision.showStatusBar)
        m_bottomDate->getProgressBar(0)->show();
    // StartGetRule copies the password, target folder and delete choice into its own request
    // before it returns, and the rule read goes on in a worker thread. Later changes to the dialog
    // therefore do not reach this unpack. The dialog is hidden even when StartGetRule gives up
    // early.
    StartGetRule();
    DeCompressUi->hide();
}

void Widget::OnDecompressCancel()
{
    // The password is wiped on cancel so that it does not show when the dialog is next opened.
    DeCompressUi->getLineedit(DeCompressLineEdit)->clear();
    QComboBox* target = DeCompressUi->getcombobox(DeCompressCombo);
    ClearTarget(target);
    DeCompressUi->hide();
    // Without this, the next unpack started from the dialog could still take the cancelled
    // archive.
    m_chosenArchive.clear();
    // The box is refilled with the files of the home folder; the first becomes its text.
    target->addItems(UnpackTargets::RefillEntries(QDir::homePath()));
    // The home folder may yield no entries, in which case the box stays empty.
    if (target->count() > 0)
        target->setCurrentIndex(0);
    // For a command-line run, cancelling the dialog ends the whole program, not just this unpack.
    if (m_commandLineRun->active())
        KillSelf();
}

// Must run once per window: these lambda connections are not checked for duplicates, so a second
// call would make each click act twice.
void Widget::ConnectUnpackRoad()
{
    QToolButton* unpack = m_actionBar->getToolButton(1);
    // The sender is also the context object, so each connection goes when its own widget does.
    connect(unpack, &QToolButton::clicked, unpack, [this]() { OnDecompressButton(); });
    connect(m_unpackChooser, &SelectDialog::sendDecompressPaths, m_unpackChooser,
            [this](QVector<QString> paths) { OnDecompressPathsChosen(paths); });
    connect(m_treeWidget, &TreeWidgetUI::SendDeCompressFile, m_treeWidget, [this]() { OnTreeDecompressRequest(); });
    QPushButton* ok = DeCompressUi->getPushButton(1);
    connect(ok, &QPushButton::clicked, ok, [this]() { OnDecompressOk(); });
    QPushButton* cancel = DeCompressUi->getPushButton(2);
    connect(cancel, &QPushButton::clicked, cancel, [this]() { OnDecompressCancel(); });
    // Links the later steps. Without it, the signals that ask the service for permission and that
    // start the archive's deletion would have no handler from here, and such an unpack would stop
    // silently after the rule read.
    ConnectUnpackFlow();
}
