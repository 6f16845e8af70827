#include "EngineRecord.h"

#include "EngineText.h"

#include <QDebug>

#include <cstdlib>
#include <cstring>

namespace varnix {

namespace {

    // The engine writes the counters with 64-bit atomic stores on its own thread and reads the cancel byte while it
    // works; these are the matching atomic accesses on the program's side.
    quint64 loadCounter(const uint64_t* counter)
    {
#if defined(_MSC_VER)
        return *static_cast<const volatile uint64_t*>(counter); // aligned 64-bit loads are atomic on x64
#else
        return __atomic_load_n(counter, __ATOMIC_ACQUIRE);
#endif
    }

    void storeByte(unsigned char* byte, unsigned char value)
    {
#if defined(_MSC_VER)
        *static_cast<volatile unsigned char*>(byte) = value;
#else
        __atomic_store_n(byte, value, __ATOMIC_RELEASE);
#endif
    }

    unsigned char loadByte(const unsigned char* byte)
    {
#if defined(_MSC_VER)
        return *static_cast<const volatile unsigned char*>(byte);
#else
        return __atomic_load_n(byte, __ATOMIC_ACQUIRE);
#endif
    }

    int pathBufferSize(EngineOperation operation)
    {
        return operation == EngineOperation::Insert ? InsertPathBufferSize : PathBufferSize;
    }

    int secondWorkBufferSize(EngineOperation operation)
    {
        switch (operation) {
        case EngineOperation::Unpack:
        case EngineOperation::Insert:
        case EngineOperation::Browse:
            return LargeWorkBufferSize;
        default:
            return WorkBufferSize;
        }
    }

    bool usesPaths(EngineOperation operation)
    {
        return operation == EngineOperation::Create || operation == EngineOperation::Unpack
            || operation == EngineOperation::Insert || operation == EngineOperation::Rename;
    }

    bool usesIds(EngineOperation operation)
    {
        return operation != EngineOperation::Create;
    }

    // The error number for a text that cannot fill its field, or 0.
    int fitError(const QByteArray& utf8, int capacity)
    {
        switch (CheckFieldText(utf8, capacity)) {
        case FieldFit::Fits:
            return 0;
        case FieldFit::TooLong:
            return ErrTextTooLong;
        case FieldFit::HasZero:
            return ErrZeroInText;
        }
        return ErrTextTooLong;
    }

    void copyField(char* field, const QByteArray& utf8)
    {
        std::memcpy(field, utf8.constData(), static_cast<size_t>(utf8.size()));
        field[utf8.size()] = '\0';
    }

} // namespace

// Allocation of a record, kept apart so every block is tracked by the record that owns it.
struct EngineRecordBuilder
{
    EngineRecord& record;
    int failedStep = 0;

    void* block(size_t bytes, int step)
    {
        if (failedStep)
            return nullptr;
        void* p = std::calloc(1, bytes ? bytes : 1);
        if (!p) {
            failedStep = step;
            return nullptr;
        }
        record.m_blocks.push_back(p);
        return p;
    }

    static EngineRecordPtr make(EngineOperation operation) { return EngineRecordPtr(new EngineRecord(operation)); }
};

EngineRecord::EngineRecord(EngineOperation operation)
    : m_operation(operation)
{
}

EngineRecord::~EngineRecord()
{
    // Passwords are wiped before their memory goes back.
    if (m_vars.Passwords && m_vars.passwordsSize > 0) {
        volatile char* p = m_vars.Passwords;
        for (int i = 0; i < m_vars.passwordsSize; ++i)
            p[i] = 0;
    }
    for (void* p : m_blocks)
        std::free(p);
}

quint64 EngineRecord::totalBytes() const
{
    return loadCounter(&m_vars.totalBytes);
}
quint64 EngineRecord::cumulativeBytes() const
{
    return loadCounter(&m_vars.cumulativeBytes);
}

void EngineRecord::requestCancel()
{
    if (m_vars.auxBuffer8)
        storeByte(static_cast<unsigned char*>(m_vars.auxBuffer8), 1);
}

bool EngineRecord::cancelRequested() const
{
    return m_vars.auxBuffer8 && loadByte(static_cast<const unsigned char*>(m_vars.auxBuffer8)) != 0;
}

QString EngineRecord::logFileMark() const
{
    return m_vars.log ? FileMarkText(m_vars.log->consistencyMark) : QString();
}

QString EngineRecord::headerFileMark() const
{
    return m_vars.packHeader ? FileMarkText(m_vars.packHeader->filemark) : QString();
}

RecordBuild BuildEngineRecord(EngineOperation operation, const RecordContent& content)
{
    RecordBuild result;

    // Everything is checked before anything is allocated.
    const QByteArray archivePath = content.archivePath.toUtf8();
    if ((result.error = fitError(archivePath, PathBufferSize)))
        return result;
    const QByteArray password = content.password.toUtf8();
    if (password.contains('\0')) {
        result.error = ErrZeroInText;
        return result;
    }

    QVector<QByteArray> paths;
    if (usesPaths(operation)) {
        const int capacity = pathBufferSize(operation);
        for (const QString& path : content.paths) {
            QByteArray utf8 = path.toUtf8();
            if ((result.error = fitError(utf8, capacity)))
                return result;
            paths.append(utf8);
        }
        if (paths.isEmpty()) {
            result.error = ErrNothingSelected;
            return result;
        }
    }

    QVector<quint32> ids;
    if (operation == EngineOperation::GetRule)
        ids = {0};
    else if (usesIds(operation))
        ids = content.ids;
    if (usesIds(operation) && ids.isEmpty()) {
        result.error = ErrNothingSelected;
        return result;
    }

    QByteArray creator[3];
    if (operation == EngineOperation::Create) {
        creator[0] = content.creatorOrg.toUtf8();
        creator[1] = content.creatorContact.toUtf8();
        creator[2] = content.creatorPhone.toUtf8();
        for (const QByteArray& field : creator) {
            if ((result.error = fitError(field, CreatorFieldSize)))
                return result;
        }
    }

    EngineRecordPtr record = EngineRecordBuilder::make(operation);
    EngineRecordBuilder alloc {*record};
    VARIABLES& v = *record->vars();

    v.packHeader = static_cast<PACKHEADER*>(alloc.block(sizeof(PACKHEADER), 1));
    v.creatorInfo = static_cast<CREATORINFO*>(alloc.block(sizeof(CREATORINFO), 2));
    v.auxBuffer8 = alloc.block(AuxBuffer8Size, 3);
    v.auxBuffer8Size = AuxBuffer8Size;
    v.auxBuffer64 = alloc.block(AuxBuffer64Bytes, 4);
    v.auxBuffer64Size = 0;
    v.log = static_cast<LOGRECORD*>(alloc.block(sizeof(LOGRECORD), 5));
    v.Passwords = static_cast<char*>(alloc.block(static_cast<size_t>(password.size()) + 1, 6));
    v.vnxFileUrl = static_cast<char*>(alloc.block(PathBufferSize, 7));
    v.workBuffer1 = alloc.block(WorkBufferSize, 8);
    v.workBuffer2 = alloc.block(static_cast<size_t>(secondWorkBufferSize(operation)), 9);
    v.workBuffer3 = alloc.block(WorkBufferSize, 10);
    if (!paths.isEmpty()) {
        v.pathList = static_cast<char**>(alloc.block(sizeof(char*) * static_cast<size_t>(paths.size()), 11));
        for (int i = 0; v.pathList && i < paths.size(); ++i)
            v.pathList[i] = static_cast<char*>(alloc.block(static_cast<size_t>(pathBufferSize(operation)), 12));
    }
    if (!ids.isEmpty())
        v.idList = static_cast<uint32_t*>(alloc.block(sizeof(uint32_t) * static_cast<size_t>(ids.size()), 13));
    if (alloc.failedStep) {
        qWarning() << "engine record allocation failed:" << alloc.failedStep;
        result.error = ErrNoMemory;
        return result; // the partly built record is released here, never handed to the engine
    }

    v.passwordsSize = password.size() + 1;
    copyField(v.Passwords, password);
    copyField(v.vnxFileUrl, archivePath);
    v.workBuffer1Size = WorkBufferSize;
    v.workBuffer2Size = secondWorkBufferSize(operation);
    v.workBuffer3Size = WorkBufferSize;
    for (int i = 0; i < paths.size(); ++i)
        copyField(v.pathList[i], paths[i]);
    v.pathListSize = paths.size();
    for (int i = 0; i < ids.size(); ++i)
        v.idList[i] = ids[i];
    v.idListSize = ids.size();

    if (operation == EngineOperation::Create) {
        v.rule = content.rule;
        v.packHeader->packSize = content.packSize;
        CREATORINFO& c = *v.creatorInfo;
        copyField(c.creatorOrg, creator[0]);
        copyField(c.creatorContact, creator[1]);
        copyField(c.creatorPhone, creator[2]);
        copyField(c.formatVersion, QByteArrayLiteral("V1.0.0"));
        c.creatorValue = 0;
        c.creatorByte = 0;
        copyField(c.creatorRemark, QStringLiteral("测试测试！").toUtf8());
    }

    result.record = std::move(record);
    return result;
}

} // namespace varnix
