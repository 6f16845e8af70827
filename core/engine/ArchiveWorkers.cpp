/*
 * Makes the engine calls, with one worker class per operation. A Run fills a RecordContent, lets
 * `prepare` load the engine, resolve the export and build the record, and then makes the blocking
 * call through `callEngine` on the current thread, with the record tied to the worker's stop
 * object. Results go out as signals. The signal with the error number is emitted exactly once and
 * last on every path, and StartArchiveOperation relies on that to end its threads.
 */
#include "ArchiveWorkers.h"

#include "EngineLibrary.h"
#include "EngineText.h"

#include "core/platform/DeploymentSettings.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageSink.h"

#include <QDebug>
#include <QFileInfo>

#include <cstdlib>
#include <ctime>

namespace varnix {

const char* const DragOutPlaceholderName = "tempfile_0.ys";

namespace {

    // How far the common start of a run got.
    enum class Start { Ready, LibraryMissing, ExportMissing, Refused };

    // The number a run that got only this far ends with.
    int startError(Start start, int refusal)
    {
        switch (start) {
        case Start::Ready:
            return 0;
        case Start::LibraryMissing:
            return ErrEngineMissing;
        case Start::ExportMissing:
            return ErrExportMissing;
        case Start::Refused:
            return refusal;
        }
        return refusal;
    }

    // Loads the engine, resolves the operation's export and builds the record, posting the operation's box for each
    // failure (none for a rule reading whose export is missing). `error` receives the number the run ends with.
    template <class Function>
    Start prepare(EngineOperation operation, const RecordContent& content, Function* function, EngineRecordPtr* record,
                  int* error)
    {
        // `*record` is filled only when the build succeeds. Otherwise it stays as the caller
        // passed it, null in these workers, so the returned Start must be tested before the record
        // is used.
        Start start = Start::Ready;
        int refusal = 0;
        switch (ResolveEngineExport(EngineExportName(operation), function)) {
        case EngineLoad::LibraryMissing:
            PostWarningBox(LibraryMissingText(operation));
            start = Start::LibraryMissing;
            break;
        case EngineLoad::ExportMissing: {
            const QString text = ExportMissingText(operation);
            if (!text.isEmpty())
                PostWarningBox(text);
            start = Start::ExportMissing;
            break;
        }
        case EngineLoad::Loaded: {
            RecordBuild build = BuildEngineRecord(operation, content);
            if (build.error) {
                qWarning() << "engine record refused:" << EngineExportName(operation) << build.error;
                PostWarningBox(EngineFailureBoxText(operation, build.error));
                start = Start::Refused;
                refusal = build.error;
            } else {
                *record = std::move(build.record);
            }
            break;
        }
        }
        *error = startError(start, refusal);
        return start;
    }

    // Makes one call with the record attached to the operation's stop button and counted as in flight.
    template <class Call> int callEngine(OperationStop& stop, const EngineRecordPtr& record, Call call)
    {
        // The record is attached only around the call, so the stop object is tied to it just while
        // the engine works. The in-flight scope closes before the detach.
        stop.attach(record);
        int error;
        {
            EngineCallScope inFlight(record);
            error = call(record->vars());
        }
        stop.detach();
        return error;
    }

    // Operations that write new random content seed the C runtime's generator right before the call.
    void seedRandom()
    {
        // Has to run on the thread that makes the engine call: on Windows the C runtime keeps the
        // generator's state per thread.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    }

    QVector<quint32> toIds(const QVector<int>& ids)
    {
        QVector<quint32> result;
        result.reserve(ids.size());
        // The cast wraps negative numbers and checks no range: 0 stays 0, while -1 becomes
        // 4294967295.
        for (int id : ids)
            result.append(static_cast<quint32>(id));
        return result;
    }

} // namespace

// The stop object exists from construction on, so the free-space watcher can be given its handle
// before the worker's thread starts.
ArchiveWorker::ArchiveWorker(QObject* parent)
    : QObject(parent)
    , m_stop(std::make_shared<OperationStop>())
{
}

void ArchiveWorker::postFailureBox(EngineOperation operation, int error) const
{
    // Called after callEngine has detached the record, so the stop reason must outlive the detach.
    // It lets the text depend on why the engine was stopped.
    PostWarningBox(EngineFailureBoxText(operation, error, m_stop->reason()));
}

CatalogMap BuildCatalogMap(const CATALOG& catalog)
{
    CatalogMap map;
    // A missing list or a count of 0 or less gives an empty map, so the loop cannot touch a null
    // list.
    if (!catalog.CatalogList || catalog.CatalogListSize <= 0)
        return map;
    for (int i = 0; i < catalog.CatalogListSize; ++i) {
        const CATALOGENTRY& entry = catalog.CatalogList[i];
        // The four texts stand in a fixed order. An entry with ID 7, type 1 and 2048 bytes becomes
        // key 7 with "1", the name, "2048" and the bytes of the time field in hexadecimal.
        map.insert(static_cast<int>(entry.ID),
                   QVector<QString> {QString::number(static_cast<int>(entry.type)),
                                     FieldText(entry.name, static_cast<int>(sizeof(entry.name))),
                                     QString::number(static_cast<qulonglong>(entry.byteslength)),
                                     BytesToHex(entry.time, static_cast<int>(sizeof(entry.time)))});
    }
    return map;
}

bool NamesDragOutPlaceholder(const QVector<QString>& paths)
{
    const QString placeholder = QString::fromLatin1(DragOutPlaceholderName);
    for (const QString& path : paths) {
        // Without a slash lastIndexOf gives -1, and mid(0) keeps the whole text.
        // "/tmp/tempfile_0.ys" gives "tempfile_0.ys" and matches; a path ending in a slash gives
        // an empty text and does not. The comparison is case-sensitive.
        QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
#ifdef Q_OS_WIN
        // A backslash separates folders on Windows only; elsewhere it can be part of a file name
        // and must not split it.
        last = last.mid(last.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
        if (last == placeholder)
            return true;
    }
    return false;
}

void Compress::Run(QString archivePath, qint16 rule, quint32 volumeSize, QString password, QString userName,
                   QVector<QString> inputPaths)
{
    qCDebug(lcEngine) << "pack:" << archivePath << "rule" << rule << "volume" << volumeSize << "user" << userName;
    const DeploymentSettings settings = DeploymentSettings::current();
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.paths = inputPaths;
    content.rule = rule;
    content.packSize = volumeSize;
    content.creatorOrg = settings.creatorOrg;
    content.creatorContact = settings.creatorContact;
    content.creatorPhone = settings.creatorPhone;

    Varnix_Create_t create = nullptr;
    EngineRecordPtr record;
    int error = 0;
    // A refused record also raises sendyichang, while a missing library or export only ends the
    // run. Unpack differs: there a missing export raises it too.
    switch (prepare(EngineOperation::Create, content, &create, &record, &error)) {
    case Start::Ready:
        break;
    case Start::Refused:
        emit sendyichang();
        emit CompressSuccess(error);
        return;
    default:
        emit CompressSuccess(error);
        return;
    }

    // Goes out before the call, because the call blocks until the engine is done and a poller
    // started afterwards would have nothing left to follow.
    emit SendCompressVars(record);
    seedRandom();
    error = callEngine(*m_stop, record, create);
    if (error != 0) {
        postFailureBox(EngineOperation::Create, error);
        emit sendyichang();
    } else {
        // The mark is read from the record only after success. The size comes from the disk and is
        // "0" when no file stands at exactly archivePath.
        const QString mark = record->logFileMark();
        const QFileInfo archive(archivePath);
        const qint64 size = archive.exists() ? archive.size() : 0;
        emit EndCompress(archive.fileName(), QString::number(size), mark);
    }
    emit CompressSuccess(error);
}

void DeCompress::Run(QString archivePath, QString outputFolder, QString password, QVector<int> ids)
{
    qCDebug(lcEngine) << "unpack:" << archivePath << "to" << outputFolder << "entries" << ids.size();
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    // The output folder travels as the only entry of `paths`; the archive itself has its own
    // field.
    content.paths = {outputFolder};
    content.ids = toIds(ids);

    Varnix_Unpack_t unpack = nullptr;
    EngineRecordPtr record;
    int error = 0;
    switch (prepare(EngineOperation::Unpack, content, &unpack, &record, &error)) {
    case Start::Ready:
        break;
    case Start::LibraryMissing:
        emit DecompressSuccess(error);
        return;
    default:
        emit sendyichang();
        emit DecompressSuccess(error);
        return;
    }

    emit SendDeCompressVars(record);
    error = callEngine(*m_stop, record, unpack);
    if (error != 0) {
        postFailureBox(EngineOperation::Unpack, error);
        emit sendyichang();
    } else {
        const QString mark = record->logFileMark();
        const QFileInfo archive(archivePath);
        emit EndDeCompress(archive.fileName(), QString::number(archive.exists() ? archive.size() : 0), mark);
        emit UpdateuiAfterDecompress();
    }
    emit DecompressSuccess(error);
}

void AddFile::Run(QString archivePath, QVector<QString> paths, quint32 folderId, QString password)
{
    // Checked before the engine is loaded, so a refusal posts no box and announces no record. One
    // matching path refuses the whole list.
    if (NamesDragOutPlaceholder(paths)) {
        qCDebug(lcEngine) << "insert refused: the list names the drag-out placeholder";
        emit EndAddFailed(ErrPlaceholderRefused);
        return;
    }
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.paths = paths;
    content.ids = {folderId};

    Varnix_Insert_t insert = nullptr;
    EngineRecordPtr record;
    int error = 0;
    if (prepare(EngineOperation::Insert, content, &insert, &record, &error) != Start::Ready) {
        emit EndAddFailed(error);
        return;
    }

    emit SendAddFileVars(record);
    seedRandom();
    error = callEngine(*m_stop, record, insert);
    if (error != 0)
        postFailureBox(EngineOperation::Insert, error);
    else
        emit EndAddfile();
    // Sent after a success as well, then with 0; EndAddfile is the additional signal that comes
    // only on success.
    emit EndAddFailed(error);
}

void DeleteVnx::Run(QString archivePath, QVector<int> ids, QString password)
{
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.ids = toIds(ids);

    Varnix_Delete_t remove = nullptr;
    EngineRecordPtr record;
    int error = 0;
    if (prepare(EngineOperation::Delete, content, &remove, &record, &error) != Start::Ready) {
        emit EndDeleteFile(error);
        return;
    }

    emit SendDeleteFileVars(record);
    error = callEngine(*m_stop, record, remove);
    if (error != 0)
        postFailureBox(EngineOperation::Delete, error);
    emit EndDeleteFile(error);
}

void RenameVnxFile::Run(QString archivePath, QString password, quint32 id, QString newName)
{
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    // A rename reuses the general fields: the new name is the only path and the entry to rename
    // the only id.
    content.paths = {newName};
    content.ids = {id};

    Varnix_Rename_t rename = nullptr;
    EngineRecordPtr record;
    int error = 0;
    if (prepare(EngineOperation::Rename, content, &rename, &record, &error) != Start::Ready) {
        emit EndRenameFile(error);
        return;
    }

    emit SendRenameFileVars(record);
    seedRandom();
    error = callEngine(*m_stop, record, rename);
    if (error != 0)
        postFailureBox(EngineOperation::Rename, error);
    emit EndRenameFile(error);
}

void GetVnxFileCatalog::Run(QString archivePath, QString password, quint32 folderId)
{
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.ids = {folderId};

    Varnix_BrowseCatalog_t browse = nullptr;
    EngineRecordPtr record;
    // Browse writes its error through a pointer to int32_t, while `prepare` fills an int, hence
    // the separate `prepared` below.
    int32_t error = 0;
    {
        int prepared = 0;
        if (prepare(EngineOperation::Browse, content, &browse, &record, &prepared) != Start::Ready) {
            emit EndGetVnxFileCatalog(prepared);
            return;
        }
    }

    // The catalog stays the engine's and is valid on this thread until its next call: it is read here, at once.
    CATALOG* catalog = nullptr;
    // Browse returns the catalog and reports its error through a pointer, so the lambda gives it
    // the shape callEngine expects. The number callEngine returns is ignored because `error`
    // already holds it.
    callEngine(*m_stop, record, [&](VARIABLES* vars) {
        catalog = browse(vars, &error);
        return error;
    });
    // A count of 0 with a null list is a valid empty folder. A null catalog, a negative count, or
    // a count of 3 with a null list becomes ErrNoCatalog, so the success branch can dereference
    // `catalog`.
    if (error == 0
        && (!catalog || catalog->CatalogListSize < 0 || (catalog->CatalogListSize > 0 && !catalog->CatalogList))) {
        qWarning() << "engine returned no catalog";
        error = ErrNoCatalog;
    }
    if (error != 0) {
        postFailureBox(EngineOperation::Browse, error);
    } else {
        qCDebug(lcEngine) << "catalog of folder" << catalog->ID << "entries" << catalog->CatalogListSize;
        // Copies the entries out of the engine's memory, so the map stays valid for a receiver
        // that handles it after the engine's next call.
        const CatalogMap map = BuildCatalogMap(*catalog);
        emit SendCatalogVars(record);
        emit CatalogMsg(map);
    }
    emit EndGetVnxFileCatalog(error);
}

void GetRule::Run(QString archivePath, QString outputFolder, QString password)
{
    // The output folder serves this log line only; it is not put into the record.
    qCDebug(lcEngine) << "rule of" << archivePath << "for" << outputFolder;
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;

    Varnix_GetRule_t getRule = nullptr;
    EngineRecordPtr record;
    int error = 0;
    switch (prepare(EngineOperation::GetRule, content, &getRule, &record, &error)) {
    case Start::Ready:
        break;
    case Start::Refused:
        emit FailedGetRule();
        emit EndGetRule(error);
        return;
    default:
        emit EndGetRule(error);
        return;
    }

    error = callEngine(*m_stop, record, getRule);
    if (error != 0) {
        postFailureBox(EngineOperation::GetRule, error);
        emit FailedGetRule();
    } else {
        // The engine leaves its answer in the record, so the rule is read back from there, and
        // only after success. The mark comes through headerFileMark, where pack and unpack use
        // logFileMark.
        emit SendRuleAndFileId(static_cast<int>(record->vars()->rule), record->headerFileMark());
    }
    emit EndGetRule(error);
}

} // namespace varnix
