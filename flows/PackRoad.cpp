// The pack road: the packing dialog and its advanced settings, the allowed users and devices with their look-ups at
// the service, and the pack from the dialogs' values to its end: the record, the deletion of the sources and the
// refresh.
#include "flows/PackRoad.h"

#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/PackRules.h"
#include "dialogs/SelectUsers.h"
#include "dialogs/TimeWindow.h"
#include "dialogs/UnpackTargets.h"
#include "fileviews/DropDownList.h"
#include "fileviews/OpenArchiveState.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"

#include <QAbstractButton>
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
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>

#include <utility>

// Only stores what it is given. Wire creates m_allowedUsers and makes the connections, so it has
// to run before any handler that uses the allowed lists.
PackRoad::PackRoad(const Windows& windows, Services services, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_services(std::move(services))
{
}

// Gives back one hold for each deletion counted in OnCompressEnd. The late result of such a
// deletion finds its QPointer null and does not reach OnSourcesDeleted, so no hold is released
// twice.
PackRoad::~PackRoad()
{
    // A deletion still running reports to nobody now; the holds it took on the program's end go with the road.
    for (; m_sourceDeletionsPending > 0; --m_sourceDeletionsPending)
        m_services.releaseProgramEnd();
}

// Call once: each call would create another AllowedUsers, add another busy check and connect every
// button again.
void PackRoad::Wire()
{
    AllowedUsers::Widgets lists;
    lists.picker = m_windows.picker;
    lists.suggestionPanel = m_windows.suggestionList;
    lists.suggestions = m_windows.suggestionList->getListWidget(DropDownList::List);
    lists.users = m_windows.dialog->getListWidget(CompressUI::UsersList);
    lists.devices = m_windows.dialog->getListWidget(Maclist);
    lists.tabs = m_windows.dialog->getTabWidget(CompressUI::PageTabs);
    m_allowedUsers = new AllowedUsers(lists, this);
    // The helper does no requests itself: a search it wants comes back here as GetUserList, whose
    // reply goes to the helper again through FillUserSuggestions.
    m_allowedUsers->search = [this](const QString& text) { GetUserList(text); };
    DropDownList* suggestionList = m_windows.suggestionList;
    m_allowedUsers->slideIn = [suggestionList](const QPoint& place) { suggestionList->SlideIn(place); };
    // Nothing else starts while a pack's sources are being deleted.
    m_services.progress->addBusyCheck([this]() { return SourceDeletionPending(); });
    ConnectWindows();
}

void PackRoad::ConnectWindows()
{
    QAbstractButton* packButton = m_windows.packButton;
    connect(packButton, &QAbstractButton::clicked, this, [this]() { OnCompressButton(); });

    CompressUI* dialog = m_windows.dialog;
    // OK: the dialog's own check runs first and reports through StartCompress; only a passed check goes on here.
    connect(dialog, &CompressUI::StartCompress, this, [this]() { m_compressOkAccepted = true; });
    const auto button = [dialog](CompressUI::PushButtonKey key) { return dialog->getPushButton(key); };
    // One accepted check allows one run. The flag is cleared before OnCompressDialogOk, so a later
    // press whose check fails finds it false and stops here.
    connect(button(CompressUI::OkButton), &QPushButton::clicked, this, [this]() {
        if (!m_compressOkAccepted)
            return;
        m_compressOkAccepted = false;
        OnCompressDialogOk();
    });
    connect(button(CompressUI::CancelButton), &QPushButton::clicked, this, &PackRoad::OnCompressCancel);
    connect(button(CompressUI::BrowseButton), &QPushButton::clicked, this, &PackRoad::OnChooseFilesToCompress);
    connect(button(CompressUI::AddUserButton), &QPushButton::clicked, this, &PackRoad::OnCompressUsersButton);
    // The remove button has two handlers, and Qt calls them in the order they were connected:
    // OnCompressUsersTab first, then OnRemoveCompressUser. Swapping these lines swaps the steps.
    connect(button(CompressUI::RemoveUserButton), &QPushButton::clicked, this, &PackRoad::OnCompressUsersTab);
    connect(button(CompressUI::RemoveUserButton), &QPushButton::clicked, this, &PackRoad::OnRemoveCompressUser);
    connect(button(CompressUI::AddDeviceButton), &QPushButton::clicked, this, &PackRoad::OnAddMacRow);
    connect(button(CompressUI::ClearDevicesButton), &QPushButton::clicked, this, &PackRoad::OnClearDevicesButton);
    connect(button(CompressUI::AdvancedButton), &QPushButton::clicked, this, &PackRoad::OnAdvancedButton);
    connect(dialog, &CompressUI::CloseCompressUi, this, &PackRoad::OnCloseCompressUi);
    // The two choosers differ in effect: paths from packChooser become sources and open the
    // dialog, while paths from browseChooser only change the proposed archive name.
    connect(m_windows.packChooser, &SelectDialog::sendSelectedPaths, this, &PackRoad::OnCompressPathsChosen);
    connect(m_windows.browseChooser, &SelectDialog::sendCompressPaths, this, &PackRoad::OnSendCompressPaths);

    SelectUsers* picker = m_windows.picker;
    connect(picker->getPushButton(SelectUsers::SearchButton), &QPushButton::clicked, this,
            &PackRoad::OnSelectUsersSearch);
    connect(picker, &SelectUsers::sendcloseuserselect, this, &PackRoad::OnSelectUsersClosed);
    connect(picker, &SelectUsers::ClickedTheUi, this, &PackRoad::OnSelectUsersClicked);
    connect(picker->getTreeWidget(SelectUsers::UserTree), &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnSelectUserDoubleClicked(item); });
    connect(picker->getLineEdit(SelectUsers::SearchEdit), &QLineEdit::textChanged, this,
            &PackRoad::OnSelectUsersTextChanged);
    connect(m_windows.suggestionList->getListWidget(DropDownList::List), &QListWidget::itemDoubleClicked, this,
            &PackRoad::OnUserSuggestionDoubleClicked);

    // The road listens to its own signal: OnCompressEnd emits it, and this connection leads on to
    // the deletion of the sources and the showing of the folder.
    connect(this, &PackRoad::GotoVnxPath, this, [this](const QString& path) { OnGotoVnxPath(path); });
}

void PackRoad::CentreOnMainWindow(QWidget* window) const
{
    // The halves are truncated toward zero.
    const QWidget* over = m_windows.mainWindow;
    // Example: a main window at x 100, 300 wide, and a window 401 wide give -101 / 2 = -50, so the
    // window goes to x 50 and sticks out on both sides.
    window->move(over->x() + (over->width() - window->width()) / 2,
                 over->y() + (over->height() - window->height()) / 2);
}

// The shared answer to every action here that needs a login. The box blocks until it is closed, so
// the login panel appears only after the message was read.
void PackRoad::AskForLogin(varnix::Box box)
{
    varnix::ShowBox(box);
    m_services.login.showLoginPanel();
}

// ===== Packing dialog and advanced settings =====

void PackRoad::OnCompressButton()
{
    OpenCompressDialog();
}

void PackRoad::ClearCompressPasswordAgain()
{
    m_windows.dialog->getLineedit(CompressUI::RepeatEdit)->clear();
}

// Takes one snapshot of both dialogs. It is read twice for a pack: by OnCompressDialogOk for the
// checks and by StartPack for the work itself, so both judge the fields by the same rules.
PackOptions PackRoad::ReadPackOptions() const
{
    const CompressUI* dialog = m_windows.dialog;
    const CompressAdvancedUI* advanced = m_windows.advanced;
    PackOptions options;
    options.archiveName = dialog->getcombobox(CompressCombo)->currentText();
    options.volume = dialog->getcombobox(CompressUI::VolumeCombo)->currentText();
    // Two passwords are kept apart: the text in the field goes into the checks of
    // OnCompressDialogOk, while StartPack hands the dialog's m_password to the request.
    options.typedPassword = dialog->getLineedit(CompressUI::PasswordEdit)->text();
    options.password = dialog->m_password;
    options.repeat = dialog->getLineedit(CompressUI::RepeatEdit)->text();
    options.deleteSources = dialog->getCheckBox(Compressck1)->isChecked();
    options.startEnabled = advanced->getCheckBox(CompressAdvancedUI::StartBox)->isChecked();
    options.endEnabled = advanced->getCheckBox(CompressAdvancedUI::EndBox)->isChecked();
    options.viewOnly = advanced->getCheckBox(CompressAdvancedUI::ViewOnlyBox)->isChecked();
    // Both instants are read even when their boxes are unticked; startEnabled and endEnabled tell
    // whether they count.
    options.start = TimeWindow::Instant(advanced->getDateEdit(CompressAdvancedUI::StartKey),
                                        advanced->getTimeEdit(CompressAdvancedUI::StartKey));
    options.end = TimeWindow::Instant(advanced->getDateEdit(CompressAdvancedUI::EndKey),
                                      advanced->getTimeEdit(CompressAdvancedUI::EndKey));
    options.userCount = dialog->getListWidget(CompressUI::UsersList)->count();

    PackRecord::PackPermissions& permissions = options.permissions;
    // Without its tick a limit leaves its text in the permissions unset, so a date still standing
    // in the edits does not get into the record.
    if (options.startEnabled)
        permissions.beginTime = TimeWindow::Text(options.start.date(), options.start.time());
    if (options.endEnabled)
        permissions.endTime = TimeWindow::Text(options.end.date(), options.end.time());
    permissions.devices = m_allowedUsers->DeviceRows();
    permissions.userIds = m_allowedUsers->AllowedUserIds();
    permissions.cpuid = dialog->getLineedit(CompressUI::UserIdEdit)->text();
    permissions.mac = dialog->getLineedit(CompressUI::MacEdit)->text();
    // The rule is derived last, because it needs the device rows collected above. The same value
    // goes into the record and into the pack request, so the two cannot disagree.
    PackRules::Permissions chosen;
    chosen.userCount = options.userCount;
    chosen.endEnabled = options.endEnabled;
    chosen.startEnabled = options.startEnabled;
    chosen.deviceCount = permissions.devices.size();
    chosen.viewOnly = options.viewOnly;
    permissions.rule = PackRules::DeriveRule(chosen);
    return options;
}

// Each way into or out of the dialog clears its own set of fields, and what a case does not name
// keeps its earlier value. Cases also build on each other: a selection goes through Opening,
// Selection and SelectionShown in turn, so a field dropped from one may still be cleared by
// another.
void PackRoad::ResetPackDialogs(PackReset reset)
{
    CompressUI* dialog = m_windows.dialog;
    CompressAdvancedUI* advanced = m_windows.advanced;
    const auto untick = [advanced](std::initializer_list<CompressAdvancedUI::CheckBoxKey> keys) {
        // In this order: unticking the start box runs its check while the end box may still be ticked.
        for (CompressAdvancedUI::CheckBoxKey key : keys)
            advanced->getCheckBox(key)->setChecked(false);
    };
    const auto today = [advanced]() {
        advanced->getDateEdit(CompressAdvancedUI::StartKey)->setDate(QDate::currentDate());
        advanced->getDateEdit(CompressAdvancedUI::EndKey)->setDate(QDate::currentDate());
    };
    switch (reset) {
    // Runs at every press of the pack button, before it is known whether a dialog will open, and
    // is the only case that clears the repeated password.
    case PackReset::Opening:
        dialog->getcombobox(CompressUI::VolumeCombo)->setCurrentIndex(0);
        dialog->getCheckBox(Compressck1)->setChecked(false);
        ClearCompressPasswordAgain();
        return;
    case PackReset::Selection:
        // The allowed devices, the view-only box and the time edits stay as the previous use left them.
        dialog->getCheckBox(Compressck1)->setChecked(false);
        dialog->getLineedit(CompressUI::PasswordEdit)->clear();
        untick({CompressAdvancedUI::StartBox, CompressAdvancedUI::EndBox, CompressAdvancedUI::DestructionBox});
        today();
        return;
    // Applied after show(), unlike Selection, so the password and the user list are empty whatever
    // showing the dialog did to them.
    case PackReset::SelectionShown:
        dialog->getLineedit(CompressUI::PasswordEdit)->clear();
        dialog->getListWidget(CompressUI::UsersList)->clear();
        return;
    case PackReset::ChosenPaths:
        // The destruction box and the time edits stay as the previous use left them.
        dialog->getListWidget(CompressUI::UsersList)->clear();
        dialog->getListWidget(Maclist)->clear();
        dialog->getLineedit(CompressUI::PasswordEdit)->clear();
        today();
        untick({CompressAdvancedUI::StartBox, CompressAdvancedUI::EndBox, CompressAdvancedUI::ViewOnlyBox});
        dialog->getcombobox(CompressUI::VolumeCombo)->setCurrentIndex(0);
        dialog->getCheckBox(Compressck1)->setChecked(false);
        return;
    // The box is editable, so clear() removes the typed name along with the entries. The folder in
    // m_proposedArchiveFolder stays until the next proposal.
    case PackReset::Cancel:
        dialog->getLineedit(CompressUI::PasswordEdit)->clear();
        dialog->getcombobox(CompressCombo)->clear();
        return;
    }
}

// Decides by the tree's selection: with rows selected the dialog opens at once, without any the
// chooser opens and the dialog follows in OnCompressPathsChosen. Every way out hides the popups.
void PackRoad::OpenCompressDialog()
{
    CompressUI* dialog = m_windows.dialog;
    TreeWidgetUI* tree = m_windows.tree;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    m_allowedUsers->Reset();
    ResetPackDialogs(PackReset::Opening);

    if (selected.isEmpty()) {
        // The chooser's paths are appended to this list, so it is emptied here; otherwise paths
        // left from an earlier choice would be packed too.
        if (!m_compressPaths.isEmpty())
            m_compressPaths.clear();
        if (!m_services.openArchive->archiveMode())
            m_windows.packChooser->show();
        m_services.hidePopups();
        return;
    }
    if (m_windows.pathLine->text().isEmpty()) {
        m_services.hidePopups();
        return;
    }
    // Only a lone \"..\" row is refused here. Selected together with other rows it passes, and
    // PackableSources drops it before the pack.
    if (selected.size() == 1 && selected.first()->text(0) == QLatin1String("..")
        && selected.first()->text(3) == TypeTexts::Folder) {
        varnix::ShowBox(varnix::Box::SelectValidFile);
        m_services.hidePopups();
        return;
    }
    CentreOnMainWindow(dialog);
    ResetPackDialogs(PackReset::Selection);
    dialog->show();
    ResetPackDialogs(PackReset::SelectionShown);

    // The name follows the current row, or the first selected; never the ".." row, which is no source.
    const QStringList guarded = PackRules::ProtectedFolders();
    QTreeWidgetItem* named = tree->currentItem();
    // The current row can lie outside the selection, for instance after it was deselected with
    // Ctrl, so it names the archive only when it is selected and may be packed.
    if (!named || !selected.contains(named)
        || !PackRules::IsPackableSource(named->data(0, Qt::UserRole).toString(), guarded)) {
        // When no selected row may be packed, the first one still gives the name; the count of
        // packable sources is then 0 when OK is pressed.
        named = selected.first();
        for (QTreeWidgetItem* row : selected) {
            if (PackRules::IsPackableSource(row->data(0, Qt::UserRole).toString(), guarded)) {
                named = row;
                break;
            }
        }
    }
    ProposeArchiveName(named->data(0, Qt::UserRole).toString());
    m_services.hidePopups();
}

// Adds to the list instead of replacing it: with a and b already chosen, a second choice of c
// leaves a, b, c, and the name then follows c. An empty choice changes nothing and opens no
// dialog.
void PackRoad::OnCompressPathsChosen(QVector<QString> paths)
{
    if (paths.isEmpty())
        return;
    for (const QString& path : paths)
        m_compressPaths.append(path);
    ProposeArchiveName(paths.first());
    // May come after the name was proposed, because ChosenPaths leaves the archive name box alone.
    ResetPackDialogs(PackReset::ChosenPaths);
    m_windows.dialog->show();
}

// Selection, chooser and browse button all propose through here, so the name shown and the folder
// remembered for relative names change together.
void PackRoad::ProposeArchiveName(const QString& path)
{
    SetProposedArchiveName(PackRules::FreeArchiveName(PackRules::ArchiveNameFor(path)));
}

void PackRoad::SetProposedArchiveName(const QString& name)
{
    m_windows.dialog->getcombobox(CompressCombo)->setEditText(name);
    // Typing in the box does not change this folder. Example: after the proposal /data/docs/report
    // the user types b, and OK passes b together with /data/docs to ArchivePathFor.
    m_proposedArchiveFolder = QFileInfo(name).absolutePath();
}

void PackRoad::OnChooseFilesToCompress()
{
    m_windows.browseChooser->show();
}

// Changes the name only: neither the tree's selection nor m_compressPaths is touched, so the
// sources stay the same.
void PackRoad::OnSendCompressPaths(QVector<QString> paths)
{
    if (!paths.isEmpty())
        ProposeArchiveName(paths.first());
}

// A selection in the tree goes before the chooser's list, the same precedence as in
// StartCompressSelection. The rows come unfiltered; callers pass them through PackableSources.
QVector<QString> PackRoad::SelectedSources() const
{
    const QList<QTreeWidgetItem*> selected = m_windows.tree->selectedItems();
    if (selected.isEmpty())
        return m_compressPaths;
    QVector<QString> paths;
    for (const QTreeWidgetItem* row : selected)
        paths.append(row->data(0, Qt::UserRole).toString());
    return paths;
}

// Gathers the facts, lets PackRules::DecideOk judge them and acts on the verdict. The refusal
// rules live there; this method only decides how a refusal is shown and which start is taken.
void PackRoad::OnCompressDialogOk()
{
    CompressUI* dialog = m_windows.dialog;
    // A relative name is taken in the folder of the proposed name; the box shows, and the pack reads, the path.
    QComboBox* name = dialog->getcombobox(CompressCombo);
    const QString archivePath = PackRules::ArchivePathFor(name->currentText(), m_proposedArchiveFolder);
    if (archivePath != name->currentText())
        name->setEditText(archivePath);

    // Read after the name box was rewritten, so archiveName already holds the resolved path.
    const PackOptions options = ReadPackOptions();
    PackRules::OkInputs inputs;
    inputs.password = options.typedPassword;
    inputs.repeat = options.repeat;
    inputs.startEnabled = options.startEnabled;
    inputs.endEnabled = options.endEnabled;
    inputs.start = options.start;
    inputs.end = options.end;
    inputs.targetExists = varnix::NameTaken(archivePath);
    const QFileInfo archive(archivePath);
    inputs.archiveNameBytes = PackRules::NameBytes(archive.fileName());
    // The limit for the name is asked for the folder the archive goes into, while the limit for
    // the whole path does not depend on the target.
    inputs.archiveNameLimit = PackRules::NameLimitBytes(archive.absolutePath());
    inputs.archivePathBytes = PackRules::NameBytes(archivePath);
    inputs.archivePathLimit = PackRules::PathLimitBytes();
    inputs.missingTargetFolder = PackRules::MissingTargetFolder(archivePath);
    inputs.hasSelection = !m_windows.tree->selectedItems().isEmpty();
    inputs.isbatwork = m_services.run->active() ? 1 : 0;
    inputs.statusBarIdle = m_services.progress->StatusBarIdle();
    inputs.progressWindowIdle = m_services.progress->ProgressWindowIdle();
    // Counts what StartPack would keep, using the same filter, so a selection of nothing but
    // \"..\" and protected folders is known before anything starts.
    inputs.packableSources = PackRules::PackableSources(SelectedSources(), PackRules::ProtectedFolders()).size();

    const PackRules::OkDecision decision = PackRules::DecideOk(inputs);
    switch (decision.outcome) {
    case PackRules::OkOutcome::NameTooLong:
    case PackRules::OkOutcome::PathTooLong:
    case PackRules::OkOutcome::TargetExists:
    case PackRules::OkOutcome::TargetFolderMissing:
        // These refusals show their box before the dialog comes back.
        varnix::ShowBox(decision.box, decision.parts);
        dialog->show();
        return;
    // Here the order is the other way round: the dialog is back on screen before the box opens, so
    // the message stands with the fields it speaks of.
    case PackRules::OkOutcome::PasswordMismatch:
    case PackRules::OkOutcome::PasswordLength:
    case PackRules::OkOutcome::EndBeforeStart:
    case PackRules::OkOutcome::NoPackableSource:
        dialog->show();
        varnix::ShowBox(decision.box, decision.parts);
        return;
    // No box and no dialog: the press has no further effect.
    case PackRules::OkOutcome::Ignored:
        return;
    case PackRules::OkOutcome::StartSelection:
    case PackRules::OkOutcome::StartPaths:
        break;
    }
    // Reached only by the two start outcomes, since every other case has returned.
    if (decision.showStatusBar)
        m_services.progress->statusBar()->show();
    // The two starts differ in bookkeeping: StartCompressSelection sets whether this is a
    // command-line run, while StartCompressPaths leaves that as it is and marks the pack as the
    // chooser's, so that its end empties the list.
    if (decision.outcome == PackRules::OkOutcome::StartSelection)
        StartCompressSelection();
    else
        StartCompressPaths(m_compressPaths);
}

// Emptying the password and the name keeps them from showing up in a later use. In a command-line
// run there is no main work to go back to, so cancelling ends the program.
void PackRoad::OnCompressCancel()
{
    ResetPackDialogs(PackReset::Cancel);
    m_windows.dialog->hide();
    if (m_services.run->active())
        m_services.endProgram();
}

// The picker and the advanced settings belong to this dialog and would otherwise stay open without
// it.
void PackRoad::OnCloseCompressUi()
{
    if (m_windows.picker->isVisible())
        m_windows.picker->close();
    if (m_windows.advanced->isVisible())
        m_windows.advanced->close();
    // Closing the dialog of a command-line pack gives up the run, as its cancel button does.
    if (m_services.run->active())
        m_services.endProgram();
}

void PackRoad::OnAdvancedButton()
{
    // The dialog's buttons go by the title bar's login text, whereas the look-ups GetUserList and
    // GetLatelyUserList go by the request pipeline's login flag.
    if (m_services.login.buttonSaysLoggedOut()) {
        AskForLogin(varnix::Box::LogInFirstWideBang);
        return;
    }
    CentreOnMainWindow(m_windows.advanced);
    m_windows.advanced->show();
}

// ===== Allowed users and devices, user look-ups =====

void PackRoad::OnCompressUsersButton()
{
    if (m_services.login.buttonSaysLoggedOut()) {
        AskForLogin(varnix::Box::LogInFirstBang);
        return;
    }
    // The request goes out before the picker is shown; the tree is filled when the reply arrives,
    // through FillUserTree.
    GetLatelyUserList();
    m_windows.dialog->getTabWidget(CompressUI::PageTabs)->setCurrentIndex(CompressUI::PermissionsPage);
    CentreOnMainWindow(m_windows.picker);
    m_windows.picker->show();
}

void PackRoad::OnCompressUsersTab()
{
    m_allowedUsers->OnCompressUsersTab();
}

void PackRoad::OnRemoveCompressUser()
{
    m_allowedUsers->OnRemoveCompressUser();
}

void PackRoad::OnAddMacRow()
{
    m_allowedUsers->OnAddMacRow();
}

void PackRoad::OnClearDevicesButton()
{
    m_allowedUsers->OnClearDevicesButton();
}

void PackRoad::OnSelectUsersTextChanged(const QString& text)
{
    m_allowedUsers->OnSelectUsersTextChanged(text);
}

void PackRoad::OnSelectUsersSearch()
{
    CentreOnMainWindow(m_windows.picker);
    m_allowedUsers->OnSelectUsersSearch();
}

void PackRoad::OnSelectUserDoubleClicked(QTreeWidgetItem* item)
{
    m_allowedUsers->OnSelectUserDoubleClicked(item);
}

void PackRoad::OnUserSuggestionDoubleClicked(QListWidgetItem* row)
{
    m_allowedUsers->AddSelectedUsers(row);
}

void PackRoad::OnSelectUsersClosed()
{
    m_allowedUsers->OnSelectUsersClosed();
}

void PackRoad::OnSelectUsersClicked()
{
    m_allowedUsers->OnSelectUsersClicked();
}

// Called by AllowedUsers through its search hook. Without a login no request is sent, and the
// login panel is offered instead.
void PackRoad::GetUserList(const QString& searchValue)
{
    if (!m_services.login.loggedIn()) {
        AskForLogin(varnix::Box::LogInFirst);
        return;
    }
    // The number from BeginSearch is captured in the hook and handed back with the reply, so
    // AllowedUsers can tell which search a reply belongs to when several are under way.
    const int request = m_allowedUsers->BeginSearch();
    // Asks for the first page of 10 only; further matches are not fetched, and a narrower text is
    // the way to reach them.
    const QJsonObject body {
        {QStringLiteral("searchValue"), searchValue}, {QStringLiteral("pageNum"), 1}, {QStringLiteral("pageSize"), 10}};
    varnix::RequestHooks hooks(this);
    hooks.msg = [this, request](const QJsonObject& reply) { m_allowedUsers->FillUserSuggestions(reply, request); };
    m_services.searchUsers(body, hooks);
}

void PackRoad::GetLatelyUserList()
{
    if (!m_services.login.loggedIn()) {
        AskForLogin(varnix::Box::LogInFirst);
        return;
    }
    const int request = m_allowedUsers->BeginRecentUsers();
    varnix::RequestHooks hooks(this);
    // Two hooks share the work: result gets the code and deals with an expired login, msg gets the
    // reply that fills the tree.
    hooks.result = [this](int code, const QJsonObject&) { OnLatelyUserListResult(code); };
    hooks.msg = [this, request](const QJsonObject& reply) { m_allowedUsers->FillUserTree(reply, request); };
    m_services.recentUsers(hooks);
}

void PackRoad::OnLatelyUserListResult(int code)
{
    if (code == 200) {
        qCDebug(lcArchive) << "查询加密解密用户列表成功";
    } else if (code == 501) {
        // Clearing the login flag makes the next look-up stop at its own check and ask for a
        // login. The picker is hidden because its list cannot be filled without one. Codes other
        // than 200 and 501 do nothing here.
        m_services.login.forgetExpiredLogin();
        m_windows.picker->hide();
    }
}

// ===== The pack and its end =====

void PackRoad::StartCompressSelection()
{
    QVector<QString> sources;
    const QList<QTreeWidgetItem*> selected = m_windows.tree->selectedItems();
    if (!selected.isEmpty()) {
        for (const QTreeWidgetItem* row : selected)
            sources.append(row->data(0, Qt::UserRole).toString());
        // Has to be set before StartPack, which reads the flag to choose the progress display and
        // to fill job.batch. No selection at this point means the paths came from the command
        // line.
        m_services.run->setActive(false);
    } else {
        sources = m_compressPaths;
        m_services.run->setActive(true);
    }
    StartPack(sources, false);
}

void PackRoad::StartCompressPaths(QVector<QString> paths)
{
    StartPack(paths, true);
}

// Returns whether a pack was started, not whether it succeeded; that arrives later in
// OnCompressEnd. False leaves the progress, the last sources and the chooser's list untouched.
bool PackRoad::StartPack(const QVector<QString>& paths, bool fromChooser)
{
    // The ".." row and the protected folders are never packed.
    const QVector<QString> sources = PackRules::PackableSources(paths, PackRules::ProtectedFolders());
    if (sources.isEmpty()) {
        qCDebug(lcArchive) << "nothing to pack among" << paths;
        return false;
    }
    // From here on the busy rule refuses other operations: the bar of the mode stands at 0 (a command-line run's
    // progress window is set by the progress display below).
    if (!m_services.run->active())
        m_services.progress->SetMainProgress(0);

    // Everything the pack and its end need, read now: changes to the dialogs while it runs change nothing.
    const PackOptions options = ReadPackOptions();
    // The job is copied into the callback below and is all that the end of the pack relies on, so
    // batch, sources and the delete choice keep the values they had at the start.
    PackJob job;
    job.archivePath = options.archiveName;
    job.sources = sources;
    job.deleteSources = options.deleteSources;
    job.batch = m_services.run->active();
    job.fromChooser = fromChooser;
    job.permissions = options.permissions;
    const PackRecord::PackPermissions& permissions = job.permissions;

    const quint32 volumeSize = PackRules::VolumeSizeBytes(options.volume);
    QString password = options.password;
    // A pack without a password of its own gets the default from the deployment settings.
    if (password.isEmpty())
        password = varnix::DeploymentSettings::current().defaultArchivePassword;
    m_lastSources = sources;

    varnix::ArchiveRequest request = varnix::ArchiveRequest::pack(job.archivePath, permissions.rule, volumeSize,
                                                                  password, m_services.login.PackUserName(), sources);
    request.freeSpaceCheckDelayMs = m_freeSpaceCheckDelayMs;
    // The progress display wraps the end handler into the callbacks, so this has to come before
    // the start. The chooser's list is emptied when the pack ends, whether it succeeded or not.
    const varnix::ArchiveCallbacks callbacks
        = m_services.progress->StartProgress(1, [this, job](const varnix::ArchiveOutcome& outcome) {
              // A pack of the chooser's list empties the list.
              if (job.fromChooser && !m_compressPaths.isEmpty())
                  m_compressPaths.clear();
              OnCompressEnd(job, outcome);
          });
    m_services.start(request, this, callbacks);
    return true;
}

// Three endings: a failure leaves no record and keeps the sources; a low-space stop is only
// recorded; a full success is recorded and goes on through GotoVnxPath to the deletion and the
// folder view.
void PackRoad::OnCompressEnd(const PackJob& job, const varnix::ArchiveOutcome& outcome)
{
    if (!outcome.succeeded()) {
        // The worker's box says what went wrong; a command-line run ends once it is read.
        qCDebug(lcArchive) << "pack failed:" << outcome.error << outcome.sentence();
        if (job.batch)
            m_services.run->EndAfterBoxes();
        return;
    }
    // A pack stopped for lack of room that still finished is recorded, but its sources stay.
    if (!outcome.lowSpaceStop) {
        // From now until its sources are gone nothing else starts, a command-line run does not end, and the end of
        // the program waits: a deletion is never cut off halfway, nor does it run beside an operation that might
        // write where it deletes.
        if (DeletesSources(job)) {
            // The count, the program hold and the run hold are taken together and given back
            // together in OnSourcesDeleted. A new way out between the two must release them, or
            // the program could never end.
            ++m_sourceDeletionsPending;
            m_services.holdProgramEnd();
            if (job.batch)
                m_services.run->Hold();
        }
        // Stored before the signal is emitted, because the signal carries only the path and the
        // job is looked up by it afterwards.
        m_packsEnded.insert(job.archivePath, job);
        emit GotoVnxPath(job.archivePath);
    }
    // Runs before any source is deleted, even though the signal was emitted above: OnGotoVnxPath
    // only queues the deletion.
    m_services.record(PackRecord::PackFields(job.permissions, outcome.fileName, outcome.fileSize, outcome.fileId,
                                             QString(), QString()));
}

void PackRoad::OnGotoVnxPath(const QString& archivePath)
{
    // Queued, so that OnCompressEnd finishes first. With this as the context, Qt drops the call if
    // the road is destroyed before its turn.
    QMetaObject::invokeMethod(
        this, [this, archivePath]() { DeleteOriginalsAfterCompress(archivePath); }, Qt::QueuedConnection);
}

// Asked once when the holds are taken and once when the deletion would start. Both calls see the
// same job, so a hold is never taken without a deletion to release it.
bool PackRoad::DeletesSources(const PackJob& job)
{
    return job.deleteSources && !job.sources.isEmpty();
}

bool PackRoad::SourceDeletionPending() const
{
    return m_sourceDeletionsPending > 0;
}

void PackRoad::DeleteOriginalsAfterCompress(const QString& archivePath)
{
    // take() removes the entry, so each finished pack is dealt with once and the map does not
    // grow.
    const PackJob job = m_packsEnded.take(archivePath);
    qCDebug(lcArchive) << "compressUi->getCheckBox(Compressck1):" << job.deleteSources;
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
    // The result makes two hops. The direct connection runs on the thread that emits Deleted and
    // only posts to qApp; the QPointer is tested in the posted call, on the GUI thread where the
    // road lives and dies. Testing it on the worker's thread could race with the destructor.
    const QPointer<PackRoad> self(this);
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
    // Started only after the connection is made, so that a quick deletion cannot report before
    // someone listens.
    thread->start();
}

// Ends what OnCompressEnd began, back on the GUI thread. One box is shown for each path that could
// not be deleted; a failure does not change the remaining steps.
void PackRoad::OnSourcesDeleted(const PackJob& job, const QString& archivePath, const QStringList& failed)
{
    for (const QString& path : failed)
        varnix::ShowBox(varnix::Box::DeleteFailed, {path});
    // Lowered only after the boxes are closed, so the busy check goes on refusing new operations
    // while they are being read.
    --m_sourceDeletionsPending;
    if (!m_services.programEnding())
        ShowPackedFolder(job, archivePath);
    emit SourcesDeleted(archivePath, failed);
    // The releases come last because either may let the program end; the folder and the
    // SourcesDeleted signal have to be done by then.
    m_services.releaseProgramEnd();
    if (job.batch)
        m_services.run->Release();
}

void PackRoad::ShowPackedFolder(const PackJob& job, const QString& archivePath)
{
    // Both are tested: job.batch tells how this pack was started, active() how the program runs
    // now. Either one means there is no tree to bring up to date.
    if (m_services.run->active() || job.batch)
        return;
    // Example: /data/out/a.x shows /data/out, the folder that holds the archive.
    m_services.showFolder(QFileInfo(archivePath).dir().path());
}
