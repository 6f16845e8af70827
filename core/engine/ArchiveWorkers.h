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
// ends with the worker's one last signal, on every path. The announcing signals carry the record; whoever starts a
// progress poller on it keeps it alive for as long as the poller runs. A box is only ever posted, never waited for.
class ArchiveWorker : public QObject
{
    Q_OBJECT
public:
    explicit ArchiveWorker(QObject* parent = nullptr);

    // The operation's stop button: a stop sets the cancel byte of the record, now or as soon as it exists.
    std::shared_ptr<OperationStop> stopHandle() const { return m_stop; }

protected:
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
    void CompressSuccess(); // last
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
    void DecompressSuccess(); // last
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
    void EndAddFailed(); // last
};

// Deletes entries.
class DeleteVnx : public ArchiveWorker
{
    Q_OBJECT
public:
    using ArchiveWorker::ArchiveWorker;
    void Run(QString archivePath, QVector<int> ids, QString password);

signals:
    void EndDeleteFile(); // last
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
    void EndRenameFile(); // last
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
    void EndGetVnxFileCatalog(); // last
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
    void EndGetRule(); // last
    void FailedGetRule();
};

// Turns a catalog returned by the engine into the map, reading each name within its field. Entries repeating an id
// keep the one listed last.
CatalogMap BuildCatalogMap(const CATALOG& catalog);

// Whether an insertion list names the drag-out placeholder as the last component of one of its paths.
bool NamesDragOutPlaceholder(const QVector<QString>& paths);

} // namespace varnix
