#pragma once

#include "core/engine/ArchiveOperation.h"
#include "core/engine/FreeSpaceWatcher.h"
#include "flows/ArchiveStarter.h"
#include "flows/LoginAccess.h"
#include "flows/UnpackRequest.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class ArchiveProgress;
class OpenArchiveState;
class CommandLineRun;
class DeCompressUI;
class QAbstractButton;
class QLineEdit;
class SelectDialog;
class SiblingDeletion;
class TreeWidgetUI;

namespace varnix {
struct RequestHooks;
}

// The unpack road: the unpacking dialog and the three ways it opens with a proposed target, its OK, the rule read
// of the archive, the permission question at the service where a rule demands it, the extraction, the record, and
// the deletion of the archive with its sibling volumes when the person asked for it. Each unpack carries its own
// request from the rule read to the deletion, so a late answer never acts on another archive. It owns its state;
// the windows are handed over once (see Windows), and the open archive, the preview and the drag-out it
// reaches through the services below. GUI thread only (the rule read runs on a thread of its own and reports back
// here).
class UnpackRoad : public QObject
{
    Q_OBJECT

public:
    // The windows the road drives: the dialog and the chooser are the road's own, made by the main window for it
    // and handed over at the road's creation (the main window deletes them when it goes); the rest are the main
    // window's.
    struct Windows
    {
        QWidget* mainWindow = nullptr; // the dialog opens centred on it
        QAbstractButton* unpackButton = nullptr; // the tool bar's unpack button
        DeCompressUI* dialog = nullptr;
        SelectDialog* unpackChooser = nullptr; // the archive to unpack, without a selection
        TreeWidgetUI* tree = nullptr; // the main tree: its selection, and whether it shows an archive
        QLineEdit* pathLine = nullptr; // the path bar's line
    };
    struct Services
    {
        ArchiveProgress* progress = nullptr;
        CommandLineRun* run = nullptr;
        LoginAccess login;
        ArchiveStarter start = &varnix::StartArchiveOperation;
        // The online flag, and this device's hardware address for the permission question.
        std::function<bool()> online;
        std::function<QString()> macAddress;
        // Asks the service whether this device may unpack the archive of `fileMark` (ServiceRecords); false when
        // nothing went out.
        std::function<bool(const QString& fileMark, const QString& mac, const varnix::RequestHooks& hooks)>
            askPermission;
        // Records a successful unpack at the service (ServiceRecords::AddUnpackRecord).
        std::function<void(const QString& fileName, const QString& fileId, const QString& outputFolder)> recordUnpack;
        // The main tree's open archive: whether the tree shows one, its password, and the archive the catalog or
        // the last unpack worked on.
        OpenArchiveState* openArchive = nullptr;
        // Lists the folder of the archive worked on (after an unpack of the dialog).
        std::function<void()> showArchiveFolder;
        // Hides the settings menu and the quick-location list where they are shown.
        std::function<void()> hidePopups;
        // Ends the program (a command-line unpack given up).
        std::function<void()> endProgram;
    };

    // Keeps the windows and the services; nothing is connected before Wire.
    UnpackRoad(const Windows& windows, Services services, QObject* parent = nullptr);
    // Connects the windows. Once, in the main window's connection step.
    void Wire();

    // The road's own windows.
    DeCompressUI* dialog() const { return m_windows.dialog; }
    SelectDialog* unpackChooser() const { return m_windows.unpackChooser; }

    // ===== The unpacking dialog =====

    // The unpack button: the file chooser with nothing selected, else the dialog for the archive or the entries.
    void OnDecompressButton();
    void PrepareDecompressDialog();
    // The file chooser's archive: unpacked whole into a free folder named after it.
    void OnDecompressPathsChosen(QVector<QString> paths);
    // The tree's "解压到": the selected entries into the home folder.
    void OnTreeDecompressRequest();
    // OK: the password's length, a target, no folder of its name, not busy; then the rule read, the dialog hidden.
    void OnDecompressOk();
    // Cancel: the dialog emptied and hidden, its target box refilled; a command-line run ends.
    void OnDecompressCancel();

    // ===== The unpack =====

    // The dialog's unpack: ExtractEntries of the dialog's target and entries, for the dialog.
    void StartGetRule();
    // Asks for an unpack: takes what it needs now (the target, password and delete box as the dialog shows them,
    // the archive, the entries, the origin) into its own request and reads the archive's rule and file mark on a
    // thread of its own. A preview or a drag-out puts its target and the open archive's password into the dialog's
    // fields first, as the dialog's own unpack reads them, and hears the end through `done` (once, on the GUI thread,
    // while `context` lives): extracted after success, not extracted after a refusal, a failure or a drop.
    void ExtractEntries(const EntryExtraction& extraction, QObject* context, ExtractionDone done);
    // ExtractEntries of this road, for the preview and the drag-out.
    EntryExtractor Extractor();
    // The values the unpacking dialog holds; and its target and password fields for an extraction of the open
    // archive (the default archive password is never shown: the field stays empty for it).
    struct UnpackOptions
    {
        QString target;
        QString password; // the default archive password for an empty field
        bool deleteArchive = false;
    };
    UnpackOptions ReadUnpackOptions() const;
    void FillUnpackDialog(const QString& target, const QString& archivePassword);
    // The rule and mark of the request's archive arrived: rule 0 unpacks; a rule asks the service while online and
    // is refused with a box offline.
    void OnRuleAndFileId(UnpackRequest request, int rule, const QString& mark);
    // Asks the service whether this device may unpack the request's archive.
    void AskDecompressPermission(const UnpackRequest& request);
    // The service's answer for that request: allowed unpacks; view only and refusals get their box; an expired
    // login empties the stored token and the login flag.
    void OnCanDecompressReply(UnpackRequest request, int code, const QJsonObject& reply);
    // Deletes the request's archive and every file of its folder with the same suffix and file mark.
    void DeleteSiblingVolumes(const UnpackRequest& request);

    // The entries a catalog unpack extracts, taken when it was asked for; {0} for a whole archive.
    const QVector<int>& entryIds() const { return m_decompressIds; }
    void setEntryIds(const QVector<int>& ids) { m_decompressIds = ids; }
    // The archive chosen in the unpack chooser for the dialog now open; empty when the dialog works on the tree's
    // archive.
    const QString& chosenArchive() const { return m_chosenArchive; }
    // How long after an unpack's start the free-space check looks (tests shorten it).
    void setFreeSpaceCheckDelayMs(int ms) { m_freeSpaceCheckDelayMs = ms; }

signals:
    // A rule was read that needs the service's permission; a successful unpack's archive and volumes are to go.
    void HavaGetFileRuleAndFileId(UnpackRequest request);
    void DecompressDeleteVnxFile(UnpackRequest request);
    // A preview's or a drag-out's extraction succeeded (before its requester hears of it).
    void openDoubleClickFileInVnx(UnpackRequest request);
    // An unpack ended without extracting anything: refused, failed, or dropped while another operation ran.
    void UnpackFailed(UnpackRequest request);

private:
    void ConnectWindows();
    QVector<int> SelectedEntryIds() const;
    // Extracts an allowed request when no other archive operation runs; drops it otherwise.
    void StartDecompress(const UnpackRequest& request);
    // After a successful extraction of the dialog: the archive's folder is listed again.
    void OnUpdateuiAfterDecompress(const UnpackRequest& request);
    // The end of an extraction: after success the requester of a preview or drag-out hears of it, or the view is
    // refreshed; then the deletion of the archive and its sibling volumes when the request asked for it, and the
    // record; a command-line run ends after a failure's box.
    void OnDecompressEnd(const UnpackRequest& request, const varnix::ArchiveOutcome& outcome);
    // A request that ends without an extraction: its requester hears of it, and a command-line run ends (after its
    // box).
    void EndBatchRunOnFailure(const UnpackRequest& request);
    // Hands the end of a preview's or drag-out's extraction to whoever asked for it.
    void Report(const UnpackRequest& request, bool extracted);

    // Who waits for an extraction's end.
    struct Waiting
    {
        QPointer<QObject> context;
        ExtractionDone done;
    };

    Windows m_windows;
    Services m_services;
    QHash<int, Waiting> m_waiting; // by UnpackRequest::extraction
    int m_lastExtraction = 0;
    QVector<int> m_decompressIds;
    // Kept apart from the open archive, which names the catalog's archive for the catalog's own edits.
    QString m_chosenArchive;
    QList<SiblingDeletion*> m_siblingDeletions; // the first one runs, the others wait their turn
    int m_freeSpaceCheckDelayMs = varnix::getDiskSize::DefaultDelayMs;
};
