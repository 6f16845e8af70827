#pragma once

#include "EngineCalls.h"
#include "EngineRecord.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

namespace varnix {

// One folder level of an archive: entry id -> {type ("0" folder), name, size in bytes, time as 16 hex digits}.
using CatalogMap = QMap<int, QVector<QString>>;

// The drag-out placeholder; an insertion that names it is refused as a whole.
extern const char* const DragOutPlaceholderName;

// What the seven archive workers share.
// A worker is created without a parent, moved onto a thread of its own and run once from that thread's start; its
// signals are meant for direct connections (handlers run on the worker's thread, in emission order). Every run
// ends with the worker's one last signal, on every path; it carries the run's error number: 0 for success, else
// the engine's number or one of the program's own (ProgramError: a refused record, the engine library or its export
// missing, a refused insertion). A failure's box, posted before the last signal, shows the same number with a
// sentence (EngineFailureBoxText); a run that the free-space check stopped says that the disk is full.
// The announcing signals carry the record; whoever starts a progress poller on it keeps it alive for as long as the
// poller runs. A box is only ever posted, never waited for.
class ArchiveWorker : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveWorker(QObject* parent = nullptr);

    // The operation's stop button: a stop sets the cancel byte of the record, now or as soon as it exists.
    std::shared_ptr<OperationStop> stopHandle() const { return m_stop; }

protected:
    // Posts the box of a run that ended with `error` (not 0), with the sentence for it.
    void postFailureBox(EngineOperation operation, int error) const;

    std::shared_ptr<OperationStop> m_stop;
};

// Creates an archive.
class Compress : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, qint16 rule, quint32 volumeSize, QString password, QString userName,
             QVector<QString> inputPaths);

signals:
    void CompressSuccess(int error); // last
    void EndCompress(QString fileName, QString fileSize, QString fileid);
    void SendCompressVars(varnix::EngineRecordPtr record);
    void sendyichang();
};

// Extracts the whole archive (id 0) or the given entries into a folder.
class DeCompress : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QString outputFolder, QString password, QVector<int> ids);

signals:
    void DecompressSuccess(int error); // last
    void EndDeCompress(QString fileName, QString fileSize, QString fileid);
    void SendDeCompressVars(varnix::EngineRecordPtr record);
    void sendyichang();
    void UpdateuiAfterDecompress();
};

// Inserts files and folders under a folder of the archive.
class AddFile : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QVector<QString> paths, quint32 folderId, QString password);

signals:
    void SendAddFileVars(varnix::EngineRecordPtr record);
    void EndAddfile();
    void EndAddFailed(int error); // last (after EndAddfile on success too)
};

// Deletes entries.
class DeleteVnx : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QVector<int> ids, QString password);

signals:
    void EndDeleteFile(int error); // last
    void SendDeleteFileVars(varnix::EngineRecordPtr record);
};

// Renames one entry.
class RenameVnxFile : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QString password, quint32 id, QString newName);

signals:
    void EndRenameFile(int error); // last
    void SendRenameFileVars(varnix::EngineRecordPtr record);
};

// Lists one folder level.
class GetVnxFileCatalog : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QString password, quint32 folderId);

signals:
    void EndGetVnxFileCatalog(int error); // last
    void CatalogMsg(QMap<int, QVector<QString>> catalog);
    void SendCatalogVars(varnix::EngineRecordPtr record);
};

// Reads an archive's rule and file mark.
class GetRule : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QString outputFolder, QString password);

signals:
    void SendRuleAndFileId(int rule, QString mark);
    void EndGetRule(int error); // last
    void FailedGetRule();
};

// Turns a catalog returned by the engine into the map, reading each name within its field. Entries repeating an id
// keep the one listed last.
CatalogMap BuildCatalogMap(const CATALOG& catalog);

// Whether an insertion list names the drag-out placeholder as the last component of one of its paths.
bool NamesDragOutPlaceholder(const QVector<QString>& paths);

} // namespace varnix
