#pragma once

#include "account/AccountWindows.h"
#include "core/config/ProgramStore.h"
#include "core/engine/ArchiveOperation.h"
#include "core/net/RequestPipeline.h"
#include "flows/LoginAccess.h"
#include "flows/OpenArchive.h"
#include "flows/UnpackRequest.h"
#include "mainwindow/MainFrame.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class AccountFlows;
class AppearanceRoad;
class ArchiveProgress;
class CommandLineRun;
class PackRoad;
class ServiceRecords;
class UnpackRoad;
class UpdateRoad;
class BottomDate;
class Version;
class BtnActionBar;
class CatalogView;
class DragOutFlow;
class EntryEdits;
class PreviewFlow;
class FileSelectBar;
class FileViewsRoad;
class FolderListing;
class ProgressDialog;
class QVBoxLayout;
class SettingSelect;
class TitleBar;
class TreeWidgetUI;
namespace varnix {
class Session;
}

// The main window and the hub of the program: it owns every bar, window and dialog for the whole run, makes the
// roads and the services they share, hands them what they need and wires them; its constructor runs the start-up
// steps in their order. Each area's members are defined in a Widget*.cpp file of its own (the list is in
// docs/ARCHITECTURE.md, "The main window's files"). Lives on the GUI thread; every member is touched on the GUI
// thread only (workers post their changes there; the state they read lives in the session, whose flags are atomic).
class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget* parent = nullptr);
    ~Widget() override;

    // Names of the construction steps in the order they ran (for the start-up's tests and diagnostics).
    const QStringList& startupSteps() const { return m_startupSteps; }

    // ===== Start-up: file watcher and device information (WidgetDevice.cpp) =====

    // Starts the file watcher of the program folder, detached and without arguments; a missing or failing program
    // is ignored.
    void StartWatchFile();

    // ===== Configuration store (WidgetStore.cpp) =====

    // The configuration store with the start-up values that locate it (core/config/ProgramStore): the web
    // service's base address, the store's file (data folder + "/mycfg.cof") and the data folder with its "/".
    const varnix::ProgramStore* store() const { return &m_store; }

    // ===== Online and login state (WidgetOnline.cpp) =====

    // The online flag, the login flag and token, the device fields and identifier (core/net/Session); the window
    // shows the network icon on its onlineChanged, the device identifier on its deviceIdKnown, and returns to the
    // logged-out state on its offlineBegan.
    varnix::Session* session() const { return m_session; }
    // The logged-out state: login flag cleared, the title bar's login button back to "登录", the logged-in rows of
    // the settings menu removed. GUI thread.
    void ResetToLoggedOut();
    varnix::RequestPipeline* pipeline() const { return m_pipeline; }

    // ===== Frame and popups (WidgetFrame.cpp, mainwindow/MainFrame) =====

    // The frame's parts: the bars, the main file tree, the settings menu, the layout, where the settings menu opens.
    TitleBar* titleBar() const { return m_frame.titleBar(); }
    BtnActionBar* actionBar() const { return m_frame.actionBar(); }
    FileSelectBar* pathBar() const { return m_frame.pathBar(); }
    TreeWidgetUI* treeWidget() const { return m_frame.treeWidget(); }
    BottomDate* bottomDate() const { return m_frame.bottomDate(); }
    SettingSelect* settingSelect() const { return m_frame.settingSelect(); }
    QVBoxLayout* mainLayout() const { return m_frame.mainLayout(); }
    const SettingsMenuPosition& menuPosition() const { return m_frame.menuPosition(); }

    // Hides the settings menu and the quick-location list when a press lands elsewhere.
    void HidePopups();
    // Shows the network icon of the status line for the online state.
    void ShowNetworkIcon(bool online);

    // ===== File views: path bar, folder listing, quick locations (WidgetFileViews.cpp, fileviews/FileViewsRoad) =====

    // The path bar's handlers, the quick locations, the main tree's listings, the search and the selection.
    FileViewsRoad* fileViews() const { return m_fileViews; }
    // What fills the main tree: its listings, and the order whose tickets catalog reads take too.
    FolderListing* folderListing() const;

    // ===== Archive catalog view and entry edits (WidgetCatalog.cpp, flows/CatalogView, flows/EntryEdits) =====

    // The password prompt, the walk through the open archive's levels; the adds, deletes and renames of its entries.
    CatalogView* catalog() const { return m_catalog; }
    EntryEdits* entryEdits() const { return m_edits; }
    // The archive open in the main tree: its path, password and the levels entered (the flows share it).
    OpenArchive* openArchive() { return &m_openArchive; }

    // ===== Document preview and drag-out (WidgetPreview.cpp, flows/PreviewFlow, flows/DragOutFlow) =====

    PreviewFlow* preview() const { return m_preview; }
    DragOutFlow* dragOut() const { return m_dragOut; }
    // The unpacking dialog's target and password fields for an extraction from the open archive; the default
    // archive password leaves the password field empty.
    void FillUnpackFieldsForArchive(const QString& target);

    // ===== Account (WidgetAccount.cpp) =====

    // The account flows (made by the constructor's connection step; the login panel for other flows) and the
    // account windows (made in their start-up steps).
    AccountFlows* accountFlows() const { return m_account; }
    const AccountWindows* accountWindows() const { return &m_accountWindows; }

    // ===== Appearance: background, skins, interface language (WidgetAppearance.cpp) =====

    // The background, the skin chooser, the language window and the interface text table with its two routines.
    AppearanceRoad* appearance() const { return m_appearance; }

    // ===== Version and update (appearance/UpdateRoad.cpp) =====

    // The version window, the version check, the update prompt and the update start; the appearance road holds it.
    UpdateRoad* updateRoad() const;

    // ===== Shared services of the archive roads (flows/) =====

    // The command-line run, the progress display with the busy rule, the records at the service.
    CommandLineRun* commandLineRun() const { return m_commandLineRun; }
    ArchiveProgress* progress() const { return m_progress; }
    ServiceRecords* records() const { return m_records; }
    // The busy rule and the status line's bar, as the catalog's edits, the drag-out and the update ask for them.
    bool ArchiveIdle() const;
    bool StatusBarIdle() const;
    void SetMainProgress(int value);
    varnix::ArchiveCallbacks StartProgress(int mode, std::function<void(const varnix::ArchiveOutcome&)> end);

    // ===== Pack road (flows/PackRoad.cpp) =====

    // The packing dialog, its advanced settings, the allowed users, the pack, its record and the source deletion;
    // the road holds its windows (the main window makes them for it and deletes them when it goes).
    PackRoad* packRoad() const { return m_packRoad; }

    // ===== Unpack road (flows/UnpackRoad.cpp) =====

    // The unpacking dialog, the rule read, the permission question, the extraction, its record and the deletion
    // of the archive with its sibling volumes; the road holds the unpacking dialog and its chooser.
    UnpackRoad* unpackRoad() const { return m_unpackRoad; }

    // ===== End of the program (WidgetShutdown.cpp) =====

    // Ends the program: engine calls asked to stop, windows hidden, the process ends with 0 once the last call has
    // returned. Never blocks.
    void KillSelf();

signals:
    // The main window's own signals; each area adds the ones its flows emit.
    void closeSoftware();
    // An extraction for a preview or a drag-out is done. Emitted on the GUI thread.
    void openDoubleClickFileInVnx(UnpackRequest request);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Keeps a parentless window for the whole run; the main window deletes it when it goes itself (never during a
    // run: the program ends without destroying the main window).
    template <class Window> Window* OwnWindow(Window* window)
    {
        m_ownedWindows.append(window);
        return window;
    }

    using Step = void (Widget::*)();
    // Runs one construction step and notes its name.
    void RunStep(const char* name, Step step);

    // The start-up steps in the order the constructor runs them, each with the name it notes (StartWatchFile,
    // public, runs between them as "file watcher").
    void SetStartValues(); // "start values"
    void CreateProgressWindowAndPipeline(); // "progress window and request pipeline"
    void WatchNetwork(); // "network status"
    void PlaceWindow(); // "window geometry"
    void PrepareDataFolders(); // "data folders" (WidgetStore.cpp)
    void OpenStore(); // "configuration store" (WidgetStore.cpp)
    void CreateBackground(); // "background" (WidgetAppearance.cpp)
    void CreateFrame(); // "frame and title bar" (WidgetFrame.cpp)
    void CreateToolBar(); // "tool bar" (WidgetFrame.cpp)
    void CreateStatusLineAndMenu(); // "status line and settings menu" (WidgetFrame.cpp)
    void CreateAppearanceWindows(); // "skin, language and version windows" (WidgetAppearance.cpp)
    void CreateAccountWindows(); // "account confirmations and verification" (WidgetAccount.cpp)
    void CreateFeedbackAndLoginWindows(); // "feedback and login windows" (WidgetAccount.cpp)
    void CreatePackingDialogs(); // "packing dialog and user picker": the pack road (WidgetRoads.cpp)
    void CreateUnpackingDialog(); // "unpacking dialog": the unpack road (WidgetRoads.cpp)
    void CreateDeviceInformation(); // "device information" (WidgetDevice.cpp)
    void CreatePasswordPrompt(); // "password prompt" (WidgetCatalog.cpp)
    void CreatePreviewAndDragOut(); // of the password prompt (WidgetPreview.cpp)
    void CreateAddFilesChooser(); // "add-files chooser" (WidgetCatalog.cpp)
    void CreateRenameDialog(); // "rename dialog" (WidgetCatalog.cpp)
    void CreateUpdatePrompt(); // "update prompt" (WidgetVersion.cpp)
    void ReadUpdateSwitch(); // "update prompt switch" (WidgetVersion.cpp)
    void ConnectMainWindow(); // "connections"
    void GetCurrentVersion(); // "version check": the update road's (WidgetVersion.cpp)
    void StartAutoLogin(); // "automatic login" (WidgetAccount.cpp)
    void FetchNotices(); // "notices" (WidgetAccount.cpp)

    // The parts of the steps above.
    void ConnectPipeline(); // of the progress window and request pipeline
    void CreateSession(); // of the progress window and request pipeline (WidgetOnline.cpp)
    void CreateQueryWindow(); // of the tool bar (WidgetAccount.cpp)
    void CreateFileViews(); // of the tool bar (WidgetFileViews.cpp)
    void CreateQuickLocations(); // of the status line (WidgetFileViews.cpp)
    void FillQueryDeviceRows(); // of the device information (WidgetAccount.cpp)
    void FillDeviceInformation(); // of the device information: the dialogs' device fields (WidgetDialogs.cpp)
    QByteArray DeviceIdentifierInput() const;
    void ShowDeviceIdentifier(const QString& identifier);
    // The connections, in the order ConnectMainWindow makes them (ConnectUnpackRoad, below, after the pack road's).
    void ConnectFrame(); // (WidgetFrame.cpp)
    void ConnectFileViews(); // (WidgetFileViews.cpp)
    void ConnectPackRoad(); // (WidgetRoads.cpp)
    void ConnectCatalog(); // (WidgetCatalog.cpp)
    void ConnectAccount(); // (WidgetAccount.cpp)
    void ConnectAppearance(); // (WidgetAppearance.cpp)
    void ConnectVersion(); // (WidgetVersion.cpp)
    // Of the skin, language and version windows: the update road with the version window (WidgetVersion.cpp).
    void CreateUpdateRoad(Version* versionWindow);
    // Of the progress window and request pipeline: the command-line run, the progress display, the records
    // (WidgetRoads.cpp).
    void CreateArchiveServices(ProgressDialog* progressWindow);
    LoginAccess MakeLoginAccess();

    // The store's one value for `key` into `out`, and one value written (m_store's, for the areas' code).
    void ReadConfig(const QString& key, QString& out) const;
    void WriteConfig(const QString& key, const QString& value) const;
    // Whether the title bar's login button says that nobody is logged in.
    bool LoginButtonLoggedOut() const;
    // A reply said the login expired: the stored token is emptied and the login flag cleared (the transport's box
    // and the logged-out reset follow on their own).
    void ForgetExpiredLogin();

    void ConnectUnpackRoad(); // of the connections (WidgetRoads.cpp)

    QStringList m_startupSteps;
    MainFrame m_frame; // the bars, the main file tree, the settings menu and the layout
    QList<QPointer<QWidget>> m_ownedWindows;
    varnix::RequestPipeline* m_pipeline = nullptr;
    CommandLineRun* m_commandLineRun = nullptr;
    ArchiveProgress* m_progress = nullptr;
    ServiceRecords* m_records = nullptr;
    PackRoad* m_packRoad = nullptr;
    UnpackRoad* m_unpackRoad = nullptr;
    AppearanceRoad* m_appearance = nullptr;
    AccountFlows* m_account = nullptr;
    AccountWindows m_accountWindows;
    varnix::Session* m_session = nullptr;
    FileViewsRoad* m_fileViews = nullptr;
    CatalogView* m_catalog = nullptr;
    EntryEdits* m_edits = nullptr;
    OpenArchive m_openArchive;
    PreviewFlow* m_preview = nullptr;
    DragOutFlow* m_dragOut = nullptr;
    varnix::ProgramStore m_store; // the configuration store and the start-up values that locate it
};
