#pragma once

#include "core/engine/ArchiveOperation.h"
#include "core/engine/FreeSpaceWatcher.h"
#include "core/platform/MessageCatalogue.h"
#include "dialogs/PackJob.h"
#include "dialogs/PackOptions.h"
#include "dialogs/PackRecord.h"
#include "dialogs/SourceDeletion.h"
#include "flows/ArchiveStarter.h"
#include "flows/LoginAccess.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class AllowedUsers;
class ArchiveProgress;
class OpenArchiveState;
class CommandLineRun;
class CompressAdvancedUI;
class CompressUI;
class DropDownList;
class QAbstractButton;
class QLineEdit;
class QListWidgetItem;
class QTreeWidgetItem;
class QWidget;
class SelectDialog;
class SelectUsers;
class TreeWidgetUI;

namespace varnix {
struct RequestHooks;
}

// The pack road: the packing dialog with its advanced settings and allowed users and devices, the checks of OK, the
// pack of the tree's selection, the command-line list or the file chooser's list, and its end: the record at the
// service, the deletion of the sources and the listing of the archive's folder. It owns its state; the windows are
// handed over once (see Windows), and everything else it reaches through the services below.
// GUI thread only (the source deletion runs on a thread of its own and reports back here).
class PackRoad : public QObject
{
    Q_OBJECT

public:
    // The windows the road drives: the dialogs, the user picker and the choosers are the road's own, made by the
    // main window for it and handed over at the road's creation (the main window deletes them when it goes); the
    // rest are the main window's.
    struct Windows
    {
        QWidget* mainWindow = nullptr; // the dialogs open centred on it
        QAbstractButton* packButton = nullptr; // the tool bar's pack button
        CompressUI* dialog = nullptr;
        CompressAdvancedUI* advanced = nullptr;
        SelectUsers* picker = nullptr;
        DropDownList* suggestionList = nullptr; // the picker's suggestions
        SelectDialog* packChooser = nullptr; // what to pack, without a selection
        SelectDialog* browseChooser = nullptr; // the dialog's browse button
        TreeWidgetUI* tree = nullptr; // the main tree: its selection, and whether it shows an archive
        QLineEdit* pathLine = nullptr; // the path bar's line
    };
    // What the road asks of the rest of the program.
    struct Services
    {
        ArchiveProgress* progress = nullptr;
        CommandLineRun* run = nullptr;
        LoginAccess login;
        ArchiveStarter start = &varnix::StartArchiveOperation;
        // The main tree's open archive: while the tree shows one, the pack button without a selection opens nothing.
        OpenArchiveState* openArchive = nullptr;
        // Records a pack at the service (ServiceRecords::AddSecretLog).
        std::function<void(const PackRecord::Fields& fields)> record;
        // The user search and the recent users at the service (the request pipeline's).
        std::function<bool(const QJsonObject& body, const varnix::RequestHooks& hooks)> searchUsers;
        std::function<bool(const varnix::RequestHooks& hooks)> recentUsers;
        // Hides the settings menu and the quick-location list.
        std::function<void()> hidePopups;
        // Lists a folder of the disk in the main tree (folders and archives only), the path line showing it.
        std::function<void(const QString& folder)> showFolder;
        // Ends the program (a command-line pack given up).
        std::function<void()> endProgram;
        // While held, the end of the program waits (a deletion is never cut off halfway); whether it has begun.
        std::function<void()> holdProgramEnd = []() {};
        std::function<void()> releaseProgramEnd = []() {};
        std::function<bool()> programEnding = []() { return false; };
    };

    // Keeps the windows and the services; nothing is connected before Wire.
    PackRoad(const Windows& windows, Services services, QObject* parent = nullptr);
    ~PackRoad() override;
    // Makes the allowed-users lists, the busy check of a pending source deletion and the connections of the
    // windows. Once, in the main window's connection step.
    void Wire();

    // The road's own windows.
    CompressUI* dialog() const { return m_windows.dialog; }
    CompressAdvancedUI* advancedWindow() const { return m_windows.advanced; }
    SelectUsers* userPicker() const { return m_windows.picker; }
    DropDownList* userSuggestions() const { return m_windows.suggestionList; }
    SelectDialog* packChooser() const { return m_windows.packChooser; }
    SelectDialog* browseChooser() const { return m_windows.browseChooser; }

    // ===== Packing dialog and advanced settings =====

    // The pack button: resets the dialog for a new pack and opens it for the tree's selection, or the file chooser
    // without one.
    void OnCompressButton();
    void OpenCompressDialog();
    void ClearCompressPasswordAgain();
    // Everything the packing dialog and its advanced settings hold, with the record's permissions they give.
    PackOptions ReadPackOptions() const;
    // The file chooser's list: kept as the paths to pack, the name proposed, the dialog reset and shown.
    void OnCompressPathsChosen(QVector<QString> paths);
    // A free archive name next to `path` into the name box.
    void ProposeArchiveName(const QString& path);
    // Puts a proposed archive name into the name box; its folder is where a relative name typed later goes.
    void SetProposedArchiveName(const QString& name);
    // The browse button and its chooser: only the proposed name changes.
    void OnChooseFilesToCompress();
    void OnSendCompressPaths(QVector<QString> paths);
    // OK after the dialog's own check: the passwords, the time window, the target, then the start when idle.
    void OnCompressDialogOk();
    void OnCompressCancel();
    void OnCloseCompressUi();
    // "高级设置": the advanced window for a logged-in user, else "请先登录账号！" and the login panel.
    void OnAdvancedButton();

    // ===== Allowed users and devices, user look-ups =====

    void OnCompressUsersButton();
    void OnCompressUsersTab();
    void OnRemoveCompressUser();
    void OnAddMacRow();
    void OnClearDevicesButton();
    void OnSelectUsersTextChanged(const QString& text);
    void OnSelectUsersSearch();
    void OnSelectUserDoubleClicked(QTreeWidgetItem* item);
    void OnUserSuggestionDoubleClicked(QListWidgetItem* row);
    void OnSelectUsersClosed();
    void OnSelectUsersClicked();
    // The user search and the recent users at the service; logged out: "请先登录账号" and the login panel.
    void GetUserList(const QString& searchValue);
    void GetLatelyUserList();
    AllowedUsers* allowedUsers() const { return m_allowedUsers; }

    // ===== The pack and its end =====

    // Packs the main tree's selected rows; with none selected, the command-line list (a command-line run).
    void StartCompressSelection();
    // Packs the file chooser's list.
    void StartCompressPaths(QVector<QString> paths);
    // Receives GotoVnxPath: the deletion of that pack's sources and the refresh, posted to the GUI thread.
    void OnGotoVnxPath(const QString& archivePath);
    // A pack whose sources are to go has ended and they are not all gone yet. Nothing else starts meanwhile.
    bool SourceDeletionPending() const;

    // The paths to pack without a selection: the command-line list or the file chooser's.
    const QVector<QString>& compressPaths() const { return m_compressPaths; }
    void setCompressPaths(const QVector<QString>& paths) { m_compressPaths = paths; }
    // The sources of the pack that runs or ran last.
    const QVector<QString>& lastSources() const { return m_lastSources; }
    // What deletes the sources on the deletion's thread (tests hold it there).
    void setSourceDeleter(SourceDeletion::Deleter deleter) { m_sourceDeleter = std::move(deleter); }
    // How long after a pack's start the free-space check looks (tests shorten it).
    void setFreeSpaceCheckDelayMs(int ms) { m_freeSpaceCheckDelayMs = ms; }

signals:
    // A pack succeeded: its archive, as the pack started with it.
    void GotoVnxPath(QString vnxPath);
    // The sources of the pack that wrote `archivePath` were deleted, but for `failed`, whose boxes have been shown;
    // the archive's folder is being listed.
    void SourcesDeleted(QString archivePath, QStringList failed);

private:
    // The states the dialogs are put in: at every opening (volume, delete box, repeated password), for a selection
    // before and after the dialog shows, for the file chooser's paths, and at cancel. The two openings reset
    // different fields in different orders and leave the others as the previous use left them.
    enum class PackReset { Opening, Selection, SelectionShown, ChosenPaths, Cancel };
    // Every value the road writes into the dialogs but the proposed name (SetProposedArchiveName).
    void ResetPackDialogs(PackReset reset);
    void ConnectWindows();
    // Reads the dialogs for a pack of `sources` and starts it; false when nothing may be packed.
    bool StartPack(const QVector<QString>& sources, bool fromChooser);
    // The paths the OK would pack: the selection's, the chooser's or the command-line list.
    QVector<QString> SelectedSources() const;
    // The login panel for a flow that found nobody logged in.
    void AskForLogin(varnix::Box box);
    // The end of a pack: the record after success, the chooser's list emptied for a pack of it, the source
    // deletion and the refresh after success, the end of a command-line run after a failure.
    void OnCompressEnd(const PackJob& job, const varnix::ArchiveOutcome& outcome);
    // Deletes the sources of the pack that wrote `archivePath` when its delete box was ticked at its start, on a
    // thread of its own, then (outside a command-line run) lists the archive's folder.
    void DeleteOriginalsAfterCompress(const QString& archivePath);
    static bool DeletesSources(const PackJob& job);
    // A deletion's end: its boxes, then the archive's folder.
    void OnSourcesDeleted(const PackJob& job, const QString& archivePath, const QStringList& failed);
    void ShowPackedFolder(const PackJob& job, const QString& archivePath);
    void OnLatelyUserListResult(int code);
    // Centres a window of the road on the main window.
    void CentreOnMainWindow(QWidget* window) const;

    Windows m_windows;
    Services m_services;
    AllowedUsers* m_allowedUsers = nullptr;
    QVector<QString> m_compressPaths;
    QVector<QString> m_lastSources;
    QHash<QString, PackJob> m_packsEnded; // successful packs whose sources wait for GotoVnxPath
    int m_sourceDeletionsPending = 0; // packs ended whose sources are still to be deleted
    bool m_compressOkAccepted = false; // the dialog's own check of this OK click passed
    QString m_proposedArchiveFolder; // the folder of the archive name proposed last
    SourceDeletion::Deleter m_sourceDeleter = &SourceDeletion::DeleteSources;
    int m_freeSpaceCheckDelayMs = varnix::getDiskSize::DefaultDelayMs;
};
