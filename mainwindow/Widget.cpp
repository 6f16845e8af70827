#include "mainwindow/ProgramEnd.h"
#include "mainwindow/WidgetSetup.h"

#include "widgets/WindowStyle.h"

#include "dialogs/ProgressDialog.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileViewsRoad.h"

#include "core/net/RequestPipeline.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/Logging.h"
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
    Setup::Run(this);
}

Widget::~Widget()
{
    for (const QPointer<QWidget>& window : qAsConst(m_ownedWindows))
        delete window.data();
}

void Widget::Setup::Run(Widget* w)
{
    // The start-up sequence. Each step runs once, in this order, and notes its name in startupSteps(); the
    // connections a step's threads reach are made before the step starts them.
    struct Step
    {
        const char* name;
        void (*run)(Widget*);
    };
    static const Step steps[] = {
        // Object name and start values.
        {"start values", &SetStartValues},
        // The progress window of command-line tasks (idle at 100), the service address, the request pipeline.
        {"progress window and request pipeline", &CreateProgressWindowAndPipeline},
        // The online state from the start, and every change of it.
        {"network status", &WatchNetwork},
        // UI scale, size, place on the primary screen, title and icon.
        {"window geometry", &PlaceWindow},
        // The file watcher program.
        {"file watcher", &StartWatchFile},
        // Data folder cleaned, its folders and files made; the updater's leftovers removed; the image folder.
        {"data folders", &PrepareDataFolders},
        // The stored token into memory; the store created when missing.
        {"configuration store", &OpenStore},
        // The appearance road with the background label and movie from "backgroundpath"/"originalpath", beneath
        // everything made later; then the connections that store what the background applies.
        {"background", &CreateBackground},
        // Frameless window, the title bar (its own event filter on this window) and the main layout.
        {"frame and title bar", &CreateFrame},
        // The tool bar, the query window. The path bar (search edit and button disabled), the file tree with the
        // file-views road, StartInitFolder(); both into the layout. The layout aligned to the top.
        {"tool bar", &CreateToolBar},
        // The status line (progress bar hidden), the quick-location list. The settings menu, hidden.
        {"status line and settings menu", &CreateStatusLineAndMenu},
        // The skin chooser and the language window for the appearance road, the version window with the update
        // road (its latest-version field from "Version"); then the logout and cancellation confirmations and the
        // verification dialog.
        {"skin, language and version windows", &CreateAppearanceWindows},
        {"account confirmations and verification", &CreateAccountWindows},
        // The feedback window and the login panel (application-modal). The pack road with its windows: the chooser
        // with index 0, the packing dialog and its advanced settings, the chooser with index 2, the user picker
        // (application-modal) with its suggestion list as its child, 340 x 80.
        {"feedback and login windows", &CreateFeedbackAndLoginWindows},
        {"packing dialog and user picker", &CreatePackingDialogs},
        // The unpack road with the unpacking dialog and the chooser with index 1 (the tool bar's unpack button
        // shows it), then the device information and the device identifier request.
        {"unpacking dialog", &CreateUnpackingDialog},
        {"device information", &CreateDeviceInformation},
        // The preview and the drag-out, the password prompt, the add-files chooser (index 0), the rename dialog.
        {"password prompt", &CreatePasswordPrompt},
        {"add-files chooser", &CreateAddFilesChooser},
        {"rename dialog", &CreateRenameDialog},
        // The update prompt, handed to the update road. The prompt's switch from the store.
        {"update prompt", &CreateUpdatePrompt},
        {"update prompt switch", &ReadUpdateSwitch},
        // The remaining connections of the main window.
        {"connections", &ConnectMainWindow},
        // The update road's version check (sent only while online).
        {"version check", &GetCurrentVersion},
        // Automatic login: DecryptConfigValue(the stored "loginstate", 3, true).
        {"automatic login", &StartAutoLogin},
        // The notices.
        {"notices", &FetchNotices},
    };
    for (const Step& step : steps) {
        w->m_startupSteps.append(QString::fromUtf8(step.name));
        step.run(w);
    }
}

void Widget::Setup::SetStartValues(Widget* w)
{
    w->setObjectName(QStringLiteral("Widget"));
}

void Widget::Setup::CreateProgressWindowAndPipeline(Widget* w)
{
    // The progress window of command-line tasks; 100 means idle.
    ProgressDialog* progressWindow = w->OwnWindow(new ProgressDialog);
    progressWindow->setValue(100);
    w->m_store.setServerBase(varnix::DeploymentSettings::current().serviceBase);

    w->m_pipeline = new varnix::RequestPipeline(w);
    w->m_pipeline->setServerBase(w->m_store.serverBase());
    CreateSession(w);
    ConnectPipeline(w);
    CreateArchiveServices(w, progressWindow);
}

void Widget::Setup::ConnectPipeline(Widget* w)
{
    // The device identifier's hash arrives on the GUI thread.
    QObject::connect(w->m_pipeline, &varnix::RequestPipeline::DeviceIdReady, w->m_session,
                     &varnix::Session::ApplyDeviceId);
    // A request that finds the login expired returns the window to the logged-out state: the account flows
    // connect that in the connections step (ConnectMainWindow), after the request's own handler and the transport's
    // box.
}

void Widget::Setup::WatchNetwork(Widget* w)
{
    varnix::NetworkStatus& status = varnix::NetworkStatus::instance();
    w->m_session->setNetworkOnline(status.isOnline());
    QObject::connect(&status, &varnix::NetworkStatus::onlineChanged, w->m_session, &varnix::Session::OnNetworkUpdate);
}

void Widget::Setup::PlaceWindow(Widget* w)
{
    const double scale = WindowStyle::uiScale();
    qCDebug(lcStartup) << "缩放比:" << scale;
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w->resize(WindowStyle::scaled(1000, scale), WindowStyle::scaled(620, scale));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        w->move((area.width() - w->width()) / 2, (area.height() - w->height()) / 2);
    }
    w->setWindowTitle(QStringLiteral("Varnix-文件管控专家"));
    w->setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
}

void Widget::Setup::ConnectMainWindow(Widget* w)
{
    ConnectFrame(w);
    ConnectFileViews(w);
    // The tool bar's pack button, the packing dialog's buttons and signals, the user picker.
    ConnectPackRoad(w);
    // The tool bar's unpack button, the unpacking dialog's buttons, the unpack chooser, the tree's "解压到".
    ConnectUnpackRoad(w);
    // The catalog and its edits: the password prompt, the path bar's up button, the tree's double click, drops,
    // drag-out and context menu, the add-files chooser, the rename dialog, the tool bar's delete button.
    ConnectCatalog(w);
    // The title bar's login and help buttons, the tool bar's query and help buttons, the account windows, the
    // settings menu's entries (OnSettingsMenuItem), the packing dialog's login request.
    ConnectAccount(w);
    // changebk, the skin, language, version and update windows, and their settings-menu entries.
    ConnectAppearance(w);
    ConnectVersion(w);

    // Starting an update ends the program the one way it always ends.
    QObject::connect(w, &Widget::closeSoftware, w, [w]() {
        w->close();
        w->KillSelf();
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
