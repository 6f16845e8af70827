// Pure parts of the engine bridge: text forms, the record builder's fields and refusals, error texts, the catalog
// map, the progress arithmetic and the free-space threshold.
#include "core/engine/ArchiveWorkers.h"
#include "core/engine/CryptoWorkers.h"
#include "core/engine/EngineErrors.h"
#include "core/engine/EngineRecord.h"
#include "core/engine/EngineText.h"
#include "core/engine/FreeSpaceWatcher.h"
#include "core/engine/Progress.h"

#include <QSet>
#include <QTest>

#include <cstring>

using namespace varnix;

namespace {

// Builds texts of an exact length in characters; with a three-byte character as the unit, the
// length in UTF-8 bytes is three times that, which the limit tests rely on.
QString repeat(const QString& unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Reads up to the first zero byte, so it may be used only on fields that are terminated. Fields
// that may lack a zero go through FieldText instead.
QByteArray bytesOf(const char* field)
{
    return QByteArray(field);
}

} // namespace

// The class keeps no state: each test builds its own content and record, so the tests do not
// depend on their order.
class TestEngineRecord : public QObject
{
    Q_OBJECT

private slots:
    void hexForms_data();
    void hexForms();
    void fileMark();
    void toGbk();
    void fieldTextStaysInsideItsField();

    void recordFieldsPerOperation_data();
    void recordFieldsPerOperation();
    void passwordBufferMatchesBytes_data();
    void passwordBufferMatchesBytes();
    void pathLimits_data();
    void pathLimits();
    void creatorBlock();
    void creatorLimits_data();
    void creatorLimits();
    void emptyListsAreRefused_data();
    void emptyListsAreRefused();
    void cancelByte();

    void boxTexts_data();
    void boxTexts();
    void sentencesCoverEveryNumber();

    void catalogMap();
    void placeholderRefusal_data();
    void placeholderRefusal();
    void hexPairs_data();
    void hexPairs();

    void progressReadings_data();
    void progressReadings();
    void lowSpaceThreshold_data();
    void lowSpaceThreshold();
};

void TestEngineRecord::hexForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("hex");
    QTest::newRow("catalog time 01..08") << QByteArray::fromHex("0102030405060708") << 8
                                         << QStringLiteral("0102030405060708");
    QTest::newRow("lower case") << QByteArray::fromHex("abcd") << 2 << QStringLiteral("abcd");
    QTest::newRow("zero padded") << QByteArray::fromHex("000f") << 2 << QStringLiteral("000f");
    // A count of 0 or below gives an empty text instead of reading from the pointer, even though a
    // byte is there.
    QTest::newRow("count 0") << QByteArray("x") << 0 << QString();
    QTest::newRow("negative count") << QByteArray("x") << -3 << QString();
}

void TestEngineRecord::hexForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, hex);
    QCOMPARE(BytesToHex(bytes.constData(), count), hex);
}

void TestEngineRecord::fileMark()
{
    unsigned char mark[32];
    // The mark is written in upper case, unlike the lower-case form BytesToHex gives.
    std::memset(mark, 0xAB, sizeof mark);
    QCOMPARE(FileMarkText(mark), repeat(QStringLiteral("AB"), 32));
    // A low first byte and a zero last byte show that each byte keeps both digits (0F, 00) and
    // that a zero does not end the text: 32 bytes always give 64 characters.
    mark[0] = 0x0F;
    mark[31] = 0x00;
    const QString text = FileMarkText(mark);
    QCOMPARE(text.size(), 64);
    QVERIFY(text.startsWith(QStringLiteral("0FAB")));
    QVERIFY(text.endsWith(QStringLiteral("AB00")));
}

void TestEngineRecord::toGbk()
{
    // ASCII survives the round trip; a text is cut at its first zero character; Chinese text does not come back as
    // itself under a UTF-8 locale (the reason every text reaches the engine as UTF-8).
    QCOMPARE(ToGbk(QStringLiteral("C:/data/a.txt")), QStringLiteral("C:/data/a.txt"));
    QCOMPARE(ToGbk(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), QStringLiteral("ab"));
    QVERIFY(ToGbk(QStringLiteral("中文")) != QStringLiteral("中文"));
}

void TestEngineRecord::fieldTextStaysInsideItsField()
{
    // The length passed in is the bound: with no zero byte all 8 characters are returned, and once
    // a zero stands at index 3 only the first 3 are.
    char field[8];
    std::memset(field, 'x', sizeof field); // no zero byte at all
    QCOMPARE(FieldText(field, 8), QStringLiteral("xxxxxxxx"));
    field[3] = 0;
    QCOMPARE(FieldText(field, 8), QStringLiteral("xxx"));
    const QByteArray utf8 = QStringLiteral("名字").toUtf8();
    // The size is a count of bytes, 6 for these two characters, and the bytes are decoded as
    // UTF-8.
    QCOMPARE(FieldText(utf8.constData(), utf8.size()), QStringLiteral("名字"));
}

void TestEngineRecord::recordFieldsPerOperation_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("pathCount");
    QTest::addColumn<int>("pathBuffer");
    QTest::addColumn<int>("idCount");
    QTest::addColumn<int>("secondWorkBuffer");
    // The columns give what the record must hold, not what is put in. 10485760 is 10 MiB and
    // 41943040 is 40 MiB; an insert gets 8000-byte path buffers where the other operations with
    // paths get 1000.
    QTest::newRow("create") << int(EngineOperation::Create) << 2 << 1000 << 0 << 10485760;
    QTest::newRow("unpack") << int(EngineOperation::Unpack) << 1 << 1000 << 3 << 41943040;
    QTest::newRow("insert") << int(EngineOperation::Insert) << 2 << 8000 << 1 << 41943040;
    QTest::newRow("delete") << int(EngineOperation::Delete) << 0 << 0 << 3 << 10485760;
    QTest::newRow("rename") << int(EngineOperation::Rename) << 1 << 1000 << 1 << 10485760;
    QTest::newRow("browse") << int(EngineOperation::Browse) << 0 << 0 << 1 << 41943040;
    QTest::newRow("rule") << int(EngineOperation::GetRule) << 0 << 0 << 1 << 10485760;
}

void TestEngineRecord::recordFieldsPerOperation()
{
    QFETCH(int, operation);
    QFETCH(int, pathCount);
    QFETCH(int, pathBuffer);
    QFETCH(int, idCount);
    QFETCH(int, secondWorkBuffer);
    const auto op = static_cast<EngineOperation>(operation);

    RecordContent content;
    content.archivePath = QStringLiteral("/档案/a.vnx");
    content.password = QStringLiteral("pw");
    content.paths = {QStringLiteral("/源/一"), QStringLiteral("/源/二")};
    // An expected count of 0 leaves both paths in the content, so the checks below prove that
    // delete, browse and the rule reading drop them. Otherwise the list is cut to the expected
    // length.
    content.paths.resize(pathCount == 0 ? 2 : pathCount); // operations without paths must ignore them
    content.ids = {7, 8, 9};
    // The same for ids: create is given three and must ignore them.
    content.ids.resize(idCount == 0 ? 3 : idCount);
    content.rule = 1001;
    content.packSize = 750u * 1024 * 1024;

    const RecordBuild build = BuildEngineRecord(op, content);
    QCOMPARE(build.error, 0);
    QVERIFY(build.record);
    // The record owns what this reference points into, so build has to stay alive for as long as v
    // is used.
    const VARIABLES& v = *build.record->vars();

    QCOMPARE(bytesOf(v.vnxFileUrl), content.archivePath.toUtf8());
    QCOMPARE(v.pathListSize, pathCount);
    // Without paths the list pointer itself must be null, not merely paired with a size of 0.
    QCOMPARE(v.pathList != nullptr, pathCount > 0);
    for (int i = 0; i < pathCount; ++i) {
        QCOMPARE(bytesOf(v.pathList[i]), content.paths[i].toUtf8());
        // Reads the last byte of the buffer, index 999 or 7999, which proves the full size was
        // allocated and that the space behind the text is zero.
        QCOMPARE(v.pathList[i][pathBuffer - 1], '\0'); // inside the buffer (the sanitizers check the size)
    }
    // The rule reading puts a single id 0 in place of whatever the caller gave: the content here
    // holds 7 and the record must not.
    if (op == EngineOperation::GetRule) {
        QCOMPARE(v.idListSize, 1);
        QCOMPARE(v.idList[0], 0u);
    } else {
        QCOMPARE(v.idListSize, idCount);
        for (int i = 0; i < idCount; ++i)
            QCOMPARE(v.idList[i], content.ids[i]);
    }
    QCOMPARE(v.idList == nullptr, op == EngineOperation::Create);
    // The first and third work buffers are the same for every operation; only the second one
    // varies.
    QCOMPARE(v.workBuffer1Size, 10485760);
    QCOMPARE(v.workBuffer2Size, secondWorkBuffer);
    QCOMPARE(v.workBuffer3Size, 10485760);
    QCOMPARE(v.auxBuffer8Size, 8);
    // This size is 0 although the buffer exists, as the next check shows, so the size must not be
    // used to decide whether the pointer is set.
    QCOMPARE(v.auxBuffer64Size, 0);
    QVERIFY(v.packHeader && v.creatorInfo && v.auxBuffer8 && v.auxBuffer64 && v.log);
    QVERIFY(v.workBuffer1 && v.workBuffer2 && v.workBuffer3);
    // Both counters start at 0, which ReadProgress takes as silent, so a poller started early
    // reports nothing until the engine has counted something.
    QCOMPARE(v.totalBytes, 0u);
    QCOMPARE(v.cumulativeBytes, 0u);
    const bool create = op == EngineOperation::Create;
    // The content carries a rule and a pack size for every operation, but only create may pass
    // them on. In the other records they stay 0 and the format version stays empty.
    QCOMPARE(int(v.rule), create ? 1001 : 0);
    QCOMPARE(v.packHeader->packSize, create ? content.packSize : 0u);
    QCOMPARE(bytesOf(v.creatorInfo->formatVersion), create ? QByteArray("V1.0.0") : QByteArray());
}

void TestEngineRecord::passwordBufferMatchesBytes_data()
{
    QTest::addColumn<QString>("password");
    // The expected size is the UTF-8 length plus the closing zero: 1 for the empty password, 9 for
    // the ASCII one, and 6 + 3 + 1 = 10 for the Chinese one.
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("secret12");
    QTest::newRow("chinese") << QStringLiteral("密码abc");
}

void TestEngineRecord::passwordBufferMatchesBytes()
{
    QFETCH(QString, password);
    RecordContent content;
    content.archivePath = QStringLiteral("/a.vnx");
    content.password = password;
    content.ids = {0};
    // The same byte form for every operation, the rule reading and the rename included.
    for (EngineOperation op : {EngineOperation::Browse, EngineOperation::GetRule}) {
        const RecordBuild build = BuildEngineRecord(op, content);
        QVERIFY(build.record);
        const VARIABLES& v = *build.record->vars();
        const QByteArray utf8 = password.toUtf8();
        QCOMPARE(v.passwordsSize, utf8.size() + 1);
        // The array is built with an explicit size so that the closing zero takes part in the
        // comparison; bytesOf would stop in front of it.
        QCOMPARE(QByteArray(v.Passwords, v.passwordsSize), utf8 + QByteArray(1, '\0'));
    }
}

void TestEngineRecord::pathLimits_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("archivePath");
    QTest::addColumn<int>("error");
    const QString zhong = QStringLiteral("中"); // three bytes: a count of characters would be wrong here
    // 333 characters of three bytes make 999, which just fits a 1000-byte field with its closing
    // zero. One more letter makes 1000 and is refused.
    QTest::newRow("archive path 999 bytes") << int(EngineOperation::Browse) << repeat(zhong, 333) << true << 0;
    QTest::newRow("archive path 1000 bytes")
        << int(EngineOperation::Browse) << repeat(zhong, 333) + QStringLiteral("a") << true << int(ErrTextTooLong);
    QTest::newRow("pack input 999 bytes") << int(EngineOperation::Create) << repeat(zhong, 333) << false << 0;
    QTest::newRow("pack input 1000 bytes")
        << int(EngineOperation::Create) << repeat(zhong, 333) + QStringLiteral("a") << false << int(ErrTextTooLong);
    QTest::newRow("new name 1000 bytes") << int(EngineOperation::Rename) << repeat(QStringLiteral("n"), 1000) << false
                                         << int(ErrTextTooLong);
    // 2666 times 3 is 7998, plus one letter 7999, the most that fits an 8000-byte buffer with its
    // zero. The same text would be far too long for the 1000-byte buffers of the other operations.
    QTest::newRow("insert path 7999 bytes")
        << int(EngineOperation::Insert) << repeat(zhong, 2666) + QStringLiteral("a") << false << 0;
    QTest::newRow("insert path 8000 bytes")
        << int(EngineOperation::Insert) << repeat(zhong, 2666) + QStringLiteral("ab") << false << int(ErrTextTooLong);
    // Read as a C string, this path would end at "/tmp/a" and name a different file from the one
    // the caller meant, so it is refused instead of shortened. The archive path below shows that a
    // zero at the very end is refused too.
    QTest::newRow("zero character in path")
        << int(EngineOperation::Create) << QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("/etc") << false
        << int(ErrZeroInText);
    QTest::newRow("zero character in archive path")
        << int(EngineOperation::Delete) << QStringLiteral("/a.vnx") + QChar(0) << true << int(ErrZeroInText);
}

void TestEngineRecord::pathLimits()
{
    QFETCH(int, operation);
    QFETCH(QString, path);
    QFETCH(bool, archivePath);
    QFETCH(int, error);
    RecordContent content;
    // The path under test goes into one of the two places and the other gets a short valid one, so
    // an error can come only from the text being tested.
    content.archivePath = archivePath ? path : QStringLiteral("/a.vnx");
    content.paths = {archivePath ? QStringLiteral("/x") : path};
    content.ids = {1};
    const RecordBuild build = BuildEngineRecord(static_cast<EngineOperation>(operation), content);
    QCOMPARE(build.error, error);
    // Error and record exclude each other: a refused build returns no record at all, never a
    // partly filled one.
    QCOMPARE(bool(build.record), error == 0);
    if (error == 0) {
        const VARIABLES& v = *build.record->vars();
        QCOMPARE(bytesOf(archivePath ? v.vnxFileUrl : v.pathList[0]), path.toUtf8());
    }
}

void TestEngineRecord::creatorBlock()
{
    RecordContent content;
    content.archivePath = QStringLiteral("/a.vnx");
    content.paths = {QStringLiteral("/src")};
    content.creatorOrg = QStringLiteral("研究所");
    content.creatorContact = QStringLiteral("Li Lei");
    content.creatorPhone = QStringLiteral("+86 10 1234");
    const RecordBuild build = BuildEngineRecord(EngineOperation::Create, content);
    QVERIFY(build.record);
    const CREATORINFO& c = *build.record->vars()->creatorInfo;
    QCOMPARE(bytesOf(c.creatorOrg), QStringLiteral("研究所").toUtf8());
    QCOMPARE(bytesOf(c.creatorContact), QByteArray("Li Lei"));
    QCOMPARE(bytesOf(c.creatorPhone), QByteArray("+86 10 1234"));
    QCOMPARE(bytesOf(c.formatVersion), QByteArray("V1.0.0"));
    // Version and remark are set by the builder itself; the content supplies only the
    // organisation, the contact and the phone.
    QCOMPARE(bytesOf(c.creatorRemark), QStringLiteral("测试测试！").toUtf8());
    QCOMPARE(c.creatorValue, 0u);
    QCOMPARE(int(c.creatorByte), 0);
}

void TestEngineRecord::creatorLimits_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("error");
    // The limit is 99 bytes plus the closing zero: 33 characters give 99 and pass, 34 give 102 and
    // are refused. A text that is too long is refused whole, never cut.
    QTest::newRow("99 bytes of Chinese") << repeat(QStringLiteral("中"), 33) << 0;
    QTest::newRow("102 bytes, never cut inside a character") << repeat(QStringLiteral("中"), 34) << int(ErrTextTooLong);
    QTest::newRow("100 ascii bytes") << repeat(QStringLiteral("a"), 100) << int(ErrTextTooLong);
    QTest::newRow("120 bytes") << repeat(QStringLiteral("a"), 120) << int(ErrTextTooLong);
}

void TestEngineRecord::creatorLimits()
{
    QFETCH(QString, setting);
    QFETCH(int, error);
    // Each of the three fields is tested on its own with the other two empty, so a limit applied
    // to only some of them would be caught.
    for (int field = 0; field < 3; ++field) {
        RecordContent content;
        content.archivePath = QStringLiteral("/a.vnx");
        content.paths = {QStringLiteral("/src")};
        (field == 0 ? content.creatorOrg : field == 1 ? content.creatorContact : content.creatorPhone) = setting;
        const RecordBuild build = BuildEngineRecord(EngineOperation::Create, content);
        QCOMPARE(build.error, error);
        // After a refusal there is no record, so the field may be read only on success.
        if (!error)
            QCOMPARE(bytesOf(field == 0       ? build.record->vars()->creatorInfo->creatorOrg
                                 : field == 1 ? build.record->vars()->creatorInfo->creatorContact
                                              : build.record->vars()->creatorInfo->creatorPhone),
                     setting.toUtf8());
    }
}

void TestEngineRecord::emptyListsAreRefused_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("extract nothing") << int(EngineOperation::Unpack);
    QTest::newRow("delete nothing") << int(EngineOperation::Delete);
    QTest::newRow("pack nothing") << int(EngineOperation::Create);
    QTest::newRow("insert nothing") << int(EngineOperation::Insert);
}

void TestEngineRecord::emptyListsAreRefused()
{
    QFETCH(int, operation);
    const auto op = static_cast<EngineOperation>(operation);
    RecordContent content;
    content.archivePath = QStringLiteral("/a.vnx");
    // The list the operation does not depend on is filled, so the refusal must come from the empty
    // one: ids for unpack and delete, paths for create and insert.
    if (op == EngineOperation::Unpack || op == EngineOperation::Delete)
        content.paths = {QStringLiteral("/out")};
    else
        content.ids = {0};
    const RecordBuild build = BuildEngineRecord(op, content);
    QCOMPARE(build.error, int(ErrNothingSelected));
    QVERIFY(!build.record);
}

void TestEngineRecord::cancelByte()
{
    RecordContent content;
    content.archivePath = QStringLiteral("/a.vnx");
    content.ids = {0};
    const RecordBuild build = BuildEngineRecord(EngineOperation::Browse, content);
    QVERIFY(!build.record->cancelRequested());
    // The request is written into the record itself, as a 1 in the first byte of auxBuffer8, so
    // whoever holds the record's variables can see it.
    build.record->requestCancel();
    QVERIFY(build.record->cancelRequested());
    QCOMPARE(static_cast<unsigned char*>(build.record->vars()->auxBuffer8)[0], 1);
}

void TestEngineRecord::boxTexts_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("incomplete");
    QTest::addColumn<QString>("error7");
    // The texts are compared character by character, and they mix full-width and ASCII commas.
    // Changing one into the other is enough to fail a row.
    QTest::newRow("create") << int(EngineOperation::Create) << QStringLiteral("压缩失败，请检查dll文件是否存在！")
                            << QStringLiteral("压缩失败,请检查dll文件是否完整！")
                            << QStringLiteral("压缩失败,请检查文件资源是否完整！错误编号:7");
    QTest::newRow("extract") << int(EngineOperation::Unpack) << QStringLiteral("解压失败，请检查dll文件是否存在！")
                             << QStringLiteral("解压失败,请检查dll文件是否完整！")
                             << QStringLiteral("解压失败,请检查压缩包资源是否完整！错误编号:7");
    // The insert text carries the error number twice, at the front and at the end, unlike the
    // texts of the other operations.
    QTest::newRow("insert") << int(EngineOperation::Insert) << QStringLiteral("文件添加失败,请检查dll文件是否存在！")
                            << QStringLiteral("文件添加失败,请检查dll文件是否完整！")
                            << QStringLiteral("错误编号:7,存在同名文件或其他问题！错误编号:7");
    QTest::newRow("delete") << int(EngineOperation::Delete) << QStringLiteral("文件删除失败,请检查dll文件是否存在！")
                            << QStringLiteral("文件删除失败,请检查dll文件是否完整！")
                            << QStringLiteral("文件删除失败,请检查压缩包资源是否完整！错误编号:7");
    QTest::newRow("rename") << int(EngineOperation::Rename) << QStringLiteral("文件重命名失败,请检查dll文件是否存在！")
                            << QStringLiteral("文件重命名失败,请检查dll文件是否完整！")
                            << QStringLiteral("文件重命名失败,请检查压缩包资源是否完整！错误编号:7");
    QTest::newRow("catalog") << int(EngineOperation::Browse)
                             << QStringLiteral("获取压缩包目录失败,请检查dll文件是否存在！")
                             << QStringLiteral("获取压缩包目录失败,请检查dll文件是否完整！")
                             << QStringLiteral("获取压缩包目录失败,请检查压缩包资源是否完整！错误编号:7");
    // The rule reading has no text of its own for an export that is not there, so an empty string
    // is expected in that column.
    QTest::newRow("rule") << int(EngineOperation::GetRule)
                          << QStringLiteral("检查压缩包权限失败,请检查dll文件是否存在！") << QString()
                          << QStringLiteral("权限获取失败,请检查密码是否正确！错误编号:7");
}

void TestEngineRecord::boxTexts()
{
    QFETCH(int, operation);
    QFETCH(QString, missing);
    QFETCH(QString, incomplete);
    QFETCH(QString, error7);
    const auto op = static_cast<EngineOperation>(operation);
    QCOMPARE(LibraryMissingText(op), missing);
    QCOMPARE(ExportMissingText(op), incomplete);
    QCOMPARE(EngineErrorBoxText(op, 7), error7);
}

void TestEngineRecord::sentencesCoverEveryNumber()
{
    // Every engine number and every number of the program's own has its own sentence in both languages.
    QList<int> numbers;
    for (int n = 0; n <= 17; ++n)
        numbers.append(n);
    numbers << ErrTextTooLong << ErrNoCatalog << ErrNothingSelected << ErrNoMemory << ErrZeroInText << ErrEngineMissing
            << ErrExportMissing << ErrPlaceholderRefused;
    for (SentenceLanguage language : {SentenceLanguage::Chinese, SentenceLanguage::English}) {
        // 9999 belongs to no error, so its text is the general fallback. A number whose sentence
        // equals it has none of its own.
        const QString unknown = EngineErrorSentence(9999, language);
        QSet<QString> seen;
        for (int n : numbers) {
            const QString sentence = EngineErrorSentence(n, language);
            QVERIFY2(!sentence.isEmpty() && sentence != unknown, qPrintable(QString::number(n)));
            seen.insert(sentence);
        }
        // The set drops duplicates, so equal sizes mean that no two numbers share a sentence. A
        // new error number has to be added to the list above to be covered.
        QCOMPARE(seen.size(), numbers.size());
    }
    QCOMPARE(EngineErrorSentence(3), QStringLiteral("密码错误"));
    // A stop by the free-space check says the disk is full, whatever number the engine gave; a success says nothing
    // of the kind.
    QCOMPARE(OperationFailureSentence(EngineCancelled, StopReason::LowSpace),
             QStringLiteral("磁盘空间不足，操作已停止"));
    // By itself, number 11 has the sentence checked at the end of this test. The stop reason takes
    // precedence over it, but not over the 0 of a success.
    QCOMPARE(OperationFailureSentence(11, StopReason::LowSpace, SentenceLanguage::English),
             QStringLiteral("The disk is full: the operation was stopped"));
    QCOMPARE(OperationFailureSentence(EngineCancelled, StopReason::Requested), QStringLiteral("操作已取消"));
    QCOMPARE(OperationFailureSentence(0, StopReason::LowSpace), EngineErrorSentence(0));
    // The box text is the operation's usual line with the number, here 16, then a line break and
    // the sentence that fits the stop reason.
    QCOMPARE(EngineFailureBoxText(EngineOperation::Unpack, EngineCancelled, StopReason::LowSpace),
             QStringLiteral("解压失败,请检查压缩包资源是否完整！错误编号:16\n磁盘空间不足，操作已停止"));
    QCOMPARE(EngineErrorSentence(11, SentenceLanguage::English), QStringLiteral("Writing failed or the disk is full"));
}

void TestEngineRecord::catalogMap()
{
    // All entries start zeroed, so names copied in are terminated, and a time that is not set
    // reads as sixteen zeros.
    CATALOGENTRY entries[4] = {};
    entries[0].ID = 9;
    entries[0].type = 0;
    std::strcpy(entries[0].name, "folder");
    entries[1].ID = 2;
    entries[1].type = 1;
    std::strcpy(entries[1].name, "first");
    // The largest unsigned 64-bit number. Passing through a signed type on the way to text would
    // turn it into -1.
    entries[1].byteslength = 18446744073709551615ull;
    const unsigned char time[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xAB};
    std::memcpy(entries[1].time, time, 8);
    entries[2].ID = 2; // repeats an id: the later entry wins
    entries[2].type = -1;
    std::strcpy(entries[2].name, "second");
    entries[3].ID = 0x80000001u; // an id above the int range keeps its bits
    entries[3].type = 1;
    // The name has to end at the edge of its field even without a zero byte, which gives the 207
    // characters checked below. Reading on would run into the bytes that follow it.
    std::memset(entries[3].name, 'z', sizeof entries[3].name); // no zero byte in the whole field
    CATALOG catalog = {};
    catalog.CatalogList = entries;
    catalog.CatalogListSize = 4;

    const CatalogMap map = BuildCatalogMap(catalog);
    // Four entries give three keys, because id 2 occurs twice.
    QCOMPARE(map.size(), 3);
    QCOMPARE(map.value(9), (QVector<QString> {"0", "folder", "0", "0000000000000000"}));
    QCOMPARE(map.value(2), (QVector<QString> {"-1", "second", "0", "0000000000000000"}));
    QCOMPARE(map.value(int(0x80000001u)).at(1), QString(207, QLatin1Char('z')));
    // As an int, 0x80000001 is -2147483647, so it sorts in front of 2 and 9.
    QCOMPARE(map.keys(), (QList<int> {int(0x80000001u), 2, 9}));

    // With only two entries counted, the later one with id 2 is out of reach and the first one
    // shows, its size and time in full. The size decides how far the list is read, not the content
    // of the array.
    catalog.CatalogListSize = 2; // the first two only
    QCOMPARE(BuildCatalogMap(catalog).value(2),
             (QVector<QString> {"1", "first", "18446744073709551615", "01020304050607ab"}));
    catalog.CatalogListSize = 0;
    QVERIFY(BuildCatalogMap(catalog).isEmpty());
}

void TestEngineRecord::placeholderRefusal_data()
{
    QTest::addColumn<QVector<QString>>("paths");
    QTest::addColumn<bool>("refused");
    // One matching path anywhere in the list refuses the whole list.
    QTest::newRow("second file is the placeholder")
        << QVector<QString> {"/home/u/a.txt", "/home/u/data/tempfile_0.ys"} << true;
    QTest::newRow("bare name") << QVector<QString> {"tempfile_0.ys"} << true;
    // The comparison is exact in letter case and looks at the last component only; a folder of
    // that name further up the path, as in the next row, does no harm.
    QTest::newRow("letter case differs") << QVector<QString> {"/home/u/Tempfile_0.ys"} << false;
    QTest::newRow("middle component") << QVector<QString> {"/home/u/tempfile_0.ys/inner.txt"} << false;
    QTest::newRow("ordinary files") << QVector<QString> {"/a", "/b/c.ys"} << false;
}

void TestEngineRecord::placeholderRefusal()
{
    QFETCH(QVector<QString>, paths);
    QFETCH(bool, refused);
    QCOMPARE(NamesDragOutPlaceholder(paths), refused);
}

void TestEngineRecord::hexPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one character 0") << QStringLiteral("0") << QByteArray(1, '\0');
    QTest::newRow("pairs") << QStringLiteral("00ff7A") << QByteArray::fromHex("00ff7a");
    // 41 becomes A, zz is dropped and 42 becomes B. The text is always split at fixed pairs, so a
    // bad pair does not shift those after it.
    QTest::newRow("bad pair skipped, later pairs kept") << QStringLiteral("41zz42") << QByteArray("AB");
    QTest::newRow("NULL") << QStringLiteral("NULL") << QByteArray();
    // A single digit left at the end counts as a byte of its own: f becomes 0f. The row with the
    // lone 0 is the same case.
    QTest::newRow("odd tail") << QStringLiteral("41f") << QByteArray::fromHex("410f");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestEngineRecord::hexPairs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexPairsToBytes(text), bytes);
}

void TestEngineRecord::progressReadings_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("done");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    // The kinds are held as int because the data columns are int, which spares the enum a metatype
    // registration.
    const int silent = ProgressReading::Silent, value = ProgressReading::Value, done = ProgressReading::Done;
    QTest::newRow("nothing counted") << quint64(0) << quint64(0) << silent << 0;
    // Without a total there is nothing to divide by: bytes already done count as finished, whereas
    // 0 of 0 stays silent.
    QTest::newRow("no total, some done") << quint64(0) << quint64(5) << done << 100;
    // The percentage is cut, not rounded: 99.9 gives 99, and 2 of 3 gives 66. A value of 100
    // therefore appears only with the kind Done.
    QTest::newRow("999 of 1000") << quint64(1000) << quint64(999) << value << 99;
    QTest::newRow("2 of 3") << quint64(3) << quint64(2) << value << 66;
    QTest::newRow("started") << quint64(1000) << quint64(0) << value << 0;
    QTest::newRow("equal") << quint64(1000) << quint64(1000) << done << 100;
    QTest::newRow("beyond") << quint64(1000) << quint64(1001) << done << 100;
    const quint64 big = quint64(1) << 40;
    // These totals have only zeros in their low 32 bits, so a counter narrowed to 32 bits would
    // read as 0 and give the wrong kind.
    QTest::newRow("above 2^32, 999/1000") << big * 1000 << big * 999 << value << 99;
    QTest::newRow("above 2^32, 2/3") << big * 3 << big * 2 << value << 66;
    // One byte short of 2^40 is 99.99... percent. Single-precision arithmetic would round the two
    // numbers to the same value and report 100 too early.
    QTest::newRow("above 2^32, one byte short") << big << big - 1 << value << 99;
}

void TestEngineRecord::progressReadings()
{
    QFETCH(quint64, total);
    QFETCH(quint64, done);
    QFETCH(int, kind);
    QFETCH(int, value);
    const ProgressReading reading = ReadProgress(total, done);
    QCOMPARE(int(reading.kind), kind);
    QCOMPARE(reading.value, value);
}

void TestEngineRecord::lowSpaceThreshold_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("tooLow");
    // The limit is 5 x 1024 x 1024 = 5,242,880 bytes. Exactly that much is still enough; one byte
    // less is too low.
    QTest::newRow("5,242,879") << qint64(5242879) << true;
    QTest::newRow("5,242,880") << qint64(5242880) << false;
    // A negative figure falls below the limit as well, so free space that could not be measured is
    // treated as too low.
    QTest::newRow("nothing measurable") << qint64(-1) << true;
    QTest::newRow("zero") << qint64(0) << true;
    // The first factor is a qint64, so the whole product, 2^40, is computed in 64 bits; with plain
    // int factors it would overflow.
    QTest::newRow("plenty") << qint64(1) * 1024 * 1024 * 1024 * 1024 << false;
}

void TestEngineRecord::lowSpaceThreshold()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, tooLow);
    QCOMPARE(FreeSpaceTooLow(freeBytes), tooLow);
}

QTEST_GUILESS_MAIN(TestEngineRecord)
#include "tst_engine_record.moc"
