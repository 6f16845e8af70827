#pragma once

#include "core/platform/MessageSink.h"

#include <QString>
#include <QStringList>

namespace varnix {

// Every message box the program and its updater show, by name. The catalogue (MessageCatalogue.cpp) holds each
// box's title, text and icon, as the interface text table holds the windows' texts; code shows a name. A text's
// "%1", "%2", ... stand for the parts a box names (a path, a number, a text the service sent).
enum class Box {
    // A text made elsewhere (a service's message, an engine failure's text, a worker's exception), as a warning.
    Warning,

    // The packing dialog and its advanced settings.
    SelectValidFile,
    LogInFirst,
    LogInFirstBang,
    LogInFirstWideBang,
    PasswordsDiffer,
    PackPasswordLength,
    StartInvalid,
    EndInvalid,
    EndBeforeStart,
    AdvancedNotKept,
    ArchiveNameTooLong, // bytes, limit, limit / 3
    ArchivePathTooLong, // bytes, limit
    ArchiveExists,
    TargetFolderMissing, // folder
    EnterValidPath,
    SelectItemToRemove,
    NewDeviceRowAdded,
    DeleteFailed, // path

    // The unpacking dialog and the unpack.
    SelectVnxFileBang,
    SelectVnxFile,
    SelectOneVnxFile,
    UnpackPasswordLength,
    UnpackTargetExists,
    OfflineRule,
    ViewOnly,
    UnpackRefused,
    SelectEntriesToUnpack,

    // The catalog, its edits, the preview.
    SelectFile,
    NotMovable, // path
    SourceUnreadable,
    CopyFailed,
    NoConverter,

    // The file views.
    EnterFileName,
    SelectFileOrFolder,

    // The appearance and the update.
    ChooseSkin,
    BackgroundFailed,
    WaitBeforeUpdate,

    // The account.
    FillCode,
    TickAgreement,
    FillNameAndPassword,
    CheckNetwork,
    LoginFailed,
    FeedbackLength,
    FeedbackSent,

    // The session and the requests.
    NetworkLost,
    ConnectionFailed,
    LoginExpired,

    // The engine, by operation: the library missing, an export missing, an error number (number).
    PackLibraryMissing,
    UnpackLibraryMissing,
    InsertLibraryMissing,
    DeleteLibraryMissing,
    RenameLibraryMissing,
    BrowseLibraryMissing,
    RuleLibraryMissing,
    PackExportMissing,
    UnpackExportMissing,
    InsertExportMissing,
    DeleteExportMissing,
    RenameExportMissing,
    BrowseExportMissing,
    PackError,
    UnpackError,
    InsertError,
    DeleteError,
    RenameError,
    BrowseError,
    RuleError,

    // The start of the program.
    ImageFolderFailed,
    StoreFailed,
    AlreadyRunning,
    WindowNotFound,
    RuntimeFolderUnusable, // folder
    DataFolderFallback, // folder, reason, default folder
    DataFolderUnusable, // folder, reason
    DataFoldersUnusable, // folder, reason, default folder, its reason
};

// The box's title.
QString BoxTitle(Box box);
// The box's text with `parts` put in for "%1", "%2", ... in one pass: a part's own "%1" stays as it is.
QString BoxText(Box box, const QStringList& parts = {});
// The box's request: its title, text, icon and one OK button.
MessageBoxRequest BoxRequest(Box box, const QStringList& parts = {});

// Shows the box on the GUI thread and waits until it is closed (MessageSink::ask).
int ShowBox(Box box, const QStringList& parts = {});
// Queues the box to the GUI thread from any thread and returns at once (MessageSink::post).
void PostBox(Box box, const QStringList& parts = {});

} // namespace varnix
