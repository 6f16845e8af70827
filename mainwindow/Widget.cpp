#include "Widget.h"
#include "mainwindow/ProgramEnd.h"

#include "widgets/WindowStyle.h"

#include "dialogs/ProgressDialog.h"
#include "fileviews/DropDownList.h"
#include "fileviews/SelectDialog.h"

#include "core/net/RequestPipeline.h"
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
{
    // The start-up sequence. Each step runs once, in this order; the connections a step's threads reach are made
    // before the step starts them. Places where later areas add their windows are marked [area].

    // 1. Object name and start values; m_packChooser: the chooser with index 0.
    RunStep("1 start values", &Widget::InitMembers);
    // 2. The progress window of command-line tasks (idle at 100), the service address, the request pipeline.
    RunStep("2 progress window and request pipeline", &Widget::InitProgressAndService);
    // 3. The online state from the start, and every change of it.
    RunStep("3 network status", &Widget::WatchNetwork);
    // 4, 5. UI scale, size, place on the primary screen, title and icon.
    RunStep("5 window geometry", &Widget::PlaceWindow);
    // 6. The file watcher program.
    RunStep("6 file watcher", &Widget::StartWatchFile);
    // 7. Data folder cleaned, its folders and files made; the updater's leftovers removed; the image folder.
    RunStep("7 data folders", &Widget::PrepareDataFolders);
    // 8. The stored token into memory; the store created when missing.
    RunStep("8 configuration store", &Widget::OpenStore);
    // 9. The background label and movie from "backgroundpath"/"originalpath", beneath everything made later; then
    //    the updateiniFile and updateOriginalpath connections.
    RunStep("9 background", &Widget::CreateBackground);
    // 10. Frameless window, the title bar (its own event filter on this window) and the main layout.
    RunStep("10 frame and title bar", &Widget::CreateFrame);
    // 11. The tool bar, m_queryUi. The path bar (search edit and button disabled), the file tree with
    //     StartInitFolder(m_treeWidget); both into the layout. The layout aligned to the top.
    RunStep("11 tool bar", &Widget::CreateToolBar);
    // 12. The status line (progress bar hidden), m_quickLocationList. The settings menu, hidden.
    RunStep("12 status line and settings menu", &Widget::CreateStatusLineAndMenu);
    // 13. changeBKUi, m_languageUi, m_versionUi (its latest-version field from "Version");
    //     then m_cancelAccountUi, m_quitLoginUi, m_verificationUi.
    RunStep("13 skin, language and version windows", &Widget::CreateAppearanceWindows);
    RunStep("13 account confirmations and verification", &Widget::CreateAccountWindows);
    // 14. m_helpUi, m_loginUi (application-modal). The packing dialog and its advanced settings. The chooser with
    //     index 2. The user picker (application-modal) with m_userSuggestList as its child, 340 x 80.
    RunStep("14 feedback and login windows", &Widget::CreateFeedbackAndLoginWindows);
    RunStep("14 packing dialog and user picker", &Widget::CreatePackingDialogs);
    // 15. The unpacking dialog and the chooser with index 1 (the tool bar's unpack button shows it), then the device
    //     information and the device identifier request.
    RunStep("15 unpacking dialog", &Widget::CreateUnpackingDialog);
    RunStep("15 device information", &Widget::CreateDeviceInformation);
    // 16. The password prompt, the add-files chooser (index 0), the rename dialog.
    RunStep("16 password prompt", &Widget::CreatePasswordPrompt);
    RunStep("16 add-files chooser", &Widget::CreateAddFilesChooser);
    RunStep("16 rename dialog", &Widget::CreateRenameDialog);
    // 17. m_updateUi. The update prompt's switch from the store.
    RunStep("17 update prompt", &Widget::CreateUpdatePrompt);
    RunStep("17 update prompt switch", &Widget::ReadUpdateSwitch);
    // 18. The remaining connections of the main window.
    RunStep("18 connections", &Widget::ConnectMainWindow);
    // 19. GetCurrentVersion (sent only while online).
    RunStep("19 version check", &Widget::GetCurrentVersion);
    // 20. Automatic login: DecryptConfigValue(ReadConfig("loginstate"), 3, true).
    RunStep("20 automatic login", &Widget::StartAutoLogin);
    // 21. The notices.
    RunStep("21 notices", &Widget::FetchNotices);
}

Widget::~Widget()
{
    for (const QPointer<QWidget>& window : qAsConst(m_ownedWindows))
        delete window.data();
    // A deletion still running reports to nobody now; the holds it took on the program's end go with the window.
    for (; m_sourceDeletionsPending > 0; --m_sourceDeletionsPending)
        ReleaseProgramEnd();
}

void Widget::RunStep(const char* name, Step step)
{
    m_startupSteps.append(QString::fromUtf8(name));
    (this->*step)();
}

void Widget::InitMembers()
{
    setObjectName(QStringLiteral("Widget"));
    m_menuPosition = SettingsMenuPosition();
    m_previewPending = m_dragOutPending = false;
    m_packChooser = OwnWindow(new SelectDialog(0));
}

void Widget::InitProgressAndService()
{
    m_progressDialog = OwnWindow(new ProgressDialog);
    m_progressDialog->setValue(100);
    m_serverBase = varnix::DeploymentSettings::current().serviceBase;
    isbatwork = 0;

    m_pipeline = new varnix::RequestPipeline(this);
    m_pipeline->setServerBase(m_serverBase);
    SetLoggedIn(false);
    ConnectPipeline();
}

void Widget::ConnectPipeline()
{
    // The device identifier's hash arrives on the GUI thread.
    connect(m_pipeline, &varnix::RequestPipeline::DeviceIdReady, this, &Widget::ApplyDeviceId);
    // A request that finds the login expired returns the window to the logged-out state: the account flows
    // connect that (step 18), after the request's own handler and the transport's box.
}

void Widget::WatchNetwork()
{
    varnix::NetworkStatus& status = varnix::NetworkStatus::instance();
    SetNetworkOnline(status.isOnline());
    connect(&status, &varnix::NetworkStatus::onlineChanged, this, &Widget::OnNetworkUpdate);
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

void Widget::ReadUpdateSwitch()
{
    ReadConfig(QStringLiteral("isTip"), m_isTip);
    qDebug() << "istip:" << m_isTip;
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
    if (m_quickLocationList && m_quickLocationList->isVisible()) {
        m_quickLocationList->hide();
        return;
    }
    QWidget::mousePressEvent(event);
}
