// The archive roads of the main window and the services they share: the command-line run, the progress display
// with the busy rule, the records at the service, the login state as the roads see it; the pack and unpack roads
// made with the windows they drive (made here for them) and wired in the connection step.
#include "mainwindow/WidgetSetup.h"

#include "account/AccountFlows.h"
#include "core/net/Session.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/DeviceFacts.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/DragOutFlow.h"
#include "flows/PackRoad.h"
#include "flows/PreviewFlow.h"
#include "flows/ServiceRecords.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/ProgramEnd.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/WindowStyle.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <utility>

// Makes the services both archive roads share, then each road with its windows, and wires the
// roads later. A road receives two structs: Windows with plain pointers, and Services with
// callbacks that mostly capture the main window and look up its members when called. That late
// lookup lets a service be handed out before the member it reads exists, but calling it too early
// would dereference a pointer not yet set. Progress, run and records are copied as pointers
// instead, so CreateArchiveServices must come before both dialog steps.
void Widget::Setup::CreateArchiveServices(Widget* w, ProgressDialog* progressWindow)
{
    w->m_commandLineRun = new CommandLineRun([w]() { w->KillSelf(); }, w);
    w->m_progress = new ArchiveProgress(progressWindow, w->m_commandLineRun, w);
    // The button is looked up at each call, so the text follows every login and logout.
    w->m_progress->loginText = [w]() { return w->m_frame.titleBar()->getPushButton(TitleBar::LoginButton)->text(); };

    ServiceRecords::Context records;
    records.pipeline = w->m_pipeline;
    records.run = w->m_commandLineRun;
    records.login = MakeLoginAccess(w);
    records.deviceId = [w]() { return w->m_session->deviceId(); };
    // m_packRoad is made only later, in CreatePackingDialogs, so neither this callback nor macRow
    // may be called before that step. Both return what the packing dialog's fields show at the
    // time of the call.
    records.userIdRow = [w]() { return w->m_packRoad->dialog()->getLineedit(CompressUI::UserIdEdit)->text(); };
    records.macRow = [w]() { return w->m_packRoad->dialog()->getLineedit(CompressUI::MacEdit)->text(); };
    w->m_records = new ServiceRecords(records, w);
}

// Each call builds a separate LoginAccess, yet all copies read the same button, session and store,
// so the records and both roads see one login state. Nothing is cached: a login made after the
// roads were built is seen at the next call.
LoginAccess Widget::Setup::MakeLoginAccess(Widget* w)
{
    LoginAccess login;
    login.buttonText = [w]() { return w->m_frame.titleBar()->getPushButton(TitleBar::LoginButton)->text(); };
    // Judges by the button's text, while loggedIn asks the session's flag. The two are separate
    // sources, so code that changes the login state has to keep both in step.
    login.buttonSaysLoggedOut = [w]() {
        return LoginButtonSaysLoggedOut(w->m_frame.titleBar()->getPushButton(TitleBar::LoginButton)->text());
    };
    login.loggedIn = [w]() { return w->m_session->isLoggedIn(); };
    login.storedToken = [w]() { return w->m_store.read(QStringLiteral("Token")); };
    // m_account is used without a null check here and in prefillLoginPanel, so the account flows
    // must exist before a road asks for the login panel.
    login.showLoginPanel = [w]() { w->m_account->ShowLoginPanel(); };
    login.prefillLoginPanel = [w]() { w->m_account->PrefillLoginPanel(); };
    login.forgetExpiredLogin = [w]() { ForgetExpiredLogin(w); };
    return login;
}

// Touches only the stored token and the session's flag; the button's text stays as it is here, so
// until the logged-out reset runs, buttonSaysLoggedOut can still answer by the old text.
void Widget::Setup::ForgetExpiredLogin(Widget* w)
{
    w->m_store.write(QStringLiteral("Token"), QString());
    w->m_session->setLoggedIn(false);
}

// Needs the tool bar, the file views and the archive services made before it. Device information
// comes after it, because FillDeviceInformation writes into this road's dialog.
void Widget::Setup::CreatePackingDialogs(Widget* w)
{
    PackRoad::Windows windows;
    windows.mainWindow = w;
    windows.packButton = w->m_frame.actionBar()->getToolButton(BtnActionBar::PackButton);
    // The road's own windows: the chooser of what to pack (index 0), the packing dialog, its advanced settings, the
    // browse button's chooser (index 2), the user picker (application-modal) with its suggestions as its child,
    // 340 x 80.
    windows.packChooser = w->OwnWindow(new SelectDialog(0));
    windows.dialog = w->OwnWindow(new CompressUI);
    windows.advanced = w->OwnWindow(new CompressAdvancedUI);
    windows.browseChooser = w->OwnWindow(new SelectDialog(2));
    windows.picker = w->OwnWindow(new SelectUsers);
    windows.picker->setWindowModality(Qt::ApplicationModal);
    // The picker has to exist first, since it is the list's parent and deletes it along with
    // itself.
    windows.suggestionList = new DropDownList(windows.picker);
    windows.suggestionList->setFixedSize(WindowStyle::scaled(340), WindowStyle::scaled(80));
    // Without an explicit hide, Qt would show this child together with the picker the first time
    // the picker opens.
    windows.suggestionList->hide();
    windows.tree = w->m_frame.treeWidget();
    windows.pathLine = w->m_frame.pathBar()->getLineEdit(FileSelectBar::EditFileSelect);

    PackRoad::Services services;
    services.progress = w->m_progress;
    services.run = w->m_commandLineRun;
    services.login = MakeLoginAccess(w);
    services.openArchive = &w->m_openArchive;
    // Copied into a local so that the lambda holds the records' pointer itself rather than going
    // through the window; the pipeline below is handled the same way. Both must already be set at
    // this point.
    ServiceRecords* records = w->m_records;
    services.record = [records](const PackRecord::Fields& fields) { records->AddSecretLog(fields); };
    varnix::RequestPipeline* pipeline = w->m_pipeline;
    services.searchUsers = [pipeline](const QJsonObject& body, const varnix::RequestHooks& hooks) {
        return pipeline->SendGetUserList(body, hooks);
    };
    services.recentUsers
        = [pipeline](const varnix::RequestHooks& hooks) { return pipeline->SendGetLatelyUserList(hooks); };
    services.hidePopups = [w]() { w->HidePopups(); };
    services.showFolder = [w](const QString& folder) { w->m_fileViews->ShowDiskFolder(folder); };
    services.endProgram = [w]() { w->KillSelf(); };
    // Plain functions rather than lambdas: the hold on the program's end is not tied to this
    // window's members.
    services.holdProgramEnd = &HoldProgramEnd;
    services.releaseProgramEnd = &ReleaseProgramEnd;
    services.programEnding = &ProgramEnding;
    // The callbacks are moved into the road, so services must not be used after this line.
    w->m_packRoad = new PackRoad(windows, std::move(services), w);
}

void Widget::Setup::ConnectPackRoad(Widget* w)
{
    w->m_packRoad->Wire();
}

// Parallel to CreatePackingDialogs, with the same progress display, run and open-archive state, so
// both roads work under one busy rule. The password prompt step depends on it, as the preview and
// the drag-out take their extractor from this road.
void Widget::Setup::CreateUnpackingDialog(Widget* w)
{
    UnpackRoad::Windows windows;
    windows.mainWindow = w;
    windows.unpackButton = w->m_frame.actionBar()->getToolButton(BtnActionBar::UnpackButton);
    // The road's own windows: the unpacking dialog and the chooser of the archive to unpack (index 1).
    windows.dialog = w->OwnWindow(new DeCompressUI);
    windows.unpackChooser = w->OwnWindow(new SelectDialog(1));
    windows.tree = w->m_frame.treeWidget();
    windows.pathLine = w->m_frame.pathBar()->getLineEdit(FileSelectBar::EditFileSelect);

    UnpackRoad::Services services;
    services.progress = w->m_progress;
    services.run = w->m_commandLineRun;
    services.login = MakeLoginAccess(w);
    services.online = [w]() { return w->m_session->isOnline(); };
    // Asks the device facts directly, whereas the records' macRow reads the text of the packing
    // dialog's field.
    services.macAddress = []() { return varnix::DeviceFacts::instance().macAddress(); };
    ServiceRecords* records = w->m_records;
    services.askPermission = [records](const QString& mark, const QString& mac, const varnix::RequestHooks& hooks) {
        return records->JudgmentDecrypt(mark, mac, hooks);
    };
    services.recordUnpack = [records](const QString& fileName, const QString& fileId, const QString& folder) {
        records->AddUnpackRecord(fileName, fileId, folder);
    };
    services.openArchive = &w->m_openArchive;
    // The archive path is read when the road calls this, so the folder shown belongs to the
    // archive open at that moment, not to the one open when the road was made.
    services.showArchiveFolder = [w]() { w->m_fileViews->ShowArchiveFolder(w->m_openArchive.archivePath()); };
    services.hidePopups = [w]() { w->HidePopups(); };
    services.endProgram = [w]() { w->KillSelf(); };
    w->m_unpackRoad = new UnpackRoad(windows, std::move(services), w);
}

void Widget::Setup::ConnectUnpackRoad(Widget* w)
{
    w->m_unpackRoad->Wire();
}
