// The main window's side of the packing dialog and its advanced settings: opening and resetting them, the proposed
// archive name, the checks of OK before a pack starts, cancel and close; and the wiring of the pack road.
#include "mainwindow/Widget.h"

#include "core/platform/MessageSink.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/PackRules.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "dialogs/TimeWindow.h"
#include "dialogs/UnpackTargets.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/TitleBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The place that centres `window` on `over`, the halves truncated toward zero.
QPoint CentredOn(const QWidget* over, const QWidget* window)
{
    // With `over` at x 100 and 800 wide, a window 301 wide lands at 100 + 499 / 2 = 349. One 1001
    // wide gives -201 / 2 = -100, so x is 0.
    return QPoint(over->x() + (over->width() - window->width()) / 2,
                  over->y() + (over->height() - window->height()) / 2);
}

} // namespace

void Widget::OnCompressButton()
{
    OpenCompressDialog();
}

void Widget::ClearCompressPasswordAgain()
{
    compressUi->getLineedit(7)->clear();
}

// Resets part of the dialog, then goes one of three ways: with no selection it offers the file
// chooser, with an unusable selection it stops, and otherwise it shows the dialog with a proposed
// name. The resets at the top happen on each of these ways.
void Widget::OpenCompressDialog()
{
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    m_allowedUsers->Reset();
    compressUi->getcombobox(1)->setCurrentIndex(0);
    compressUi->getCheckBox(Compressck1)->setChecked(false);
    ClearCompressPasswordAgain();

    if (selected.isEmpty()) {
        // OnCompressPathsChosen appends to this list, so paths left from an earlier choice would
        // otherwise be packed along with the new ones.
        if (!m_compressPaths.isEmpty())
            m_compressPaths.clear();
        if (!m_treeWidget->m_archiveMode)
            m_packChooser->show();
        HidePopups();
        return;
    }
    if (FileChooseBar->getLineEdit(0)->text().isEmpty()) {
        HidePopups();
        return;
    }
    // Only a lone ".." row is refused here. Selected together with other rows it passes, and
    // PackableSources leaves it out when the pack starts.
    if (selected.size() == 1 && selected.first()->text(0) == QLatin1String("..")
        && selected.first()->text(3) == TypeTexts::Folder) {
        varnix::ShowWarningBox(QStringLiteral("warning"), QStringLiteral("请选择有效的文件!"));
        HidePopups();
        return;
    }
    compressUi->move(CentredOn(this, compressUi));
    compressUi->getCheckBox(Compressck1)->setChecked(false);
    compressUi->getLineedit(0)->clear();
    for (int key = 0; key <= 2; ++key)
        m_advancedUi->getCheckBox(key)->setChecked(false);
    // The dates count only while check boxes 0 and 1 are on; today is just the value the user
    // starts from.
    m_advancedUi->getDateEdit(0)->setDate(QDate::currentDate());
    m_advancedUi->getDateEdit(1)->setDate(QDate::currentDate());
    compressUi->show();
    compressUi->getLineedit(0)->clear();
    compressUi->getListWidget(0)->clear();

    // The name follows the current row, or the first selected; never the ".." row, which is no source.
    const QStringList guarded = PackRules::ProtectedFolders();
    // The current row need not be selected: in a tree, a row can be deselected and stay current.
    // Hence the test against the selection before its name is used.
    QTreeWidgetItem* named = m_treeWidget->currentItem();
    if (!named || !selected.contains(named)
        || !PackRules::IsPackableSource(named->data(0, Qt::UserRole).toString(), guarded)) {
        // If the loop finds no packable row, the first selected one still supplies a name. The
        // dialog opens all the same, and the count of packable sources is judged at OK.
        named = selected.first();
        for (QTreeWidgetItem* row : selected) {
            if (PackRules::IsPackableSource(row->data(0, Qt::UserRole).toString(), guarded)) {
                named = row;
                break;
            }
        }
    }
    ProposeArchiveName(named->data(0, Qt::UserRole).toString());
    HidePopups();
}

// The chooser's answer to a pack asked for without a selection: the paths become the sources, the
// first one names the archive, and the dialog opens with its lists, password and choices reset. An
// empty answer leaves everything as it was.
void Widget::OnCompressPathsChosen(QVector<QString> paths)
{
    if (paths.isEmpty())
        return;
    for (const QString& path : paths)
        m_compressPaths.append(path);
    ProposeArchiveName(paths.first());
    compressUi->getListWidget(0)->clear();
    compressUi->getListWidget(Maclist)->clear();
    compressUi->getLineedit(0)->clear();
    m_advancedUi->getDateEdit(0)->setDate(QDate::currentDate());
    m_advancedUi->getDateEdit(1)->setDate(QDate::currentDate());
    for (int key : {0, 1, 3})
        m_advancedUi->getCheckBox(key)->setChecked(false);
    compressUi->getcombobox(1)->setCurrentIndex(0);
    compressUi->getCheckBox(Compressck1)->setChecked(false);
    compressUi->show();
}

void Widget::ProposeArchiveName(const QString& path)
{
    SetProposedArchiveName(PackRules::FreeArchiveName(PackRules::ArchiveNameFor(path)));
}

// The box and the remembered folder are set together, because OnCompressDialogOk completes a
// relative name with that folder. For "D:/work/a.x" the folder is "D:/work"; if the user then
// types just "b.x", it is taken there.
void Widget::SetProposedArchiveName(const QString& name)
{
    compressUi->getcombobox(CompressCombo)->setEditText(name);
    m_proposedArchiveFolder = QFileInfo(name).absolutePath();
}

void Widget::OnChooseFilesToCompress()
{
    m_browseChooser->show();
}

// This chooser affects the archive's name alone: m_compressPaths and the tree's selection stay as
// they are, unlike in OnCompressPathsChosen.
void Widget::OnSendCompressPaths(QVector<QString> paths)
{
    if (!paths.isEmpty())
        ProposeArchiveName(paths.first());
}

// Makes the same choice as StartCompressSelection, the tree's selection first and m_compressPaths
// otherwise. The two must stay in step, or OK would count other sources than the ones packed.
QVector<QString> Widget::SelectedSources() const
{
    const QList<QTreeWidgetItem*> selected = m_treeWidget->selectedItems();
    if (selected.isEmpty())
        return m_compressPaths;
    QVector<QString> paths;
    for (const QTreeWidgetItem* row : selected)
        paths.append(row->data(0, Qt::UserRole).toString());
    return paths;
}

// Collects the values of both dialogs and the window's state into OkInputs, lets
// PackRules::DecideOk judge them, and then only carries out the decision. A refusal leaves before
// anything is started, so the user can correct the entries and press OK again.
void Widget::OnCompressDialogOk()
{
    // A relative name is taken in the folder of the proposed name; the box shows, and the pack reads, the path.
    QComboBox* name = compressUi->getcombobox(CompressCombo);
    const QString archivePath = PackRules::ArchivePathFor(name->currentText(), m_proposedArchiveFolder);
    if (archivePath != name->currentText())
        name->setEditText(archivePath);

    PackRules::OkInputs inputs;
    inputs.password = compressUi->getLineedit(0)->text();
    inputs.repeat = compressUi->getLineedit(7)->text();
    inputs.startEnabled = m_advancedUi->getCheckBox(0)->isChecked();
    inputs.endEnabled = m_advancedUi->getCheckBox(1)->isChecked();
    inputs.start = TimeWindow::Instant(m_advancedUi->getDateEdit(0), m_advancedUi->getTimeEdit(0));
    inputs.end = TimeWindow::Instant(m_advancedUi->getDateEdit(1), m_advancedUi->getTimeEdit(1));
    // Both target checks use the completed path, not the text as typed, so they look at the very
    // place the pack will write to.
    inputs.targetExists = varnix::NameTaken(archivePath);
    inputs.missingTargetFolder = PackRules::MissingTargetFolder(archivePath);
    inputs.hasSelection = !m_treeWidget->selectedItems().isEmpty();
    inputs.isbatwork = isbatwork;
    inputs.statusBarIdle = StatusBarIdle();
    inputs.progressWindowIdle = ProgressWindowIdle();
    // Counts what is left after the ".." row and the protected folders are dropped: a selection of
    // ".." and two ordinary files gives 2, ".." alone gives 0.
    inputs.packableSources = PackRules::PackableSources(SelectedSources(), PackRules::ProtectedFolders()).size();

    const PackRules::OkDecision decision = PackRules::DecideOk(inputs);
    switch (decision.outcome) {
    case PackRules::OkOutcome::TargetExists:
    case PackRules::OkOutcome::TargetFolderMissing:
        // These refusals show their box before the dialog comes back.
        varnix::ShowWarningBox(decision.title, decision.text);
        compressUi->show();
        return;
    case PackRules::OkOutcome::PasswordMismatch:
    case PackRules::OkOutcome::PasswordLength:
    case PackRules::OkOutcome::EndBeforeStart:
    case PackRules::OkOutcome::NoPackableSource:
        // Here the dialog is shown first, so it is already on screen when the box comes up.
        compressUi->show();
        varnix::ShowWarningBox(decision.title, decision.text);
        return;
    // Neither a box nor the dialog is shown for this outcome; the click simply has no effect here.
    case PackRules::OkOutcome::Ignored:
        return;
    case PackRules::OkOutcome::StartSelection:
    case PackRules::OkOutcome::StartPaths:
        break;
    }
    if (decision.showStatusBar)
        m_bottomDate->getProgressBar(0)->show();
    // StartCompressSelection sets isbatwork itself and falls back to m_compressPaths when no row
    // is selected. StartCompressPaths marks the job as coming from the chooser, so that list is
    // emptied when the pack ends; the job keeps its own copy of the sources.
    if (decision.outcome == PackRules::OkOutcome::StartSelection)
        StartCompressSelection();
    else
        StartCompressPaths(m_compressPaths);
}

// Gives up the dialog without starting anything. The password and the archive name are emptied, so
// they do not show up again at the next opening.
void Widget::OnCompressCancel()
{
    compressUi->getLineedit(0)->clear();
    compressUi->getcombobox(CompressCombo)->clear();
    compressUi->hide();
    // The value 1 marks a command-line run, whose program has nothing left to do once the dialog
    // is cancelled.
    if (isbatwork == 1)
        KillSelf();
}

void Widget::OnCloseCompressUi()
{
    // The picker and the advanced settings are windows that serve this dialog, so they are closed
    // with it and do not stay open alone.
    if (m_selectUsers->isVisible())
        m_selectUsers->close();
    if (m_advancedUi->isVisible())
        m_advancedUi->close();
    // Closing the dialog of a command-line pack gives up the run, as its cancel button does.
    if (isbatwork == 1)
        KillSelf();
}

void Widget::OnAdvancedButton()
{
    if (LoginButtonLoggedOut()) {
        AskForLogin(QStringLiteral("请先登录账号！"));
        return;
    }
    m_advancedUi->move(CentredOn(this, m_advancedUi));
    m_advancedUi->show();
}

// Goes by the text on the button and not by m_isLogin. PackUserName takes the user's name from the
// same text, so the name put into an archive agrees with this answer.
bool Widget::LoginButtonLoggedOut() const
{
    return LoginButtonSaysLoggedOut(m_titleBar->getPushButton(0)->text());
}

// Callers return right after this, so the action that needed the login is not resumed; the user
// has to start it again.
void Widget::AskForLogin(const QString& warning)
{
    varnix::ShowWarningBox(QStringLiteral("warning"), warning);
    ShowLoginPanel();
}

// Wires the pack dialogs to the handlers. The dialogs, the choosers, the tool bar and the
// suggestion panel must exist already, as they are used without a null test. It is meant to run
// once: a second call would connect each button again, and one click would then run its handler
// twice.
void Widget::ConnectPackRoad()
{
    AllowedUsers::Widgets lists;
    lists.picker = m_selectUsers;
    lists.suggestionPanel = m_userSuggestList;
    lists.suggestions = m_userSuggestList->getListWidget(0);
    lists.users = compressUi->getListWidget(0);
    lists.devices = compressUi->getListWidget(Maclist);
    lists.tabs = compressUi->getTabWidget(0);
    m_allowedUsers = new AllowedUsers(lists, this);
    // The two callbacks let AllowedUsers start a search and show the suggestions without knowing
    // this class. The search runs through GetUserList, whose reply comes back to
    // FillUserSuggestions.
    m_allowedUsers->search = [this](const QString& text) { GetUserList(text); };
    m_allowedUsers->slideIn = [this](const QPoint& place) { m_userSuggestList->SlideIn(place); };

    QToolButton* packButton = m_actionBar->getToolButton(0);
    connect(packButton, &QToolButton::clicked, packButton, [this]() { OnCompressButton(); });

    // OK: the dialog's own check runs first and reports through StartCompress; only a passed check goes on here.
    connect(compressUi, &CompressUI::StartCompress, compressUi, [this]() { m_compressOkAccepted = true; });
    const auto button = [this](int key) { return compressUi->getPushButton(key); };
    // The flag has to be set before this slot runs. Qt calls directly connected slots in the order
    // they were connected, so the dialog's own handler of this button must have been connected
    // earlier.
    connect(button(1), &QPushButton::clicked, button(1), [this]() {
        if (!m_compressOkAccepted)
            return;
        // Taken down before the work starts, so one passed check is good for one click and the
        // next click needs its own.
        m_compressOkAccepted = false;
        OnCompressDialogOk();
    });
    connect(button(2), &QPushButton::clicked, button(2), [this]() { OnCompressCancel(); });
    connect(button(3), &QPushButton::clicked, button(3), [this]() { OnChooseFilesToCompress(); });
    connect(button(4), &QPushButton::clicked, button(4), [this]() { OnCompressUsersButton(); });
    // Button 5 has two handlers, and a click runs them in the order connected: OnCompressUsersTab
    // first, then OnRemoveCompressUser. Swapping the lines would swap the calls.
    connect(button(5), &QPushButton::clicked, button(5), [this]() { OnCompressUsersTab(); });
    connect(button(5), &QPushButton::clicked, button(5), [this]() { OnRemoveCompressUser(); });
    connect(button(6), &QPushButton::clicked, button(6), [this]() { OnAddMacRow(); });
    connect(button(7), &QPushButton::clicked, button(7), [this]() { OnClearDevicesButton(); });
    connect(button(8), &QPushButton::clicked, button(8), [this]() { OnAdvancedButton(); });
    connect(compressUi, &CompressUI::CloseCompressUi, compressUi, [this]() { OnCloseCompressUi(); });
    // The two choosers differ in effect: this one supplies the sources and opens the dialog, the
    // next one only proposes an archive name.
    connect(m_packChooser, &SelectDialog::sendSelectedPaths, m_packChooser,
            [this](QVector<QString> paths) { OnCompressPathsChosen(paths); });
    connect(m_browseChooser, &SelectDialog::sendCompressPaths, m_browseChooser,
            [this](QVector<QString> paths) { OnSendCompressPaths(paths); });

    QPushButton* search = m_selectUsers->getPushButton(0);
    connect(search, &QPushButton::clicked, search, [this]() { OnSelectUsersSearch(); });
    connect(m_selectUsers, &SelectUsers::sendcloseuserselect, m_selectUsers, [this]() { OnSelectUsersClosed(); });
    connect(m_selectUsers, &SelectUsers::ClickedTheUi, m_selectUsers, [this]() { OnSelectUsersClicked(); });
    QTreeWidget* userTree = m_selectUsers->getTreeWidget(0);
    connect(userTree, &QTreeWidget::itemDoubleClicked, userTree,
            [this](QTreeWidgetItem* item, int) { OnSelectUserDoubleClicked(item); });
    QLineEdit* searchEdit = m_selectUsers->getLineEdit(0);
    // textChanged also fires when the program sets or clears the text, not just when the user
    // types, so the handler has to cope with both.
    connect(searchEdit, &QLineEdit::textChanged, searchEdit,
            [this](const QString& text) { OnSelectUsersTextChanged(text); });
    QListWidget* suggestions = m_userSuggestList->getListWidget(0);
    connect(suggestions, &QListWidget::itemDoubleClicked, suggestions,
            [this](QListWidgetItem* row) { OnUserSuggestionDoubleClicked(row); });

    // OnCompressEnd emits this signal when a pack has succeeded without a low-space stop.
    // OnGotoVnxPath only queues the next step, so OnCompressEnd first goes on to send the record,
    // and the deletion of the sources begins on a later turn of the event loop.
    connect(this, &Widget::GotoVnxPath, this, [this](const QString& path) { OnGotoVnxPath(path); });
}
