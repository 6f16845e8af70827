#include "Widget.h"
#include "mainwindow/ProgramEnd.h"

#include "widgets/WindowStyle.h"

#include "dialogs/ProgressDialog.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileViewsRoad.h"

#include "core/net/RequestPipeline.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/NetworkStatus.h"

#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

Widget::Widget(QWidget* parent)
    : QWidget(parent)
    , m_frame(this)
{
    // The start-up sequence. Each step runs once, in this order, and notes its name in startupSteps(); the
    // connections a step's threads reach are made before the step starts them.

    // Object name and start values.
    RunStep("start values", &Widget::SetStartValues);
    // The progress window of command-line tasks (idle at 100), the service address, the request pipeline.
    RunStep("progress window and request pipeline", &Widget::CreateProgressWindowAndPipeline);
    // The online state from the start, and every change of it.
    RunStep("network status", &Widget::WatchNetwork);
    // UI scale, size, place on the primary screen, title and icon.
    RunStep("window geometry", &Widget::PlaceWindow);
    // The file watcher program.
    RunStep("file watcher", &Widget::StartWatchFile);
    // Data folder cleaned, its folders and files made; the updater's leftovers removed; the image folder.
    RunStep("data folders", &Widget::PrepareDataFolders);
    // The stored token into memory; the store created when missing.
    RunStep("configuration store", &Widget::OpenStore);
    // The appearance road with the background label and movie from "backgroundpath"/"originalpath", beneath
    // everything made later; then the connections that store what the background applies.
    RunStep("background", &Widget::CreateBackground);
    // Frameless window, the title bar (its own event filter on this window) and the main layout.
    RunStep("frame and title bar", &Widget::CreateFrame);
    // The tool bar, the query window. The path bar (search edit and button disabled), the file tree with the
    // file-views road, StartInitFolder(); both into the layout. The layout aligned to the top.
    RunStep("tool bar", &Widget::CreateToolBar);
    // The status line (progress bar hidden), the quick-location list. The settings menu, hidden.
    RunStep("status line and settings menu", &Widget::CreateStatusLineAndMenu);
    // The skin chooser and the language window for the appearance road, the version window with the update road (its
    // latest-version field from "Version"); then the logout and cancellation confirmations and the verification
    // dialog.
    RunStep("skin, language and version windows", &Widget::CreateAppearanceWindows);
    RunStep("account confirmations and verification", &Widget::CreateAccountWindows);
    // The feedback window and the login panel (application-modal). The pack road with its windows: the chooser with
    // index 0, the packing dialog and its advanced settings, the chooser with index 2, the user picker
    // (application-modal) with its suggestion list as its child, 340 x 80.
    RunStep("feedback and login windows", &Widget::CreateFeedbackAndLoginWindows);
    RunStep("packing dialog and user picker", &Widget::CreatePackingDialogs);
    // The unpack road with the unpacking dialog and the chooser with index 1 (the tool bar's unpack button shows
    // it), then the device information and the device identifier request.
    RunStep("unpacking dialog", &Widget::CreateUnpackingDialog);
    RunStep("device information", &Widget::CreateDeviceInformation);
    // The password prompt, the add-files chooser (index 0), the rename dialog.
    RunStep("password prompt", &Widget::CreatePasswordPrompt);
    RunStep("add-files chooser", &Widget::CreateAddFilesChooser);
    RunStep("rename dialog", &Widget::CreateRenameDialog);
    // The update prompt, handed to the update road. The prompt's switch from the store.
    RunStep("update prompt", &Widget::CreateUpdatePrompt);
    RunStep("update prompt switch", &Widget::ReadUpdateSwitch);
    // The remaining connections of the main window.
    RunStep("connections", &Widget::ConnectMainWindow);
    // The update road's version check (sent only while online).
    RunStep("version check", &Widget::GetCurrentVersion);
    // Automatic login: DecryptConfigValue(ReadConfig("loginstate"), 3, true).
    RunStep("automatic login", &Widget::StartAutoLogin);
    // The notices.
    RunStep("notices", &Widget::FetchNotices);
}

Widget::~Widget()
{
    for (const QPointer<QWidget>& window : qAsConst(m_ownedWindows))
        delete window.data();
}

void Widget::RunStep(const char* name, Step step)
{
    m_startupSteps.append(QString::fromUtf8(name));
    (this->*step)();
}

void Widget::SetStartValues()
{
    setObjectName(QStringLiteral("Widget"));
}

void Widget::CreateProgressWindowAndPipeline()
{
    // The progress window of command-line tasks; 100 means idle.
    ProgressDialog* progressWindow = OwnWindow(new ProgressDialog);
    progressWindow->setValue(100);
    m_store.setServerBase(varnix::DeploymentSettings::current().serviceBase);

    m_pipeline = new varnix::RequestPipeline(this);
    m_pipeline->setServerBase(m_store.serverBase());
    CreateSession();
    ConnectPipeline();
    CreateArchiveServices(progressWindow);
}

void Widget::ConnectPipeline()
{
    // The device identifier's hash arrives on the GUI thread.
    connect(m_pipeline, &varnix::RequestPipeline::DeviceIdReady, m_session, &varnix::Session::ApplyDeviceId);
    // A request that finds the login expired returns the window to the logged-out state: the account flows
    // connect that in the connections step (ConnectMainWindow), after the request's own handler and the transport's
    // box.
}

void Widget::WatchNetwork()
{
    varnix::NetworkStatus& status = varnix::NetworkStatus::instance();
    m_session->setNetworkOnline(status.isOnline());
    connect(&status, &varnix::NetworkStatus::onlineChanged, m_session, &varnix::Session::OnNetworkUpdate);
}

void Widget::PlaceWindow()
{
    const double scale = WindowStyle::uiScale();
    qDebug() << "缩放比:" << scale;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(WindowStyle::scaled(1000, scale), WindowStyle::scaled(620, scale));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    setWindowTitle(QStringLiteral("Varnix-文件管控专家"));
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
}

void Widget::ConnectMainWindow()
{
    ConnectFrame();
    ConnectFileViews();
    // The tool bar's pack button, the packing dialog's buttons and signals, the user picker.
    ConnectPackRoad();
    // The tool bar's unpack button, the unpacking dialog's buttons, the unpack chooser, the tree's "解压到".
    ConnectUnpackRoad();
    // The catalog and its edits: the password prompt, the path bar's up button, the tree's double click, drops,
    // drag-out and context menu, the add-files chooser, the rename dialog, the tool bar's delete button.
    ConnectCatalog();
    // The title bar's login and help buttons, the tool bar's query and help buttons, the account windows, the
    // settings menu's entries (OnSettingsMenuItem), the packing dialog's login request.
    ConnectAccount();
    // changebk, the skin, language, version and update windows, and their settings-menu entries.
    ConnectAppearance();
    ConnectVersion();

    // Starting an update ends the program the one way it always ends.
    connect(this, &Widget::closeSoftware, this, [this]() {
        close();
        KillSelf();
    });
}

void Widget::mousePressEvent(QMouseEvent* event)
{
    // A press on the window's own background while the quick-location list is shown only hides the list.
    if (m_fileViews->quickLocations()->isVisible()) {
        m_fileViews->quickLocations()->hide();
        return;
    }
    QWidget::mousePressEvent(event);
}
