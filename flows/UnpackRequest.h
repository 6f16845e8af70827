#pragma once

#include "core/platform/MessageCatalogue.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class QObject;
class QTreeWidgetItem;

// What asked for an unpack.
enum class UnpackOrigin {
    Dialog, // the unpacking dialog's OK, or the "decompress" start mode through it
    Preview, // an archive entry opened for viewing
    DragOut, // entries dragged out of an archive
};

// One unpack, from the moment it is asked for through the rule read, the service's answer, the extraction, the
// record and the deletion of the archive: everything it needs is taken when it is asked for, so an answer that
// arrives late, or a dialog changed meanwhile, never makes it extract or delete another archive. A plain value,
// copied from step to step (each step's thread owns its copy); any thread.
struct UnpackRequest
{
    UnpackOrigin origin = UnpackOrigin::Dialog;
    QString archivePath;
    QString password; // the default archive password already put in for an empty field
    QString outputFolder; // the target box's text
    // The entries to extract: {0} for the whole archive (a folder listing, the file chooser, the start mode);
    // the entries chosen in a catalog otherwise; empty when a catalog unpack had nothing chosen.
    QVector<int> ids;
    bool fromCatalog = false; // asked while the tree showed an archive's catalog
    bool deleteArchive = false; // the dialog's delete box when the unpack was asked for
    int isbatwork = 0; // the run's mode when the unpack was asked for

    // Filled on the way.
    int rule = -1;
    QString fileMark; // 64 upper-case hexadecimal digits from the rule read
    int extractStatus = 0; // 200 allowed (rule 0, or the service's yes), 100 refused
    // The extraction asked for through UnpackRoad::ExtractEntries that this request carries out (0: none); the road
    // keeps who waits for its end under this number.
    int extraction = 0;

    bool wholeArchive() const { return ids.size() == 1 && ids.first() == 0; }
    // Whether a successful extraction of this request is followed by the deletion of the archive and its sibling
    // volumes: only a whole-archive unpack asked for by the dialog, with the delete box ticked at that moment.
    bool deletesArchiveAfterSuccess() const
    {
        return origin == UnpackOrigin::Dialog && deleteArchive && wholeArchive();
    }
};

// An extraction of entries of the open archive that the preview or the drag-out asks for: who asks, which entries,
// into which folder. A plain value.
struct EntryExtraction
{
    UnpackOrigin origin = UnpackOrigin::Preview; // Preview or DragOut
    QVector<int> ids; // the entries of the level shown
    QString target; // the folder the entries are written into
};

// How an extraction ended: its entries written into `target`, or nothing extracted (a refusal, a failure, a request
// dropped while another operation ran).
struct ExtractionResult
{
    bool extracted = false;
    QString target;
};

// Reports the end of one extraction, once, on the GUI thread.
using ExtractionDone = std::function<void(const ExtractionResult& result)>;

// Starts an extraction (production: the unpack road's ExtractEntries); `done` runs while `context` lives. A test
// hands in its own.
using EntryExtractor = std::function<void(const EntryExtraction& extraction, QObject* context, ExtractionDone done)>;

// The entry ids that catalog rows carry; a row without an id adds none.
QVector<int> EntryIdsOf(const QList<QTreeWidgetItem*>& rows);

// What happens once the rule is known.
enum class RuleStep {
    Unpack, // rule 0: no question to the service
    AskService, // a rule and the network is up
    NeedsService, // a rule and the network is down: the person is told, nothing is extracted
};

RuleStep DecideAfterRule(int rule, bool online);

// The service's answer to the permission question.
enum class PermissionAnswer {
    Allowed,
    ViewOnly, // 200 with "data" "1002"
    LoginExpired, // 501: the stored token is emptied and the login flag cleared; the reply's own box says it
    Refused, // any other code
};

struct PermissionDecision
{
    PermissionAnswer answer = PermissionAnswer::Refused;
    std::optional<varnix::Box> box; // the warning box of this answer, none for an allowed unpack or an expired login
    QString boxText; // its text, empty when it has none

    bool allows() const { return answer == PermissionAnswer::Allowed; }
};

// Judges a reply to "server/secretLog/judgmentDecrypt": 200 allows unless "data" is the text "1002" (view only);
// 501 means the login expired; every other code refuses.
PermissionDecision DecidePermission(int code, const QJsonObject& reply);
