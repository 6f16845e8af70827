// The archive roads of the main window and the services they share: the command-line run, the progress display
// with the busy rule, the records at the service, the login state as the roads see it; the pack and unpack roads
// made with the windows they drive (made here for them) and wired in the connection step.
#include "Widget.h"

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

void Widget::CreateArchiveServices(ProgressDialog* progressWindow)
{
    m_commandLineRun = new CommandLineRun([this]() { KillSelf(); }, this);
    m_progress = new ArchiveProgress(progressWindow, m_commandLineRun, this);
    m_progress->loginText = [this]() { return m_frame.titleBar()->getPushButton(0)->text(); };
    m_progress->operationEnded = [this]() {
        if (m_dragOut)
            m_dragOut->setExtractionPending(false);
    };

    ServiceRecords::Context records;
    records.pipeline = m_pipeline;
    records.run = m_commandLineRun;
    records.login = MakeLoginAccess();
    records.deviceId = [this]() { return m_session->deviceId(); };
    records.userIdRow = [this]() { return m_packRoad->dialog()->getLineedit(6)->text(); };
    records.macRow = [this]() { return m_packRoad->dialog()->getLineedit(2)->text(); };
    m_records = new ServiceRecords(records, this);
}

LoginAccess Widget::MakeLoginAccess()
{
    LoginAccess login;
    login.buttonText = [this]() { return m_frame.titleBar()->getPushButton(0)->text(); };
    login.buttonSaysLoggedOut = [this]() { return LoginButtonLoggedOut(); };
    login.loggedIn = [this]() { return m_session->isLoggedIn(); };
    login.storedToken = [this]() {
        QString token;
        ReadConfig(QStringLiteral("Token"), token);
        return token;
    };
    login.showLoginPanel = [this]() { m_account->ShowLoginPanel(); };
    login.prefillLoginPanel = [this]() { m_account->PrefillLoginPanel(); };
    login.forgetExpiredLogin = [this]() { ForgetExpiredLogin(); };
    return login;
}

void Widget::ForgetExpiredLogin()
{
    WriteConfig(QStringLiteral("Token"), QString());
    m_session->setLoggedIn(false);
}

bool Widget::ArchiveIdle() const
{
    return m_progress->ArchiveIdle();
}

bool Widget::StatusBarIdle() const
{
    return m_progress->StatusBarIdle();
}

void Widget::SetMainProgress(int value)
{
    m_progress->SetMainProgress(value);
}

varnix::ArchiveCallbacks Widget::StartProgress(int mode, std::function<void(const varnix::ArchiveOutcome&)> end)
{
    return m_progress->StartProgress(mode, std::move(end));
}

void Widget::CreatePackingDialogs()
{
    PackRoad::Windows windows;
    windows.mainWindow = this;
    windows.packButton = m_frame.actionBar()->getToolButton(0);
    // The road's own windows: the chooser of what to pack (index 0), the packing dialog, its advanced settings, the
    // browse button's chooser (index 2), the user picker (application-modal) with its suggestions as its child,
    // 340 x 80.
    windows.packChooser = OwnWindow(new SelectDialog(0));
    windows.dialog = OwnWindow(new CompressUI);
    windows.advanced = OwnWindow(new CompressAdvancedUI);
    windows.browseChooser = OwnWindow(new SelectDialog(2));
    windows.picker = OwnWindow(new SelectUsers);
    windows.picker->setWindowModality(Qt::ApplicationModal);
    windows.suggestionList = new DropDownList(windows.picker);
    windows.suggestionList->setFixedSize(WindowStyle::scaled(340), WindowStyle::scaled(80));
    windows.suggestionList->hide();
    windows.tree = m_frame.treeWidget();
    windows.pathLine = m_frame.pathBar()->getLineEdit(FileSelectBar::EditFileSelect);

    PackRoad::Services services;
    services.progress = m_progress;
    services.run = m_commandLineRun;
    services.login = MakeLoginAccess();
    ServiceRecords* records = m_records;
    services.record = [records](const PackRecord::Fields& fields) { records->AddSecretLog(fields); };
    varnix::RequestPipeline* pipeline = m_pipeline;
    services.searchUsers = [pipeline](const QJsonObject& body, const varnix::RequestHooks& hooks) {
        return pipeline->SendGetUserList(body, hooks);
    };
    services.recentUsers
        = [pipeline](const varnix::RequestHooks& hooks) { return pipeline->SendGetLatelyUserList(hooks); };
    services.hidePopups = [this]() { HidePopups(); };
    services.showFolder = [this](const QString& folder) { m_fileViews->ShowDiskFolder(folder); };
    services.endProgram = [this]() { KillSelf(); };
    services.holdProgramEnd = &HoldProgramEnd;
    services.releaseProgramEnd = &ReleaseProgramEnd;
    services.programEnding = &ProgramEnding;
    m_packRoad = new PackRoad(windows, std::move(services), this);
}

void Widget::ConnectPackRoad()
{
    m_packRoad->Wire();
}

void Widget::CreateUnpackingDialog()
{
    UnpackRoad::Windows windows;
    windows.mainWindow = this;
    windows.unpackButton = m_frame.actionBar()->getToolButton(1);
    // The road's own windows: the unpacking dialog and the chooser of the archive to unpack (index 1).
    windows.dialog = OwnWindow(new DeCompressUI);
    windows.unpackChooser = OwnWindow(new SelectDialog(1));
    windows.tree = m_frame.treeWidget();
    windows.pathLine = m_frame.pathBar()->getLineEdit(FileSelectBar::EditFileSelect);

    UnpackRoad::Services services;
    services.progress = m_progress;
    services.run = m_commandLineRun;
    services.login = MakeLoginAccess();
    services.online = [this]() { return m_session->isOnline(); };
    services.macAddress = []() { return varnix::DeviceFacts::instance().macAddress(); };
    ServiceRecords* records = m_records;
    services.askPermission = [records](const QString& mark, const QString& mac, const varnix::RequestHooks& hooks) {
        return records->JudgmentDecrypt(mark, mac, hooks);
    };
    services.recordUnpack = [records](const QString& fileName, const QString& fileId, const QString& folder) {
        records->AddUnpackRecord(fileName, fileId, folder);
    };
    services.archivePath = [this]() { return m_openArchive.archivePath(); };
    services.setArchivePath = [this](const QString& path) { m_openArchive.setArchivePath(path); };
    services.takeOrigin = [this]() {
        UnpackOrigin origin = UnpackOrigin::Dialog;
        if (m_dragOut->extractionPending())
            origin = UnpackOrigin::DragOut;
        else if (m_preview->extractionPending())
            origin = UnpackOrigin::Preview;
        m_preview->setExtractionPending(false);
        m_dragOut->setExtractionPending(false);
        return origin;
    };
    services.extracted = [this](const UnpackRequest& request) {
        m_preview->setExtractionPending(false);
        emit openDoubleClickFileInVnx(request);
    };
    services.unpackFailed = [this](const UnpackRequest& request) {
        if (request.origin == UnpackOrigin::Preview)
            m_preview->DropFailedPreview(request.outputFolder);
    };
    services.showArchiveFolder = [this]() { m_fileViews->ShowArchiveFolder(m_openArchive.archivePath()); };
    services.hidePopups = [this]() {
        if (m_frame.settingSelect()->isVisible())
            m_frame.settingSelect()->hide();
        if (m_fileViews->quickLocations()->isVisible())
            m_fileViews->quickLocations()->hide();
    };
    services.endProgram = [this]() { KillSelf(); };
    m_unpackRoad = new UnpackRoad(windows, std::move(services), this);
}

void Widget::ConnectUnpackRoad()
{
    m_unpackRoad->Wire();
}

bool Widget::LoginButtonLoggedOut() const
{
    return LoginButtonSaysLoggedOut(m_frame.titleBar()->getPushButton(0)->text());
}
