/*
 * Exercises the functions that turn a pack or an unpack into the JSON body of its record, on plain
 * values and without a window. Tables cover the small conversions first: bytes to kilobyte text,
 * cleaned device rows, the account number cut out of a user row and the user id found for it. The
 * body tests then fill the fields, through PackFields for a pack and by hand for an unpack, and
 * compare what Body makes of them. Folder sizes are measured on real files in a temporary tree.
 */
#include "TempFolders.h"
#include "dialogs/PackRecord.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace PackRecord;

// The record a pack or an unpack sends to the web service, and the forms its values take.
class TestPackRecord : public QObject
{
    Q_OBJECT
private slots:
    void kilobytes_data();
    void kilobytes();
    void deviceRows_data();
    void deviceRows();
    void accountNumber_data();
    void accountNumber();
    void userIdOfRow();
    void packBody_data();
    void packBody();
    void unpackBodyHasNoPermissionLists();
    void folderSizeIs64Bit();
};

// Whole kilobytes, rounded down but never below 1: 2047 / 1024 gives 1, 5000 / 1024 gives 4, and 0
// or 500 is lifted to 1.
void TestPackRecord::kilobytes_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("kilobytes");
    QTest::newRow("0") << "0"
                       << "1";
    QTest::newRow("500") << "500"
                         << "1";
    QTest::newRow("1023") << "1023"
                          << "1";
    QTest::newRow("1024") << "1024"
                          << "1";
    QTest::newRow("2047") << "2047"
                          << "1";
    QTest::newRow("2048") << "2048"
                          << "2";
    QTest::newRow("5000") << "5000"
                          << "4";
    QTest::newRow("1 MiB") << "1048576"
                           << "1024";
    // 5000000000 does not fit 32 bits; divided by 1024 it is 4882812.5, and the half is dropped.
    QTest::newRow("above 32 bits") << "5000000000"
                                   << "4882812";
    // This is 2^53 + 1, the first whole number a double cannot hold; the quotient is 2^43 with the
    // remainder of 1 dropped.
    QTest::newRow("above 2^53") << "9007199254740993"
                                << "8796093022208";
    // Text that does not parse ends at the same lower bound as 0 bytes, so the record still
    // carries a number.
    QTest::newRow("not a number") << "abc"
                                  << "1";
}

void TestPackRecord::kilobytes()
{
    QFETCH(QString, bytes);
    QFETCH(QString, kilobytes);
    QCOMPARE(KilobyteText(bytes), kilobytes);
}

// Rows are trimmed, rows left empty by that are dropped, and the order stays. Colons survive this
// step; Body turns them into dashes.
void TestPackRecord::deviceRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("clean");
    QTest::newRow("none") << QStringList {} << QStringList {};
    QTest::newRow("only blank rows") << QStringList {"", "  ", "\t"} << QStringList {};
    QTest::newRow("blank first row") << QStringList {"", "aa:bb:cc:dd:ee:ff"} << QStringList {"aa:bb:cc:dd:ee:ff"};
    QTest::newRow("trimmed") << QStringList {" 0123abcd ", "x"} << QStringList {"0123abcd", "x"};
}

void TestPackRecord::deviceRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, clean);
    QCOMPARE(CleanDeviceRows(rows), clean);
}

void TestPackRecord::accountNumber_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("number");
    QTest::newRow("plain") << "Alice(10001)"
                           << "10001";
    // The last opening bracket counts. Cutting at the first one would yield "sales(10002" here,
    // and "QA" in the row below.
    QTest::newRow("name holding a bracket") << "Bob (sales(10002)"
                                            << "10002";
    QTest::newRow("name holding a pair") << "Carol (QA)(10003)"
                                         << "10003";
    QTest::newRow("no brackets") << "Dave"
                                 << "";
    // The last "(" stands at the end with no ")" after it, so there is no number to take.
    QTest::newRow("closing before opening") << "Eve)10004("
                                            << "";
    QTest::newRow("empty number") << "Frank()"
                                  << "";
}

void TestPackRecord::accountNumber()
{
    QFETCH(QString, row);
    QFETCH(QString, number);
    QCOMPARE(AccountNumberInRow(row), number);
}

void TestPackRecord::userIdOfRow()
{
    // The map leads from account number to user id. "sales" is a decoy key: a lookup by the text
    // after the first bracket could land on 99.
    const QMap<QString, int> idMap {{"10001", 45}, {"sales", 99}};
    // The id the row carries wins over any text in its brackets.
    QCOMPARE(UserIdOfRow("Bob (sales(10002)", QVariant(77), idMap), 77);
    QCOMPARE(UserIdOfRow("Alice(10001)", QVariant(), idMap), 45);
    // -1 stands for no user, both for a number the map lacks and for a row without brackets.
    QCOMPARE(UserIdOfRow("Zed(55555)", QVariant(), idMap), -1);
    QCOMPARE(UserIdOfRow("Zed", QVariant(), idMap), -1);
}

void TestPackRecord::packBody_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QList<int>>("userIds");
    QTest::addColumn<QString>("userIdRow");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QByteArray>("json");

    const QByteArray common = R"("cpuid":"user","fileId":"AB12","fileName":"a.vnx",)";
    QTest::newRow("nothing set") << 0 << ""
                                 << "" << QStringList {} << QList<int> {} << "user"
                                 << "500"
                                 << QByteArray(R"({"beginTime":"",)" + common
                                               + R"("fileSize":"1","mac":"00-11-22-33-44-55","endTime":"",)"
                                                 R"("permission":"0","type":"0","uniqueSign":"sig"})");
    // View only adds no key to the body: it shows in "permission" alone, and the lists stay out as
    // in the row above.
    QTest::newRow("view only") << 1002 << ""
                               << "" << QStringList {} << QList<int> {} << "user"
                               << "1048576"
                               << QByteArray(R"({"beginTime":"",)" + common
                                             + R"("fileSize":"1024","mac":"00-11-22-33-44-55","endTime":"",)"
                                               R"("permission":"1002","type":"0","uniqueSign":"sig"})");
    // The full case: colons become dashes in "mac" and in "macs", while "0a1b" has none and stays
    // as it is. "userId" travels as text. It is left out in the rows above, where the user-id row
    // reads "user".
    QTest::newRow("users, devices, window")
        << 1001 << "2030-01-02 03:04:05"
        << "2030-02-03 04:05:06" << QStringList {"aa:bb:cc:dd:ee:ff", "0a1b"} << QList<int> {45, 46} << "12"
        << "2048"
        << QByteArray(R"({"beginTime":"2030-01-02 03:04:05",)" + common
                      + R"("fileSize":"2","mac":"00-11-22-33-44-55","endTime":"2030-02-03 04:05:06",)"
                        R"("macs":["aa-bb-cc-dd-ee-ff","0a1b"],"permission":"1001","type":"0","uniqueSign":"sig",)"
                        R"("userId":"12","userIds":[45,46]})");
}

void TestPackRecord::packBody()
{
    QFETCH(int, rule);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QStringList, devices);
    QFETCH(QList<int>, userIds);
    QFETCH(QString, userIdRow);
    QFETCH(QString, size);
    QFETCH(QByteArray, json);

    PackPermissions permissions;
    permissions.rule = qint16(rule);
    permissions.beginTime = begin;
    permissions.endTime = end;
    permissions.devices = devices;
    permissions.userIds = userIds;
    permissions.cpuid = "user";
    permissions.mac = "00:11:22:33:44:55";
    // The size goes in as bytes, and the expected "fileSize" is in kilobytes: 2048 becomes "2".
    const QJsonObject body = Body(PackFields(permissions, "a.vnx", size, "AB12", "sig", userIdRow));
    const QJsonObject expected = QJsonDocument::fromJson(json).object();
    // Malformed JSON in the table parses to an empty object; stopping here prints the raw text
    // instead of a puzzling mismatch.
    QVERIFY2(!expected.isEmpty(), json.constData());
    QCOMPARE(body, expected);
    // The user ids travel as numbers.
    if (body.contains("userIds"))
        QVERIFY(body.value("userIds").toArray().at(0).isDouble());
}

void TestPackRecord::unpackBodyHasNoPermissionLists()
{
    Fields fields;
    fields.type = UnpackType;
    fields.beginTime = "2031-01-01 10:00:00";
    fields.fileName = "b.vnx";
    fields.fileSize = "5000";
    fields.fileId = "CD";
    fields.cpuid = "7";
    fields.mac = "";
    fields.uniqueSign = "";
    fields.userIdRow = "7";
    // The fields are set directly, without PackFields, so the kilobyte value checked below is
    // worked out in Body itself.
    const QJsonObject body = Body(fields);
    // keys() comes back sorted, so the whole set can be compared: neither "macs" nor "userIds" is
    // there, while "mac" and "uniqueSign" stay although they are empty.
    QCOMPARE(body.keys(),
             (QStringList {"beginTime", "cpuid", "endTime", "fileId", "fileName", "fileSize", "mac", "permission",
                           "type", "uniqueSign", "userId"}));
    QCOMPARE(body.value("type").toString(), QString("1"));
    QCOMPARE(body.value("permission").toString(), QString());
    QCOMPARE(body.value("fileSize").toString(), QString("4"));
}

void TestPackRecord::folderSizeIs64Bit()
{
    varnix::test::TempFolders folders;
    folders.writeFile("out/a", QByteArray(1500, 'a'));
    folders.writeFile("out/b", QByteArray(1500, 'b'));
    folders.writeFile("out/sub/c", QByteArray(2000, 'c'));
    // 1500 + 1500 + 2000: files in subfolders count, and the folders themselves add nothing.
    QCOMPARE(FolderSize(folders.path("out")), qint64(5000));
    QCOMPARE(KilobyteText(QString::number(FolderSize(folders.path("out")))), QString("4"));
    QCOMPARE(FolderSize(folders.path("missing")), qint64(0));

    // A sparse file beyond 2^31 bytes: the total is never wrapped.
    QFile big(folders.path("out/sub/big"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize() sets the length to 3221225472 bytes without writing them. The cast has to come
    // before the shift, since 3 << 30 overflows a 32-bit int.
    QVERIFY(big.resize(qint64(3) << 30));
    big.close();
    QCOMPARE(FolderSize(folders.path("out")), (qint64(3) << 30) + 5000);

    // A link back up the tree is not followed.
    QVERIFY(QFile::link(folders.path("out"), folders.path("out/sub/loop")));
    // Still 3221230472 bytes: the link adds neither its target's contents nor a size of its own.
    QCOMPARE(FolderSize(folders.path("out")), (qint64(3) << 30) + 5000);
}

QTEST_GUILESS_MAIN(TestPackRecord)
#include "tst_packrecord.moc"
