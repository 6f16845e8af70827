#pragma once

#include "EngineErrors.h"

#include "varnixcore.h"

#include <QMetaType>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace varnix {

// Sizes the engine and the program agree on.
constexpr int PathBufferSize = 1000; // archive path, output folder, paths to pack, new names
constexpr int InsertPathBufferSize = 8000; // paths to insert
constexpr int WorkBufferSize = 10485760; // 10 MiB
constexpr int LargeWorkBufferSize = 41943040; // second work buffer of extracting, inserting and catalog reading
constexpr int AuxBuffer8Size = 8;
constexpr int AuxBuffer64Bytes = 64;
constexpr int CreatorFieldSize = 100;
constexpr int CreatorRemarkSize = 71;

// What one engine call is given, as the program's own values; BuildEngineRecord turns it into a record.
// Which fields an operation uses:
//   Create: archivePath, password, paths (inputs), rule, packSize, creator*
//   Unpack: archivePath, password, paths (the output folder), ids (the entries; 0 = whole archive)
//   Insert: archivePath, password, paths (files and folders to add), ids (the target folder)
//   Delete: archivePath, password, ids (the entries)
//   Rename: archivePath, password, paths (the new name), ids (the entry)
//   Browse: archivePath, password, ids (the folder; 0 = root)
//   GetRule: archivePath, password (the id 0 is set by the builder)
struct RecordContent
{
    QString archivePath;
    QString password;
    QVector<QString> paths;
    QVector<quint32> ids;
    qint16 rule = 0;
    quint64 packSize = 0;
    QString creatorOrg;
    QString creatorContact;
    QString creatorPhone;
};

// Owns one engine record and every buffer it points to, for one call. All memory is zero-filled when allocated
// and released when the last owner lets go: the worker that makes the call and the progress poller that reads the
// counters each hold a shared pointer, so the record outlives whichever of them ends last.
// The counters and the cancel byte may be used from any thread; everything else belongs to the calling worker.
class EngineRecord
{
public:
    ~EngineRecord();
    EngineRecord(const EngineRecord&) = delete;
    EngineRecord& operator=(const EngineRecord&) = delete;

    EngineOperation operation() const { return m_operation; }
    VARIABLES* vars() { return &m_vars; }
    const VARIABLES* vars() const { return &m_vars; }

    // The engine's counters, each read as one whole 64-bit value while the engine writes them.
    quint64 totalBytes() const;
    quint64 cumulativeBytes() const;

    // Asks the engine to stop: sets the first byte of the 8-byte auxiliary buffer. Any thread.
    void requestCancel();
    bool cancelRequested() const;

    // The file mark the engine reported: after creating and extracting in the log, after reading the rule in the
    // header block; 64 upper-case hexadecimal digits.
    QString logFileMark() const;
    QString headerFileMark() const;

private:
    friend struct EngineRecordBuilder;
    explicit EngineRecord(EngineOperation operation);

    EngineOperation m_operation;
    VARIABLES m_vars {};
    std::vector<void*> m_blocks; // everything allocated for the record, released in the destructor
};

using EngineRecordPtr = std::shared_ptr<EngineRecord>;

// A built record, or the program's reason (an error number of its own) for not building it.
struct RecordBuild
{
    EngineRecordPtr record;
    int error = 0;
};

// Checks every text against its field and builds the record for one call. Texts are handed over as UTF-8 with
// one zero byte; a text that does not fit its field (or holds a zero character) is refused, never cut. Lists that
// must not be empty (inputs of a pack or insert, entries of an extract or delete) are refused when they are.
// Sizes follow the bytes actually copied: the password buffer holds exactly its bytes and the zero byte.
RecordBuild BuildEngineRecord(EngineOperation operation, const RecordContent& content);

} // namespace varnix

Q_DECLARE_METATYPE(varnix::EngineRecordPtr)
