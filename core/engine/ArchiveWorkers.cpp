#include "ArchiveWorkers.h"

#include "EngineLibrary.h"
#include "EngineText.h"

#include "core/platform/DeploymentSettings.h"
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

    // Loads the engine, resolves the operation's export and builds the record, posting the operation's box for each
    // failure (none for a rule reading whose export is missing).
    template <class Function>
    Start prepare(EngineOperation operation, const RecordContent& content, Function* function, EngineRecordPtr* record)
    {
        switch (ResolveEngineExport(EngineExportName(operation), function)) {
        case EngineLoad::LibraryMissing:
            PostWarningBox(LibraryMissingText(operation));
            return Start::LibraryMissing;
        case EngineLoad::ExportMissing: {
            const QString text = ExportMissingText(operation);
            if (!text.isEmpty())
                PostWarningBox(text);
            return Start::ExportMissing;
        }
        case EngineLoad::Loaded:
            break;
        }
        RecordBuild build = BuildEngineRecord(operation, content);
        if (build.error) {
            qWarning() << "engine record refused:" << EngineExportName(operation) << build.error;
            PostWarningBox(EngineErrorBoxText(operation, build.error));
            return Start::Refused;
        }
        *record = std::move(build.record);
        return Start::Ready;
    }

    // Makes one call with the record attached to the operation's stop button and counted as in flight.
    template <class Call> int callEngine(OperationStop& stop, const EngineRecordPtr& record, Call call)
    {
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
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    }

    QVector<quint32> toIds(const QVector<int>& ids)
    {
        QVector<quint32> result;
        result.reserve(ids.size());
        for (int id : ids)
            result.append(static_cast<quint32>(id));
        return result;
    }

} // namespace

ArchiveWorker::ArchiveWorker(QObject* parent)
    : QObject(parent)
    , m_stop(std::make_shared<OperationStop>())
{
}

CatalogMap BuildCatalogMap(const CATALOG& catalog)
{
    CatalogMap map;
    if (!catalog.CatalogList || catalog.CatalogListSize <= 0)
        return map;
    for (int i = 0; i < catalog.CatalogListSize; ++i) {
        const CATALOGENTRY& entry = catalog.CatalogList[i];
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
        QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
#ifdef Q_OS_WIN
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
    qDebug() << "pack:" << archivePath << "rule" << rule << "volume" << volumeSize << "user" << userName;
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
    switch (prepare(EngineOperation::Create, content, &create, &record)) {
    case Start::Ready:
        break;
    case Start::Refused:
        emit sendyichang();
        emit CompressSuccess();
        return;
    default:
        emit CompressSuccess();
        return;
    }

    emit SendCompressVars(record);
    seedRandom();
    const int error = callEngine(*m_stop, record, create);
    if (error != 0) {
        PostWarningBox(EngineErrorBoxText(EngineOperation::Create, error));
        emit sendyichang();
    } else {
        const QString mark = record->logFileMark();
        const QFileInfo archive(archivePath);
        const qint64 size = archive.exists() ? archive.size() : 0;
        emit EndCompress(archive.fileName(), QString::number(size), mark);
    }
    emit CompressSuccess();
}

void DeCompress::Run(QString archivePath, QString outputFolder, QString password, QVector<int> ids)
{
    qDebug() << "unpack:" << archivePath << "to" << outputFolder << "entries" << ids.size();
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.paths = {outputFolder};
    content.ids = toIds(ids);

    Varnix_Unpack_t unpack = nullptr;
    EngineRecordPtr record;
    switch (prepare(EngineOperation::Unpack, content, &unpack, &record)) {
    case Start::Ready:
        break;
    case Start::LibraryMissing:
        emit DecompressSuccess();
        return;
    default:
        emit sendyichang();
        emit DecompressSuccess();
        return;
    }

    emit SendDeCompressVars(record);
    const int error = callEngine(*m_stop, record, unpack);
    if (error != 0) {
        PostWarningBox(EngineErrorBoxText(EngineOperation::Unpack, error));
        emit sendyichang();
    } else {
        const QString mark = record->logFileMark();
        const QFileInfo archive(archivePath);
        emit EndDeCompress(archive.fileName(), QString::number(archive.exists() ? archive.size() : 0), mark);
        emit UpdateuiAfterDecompress();
    }
    emit DecompressSuccess();
}

void AddFile::Run(QString archivePath, QVector<QString> paths, quint32 folderId, QString password)
{
    if (NamesDragOutPlaceholder(paths)) {
        qDebug() << "insert refused: the list names the drag-out placeholder";
        emit EndAddFailed();
        return;
    }
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.paths = paths;
    content.ids = {folderId};

    Varnix_Insert_t insert = nullptr;
    EngineRecordPtr record;
    if (prepare(EngineOperation::Insert, content, &insert, &record) != Start::Ready) {
        emit EndAddFailed();
        return;
    }

    emit SendAddFileVars(record);
    seedRandom();
    const int error = callEngine(*m_stop, record, insert);
    if (error != 0)
        PostWarningBox(EngineErrorBoxText(EngineOperation::Insert, error));
    else
        emit EndAddfile();
    emit EndAddFailed();
}

void DeleteVnx::Run(QString archivePath, QVector<int> ids, QString password)
{
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.ids = toIds(ids);

    Varnix_Delete_t remove = nullptr;
    EngineRecordPtr record;
    if (prepare(EngineOperation::Delete, content, &remove, &record) != Start::Ready) {
        emit EndDeleteFile();
        return;
    }

    emit SendDeleteFileVars(record);
    const int error = callEngine(*m_stop, record, remove);
    if (error != 0)
        PostWarningBox(EngineErrorBoxText(EngineOperation::Delete, error));
    emit EndDeleteFile();
}

void RenameVnxFile::Run(QString archivePath, QString password, quint32 id, QString newName)
{
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.paths = {newName};
    content.ids = {id};

    Varnix_Rename_t rename = nullptr;
    EngineRecordPtr record;
    if (prepare(EngineOperation::Rename, content, &rename, &record) != Start::Ready) {
        emit EndRenameFile();
        return;
    }

    emit SendRenameFileVars(record);
    seedRandom();
    const int error = callEngine(*m_stop, record, rename);
    if (error != 0)
        PostWarningBox(EngineErrorBoxText(EngineOperation::Rename, error));
    emit EndRenameFile();
}

void GetVnxFileCatalog::Run(QString archivePath, QString password, quint32 folderId)
{
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;
    content.ids = {folderId};

    Varnix_BrowseCatalog_t browse = nullptr;
    EngineRecordPtr record;
    if (prepare(EngineOperation::Browse, content, &browse, &record) != Start::Ready) {
        emit EndGetVnxFileCatalog();
        return;
    }

    // The catalog stays the engine's and is valid on this thread until its next call: it is read here, at once.
    CATALOG* catalog = nullptr;
    int32_t error = 0;
    callEngine(*m_stop, record, [&](VARIABLES* vars) {
        catalog = browse(vars, &error);
        return error;
    });
    if (error == 0
        && (!catalog || catalog->CatalogListSize < 0 || (catalog->CatalogListSize > 0 && !catalog->CatalogList))) {
        qWarning() << "engine returned no catalog";
        error = ErrNoCatalog;
    }
    if (error != 0) {
        PostWarningBox(EngineErrorBoxText(EngineOperation::Browse, error));
    } else {
        qDebug() << "catalog of folder" << catalog->ID << "entries" << catalog->CatalogListSize;
        const CatalogMap map = BuildCatalogMap(*catalog);
        emit SendCatalogVars(record);
        emit CatalogMsg(map);
    }
    emit EndGetVnxFileCatalog();
}

void GetRule::Run(QString archivePath, QString outputFolder, QString password)
{
    qDebug() << "rule of" << archivePath << "for" << outputFolder;
    RecordContent content;
    content.archivePath = archivePath;
    content.password = password;

    Varnix_GetRule_t getRule = nullptr;
    EngineRecordPtr record;
    switch (prepare(EngineOperation::GetRule, content, &getRule, &record)) {
    case Start::Ready:
        break;
    case Start::Refused:
        emit FailedGetRule();
        emit EndGetRule();
        return;
    default:
        emit EndGetRule();
        return;
    }

    const int error = callEngine(*m_stop, record, getRule);
    if (error != 0) {
        PostWarningBox(EngineErrorBoxText(EngineOperation::GetRule, error));
        emit FailedGetRule();
    } else {
        emit SendRuleAndFileId(static_cast<int>(record->vars()->rule), record->headerFileMark());
    }
    emit EndGetRule();
}

} // namespace varnix
