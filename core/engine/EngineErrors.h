#pragma once

#include <QString>

namespace varnix {

// The seven archive operations of the engine.
enum class EngineOperation { Create, Unpack, Insert, Delete, Rename, Browse, GetRule };

// Name of the engine export that performs an operation.
const char* EngineExportName(EngineOperation operation);

// Error numbers the program raises itself, before or instead of an engine call. They lie apart from the engine's
// own numbers (0 to 17) so a box tells the user which side refused.
enum ProgramError : int {
    ErrTextTooLong = 101, // a path, name or creator setting does not fit its field
    ErrNoCatalog = 102, // the engine reported success but returned no catalog
    ErrNothingSelected = 103, // an empty list of entries or paths; never handed to the engine
    ErrNoMemory = 104, // the record or one of its buffers could not be allocated
    ErrZeroInText = 105, // a text with a zero character inside, which the engine would read cut short
    ErrEngineMissing = 106, // the engine library could not be loaded
    ErrExportMissing = 107, // the engine library lacks the operation's export
    ErrPlaceholderRefused = 108, // an insertion that names the drag-out placeholder, refused as a whole
};

// The engine's number for a call that stopped because its cancel byte was set.
constexpr int EngineCancelled = 16;

// Why an operation was asked to stop: not at all, by someone (the program ending), or by the free-space check.
enum class StopReason { None, Requested, LowSpace };

// Texts of the warning boxes of a failed operation, exact to the character.
// The library could not be loaded.
QString LibraryMissingText(EngineOperation operation);
// The library lacks the operation's export; empty for reading the rule, which shows no box then.
QString ExportMissingText(EngineOperation operation);
// The engine (or the program, with a number of its own) refused the operation with `number`.
QString EngineErrorBoxText(EngineOperation operation, int number);

// A sentence a person understands for an error number, engine or program, in the interface language.
enum class SentenceLanguage { Chinese, English };
QString EngineErrorSentence(int number, SentenceLanguage language = SentenceLanguage::Chinese);

// What went wrong with an operation that ended with `number` (not 0): the number's sentence, except that an
// operation stopped by the free-space check says that the disk is full.
QString OperationFailureSentence(int number, StopReason reason, SentenceLanguage language = SentenceLanguage::Chinese);

// The error box of a failed operation: its fixed text with the number (EngineErrorBoxText), then the sentence on a
// line of its own, so the box says what went wrong next to the number.
QString EngineFailureBoxText(EngineOperation operation, int number, StopReason reason = StopReason::None);

} // namespace varnix
