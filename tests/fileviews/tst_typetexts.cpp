/*
 * Checks the rules that turn a file name, size and MIME type into the type text of a listing, its
 * translation between Chinese and English, and the test for archive names. Nearly all cases are
 * plain tables of input and expected text. The rules are tested first with a MIME type given by
 * hand, next the decision whether one is needed at all, and then both together on real files. Only
 * that last step touches the disk, through a temporary folder.
 */
#include "fileviews/TypeTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

// Each slot ending in _data fills the table for the slot of the same name, which runs once per
// row. The row's label appears in a failure message, so it names the rule at stake.
class TestTypeTexts : public QObject
{
    Q_OBJECT
private slots:
    void fileRules_data();
    void fileRules();
    void mimeOnlyWhereNeeded_data();
    void mimeOnlyWhereNeeded();
    void entriesOnDisk_data();
    void entriesOnDisk();
    void translation_data();
    void translation();
    void archiveNames_data();
    void archiveNames();
};

// The usual text is the last suffix in upper case followed by "文件", or "文件" alone without a
// suffix. Two MIME types change that: a DOS executable named .dll becomes a library, and an empty
// file of unknown type that has a suffix becomes a system file.
void TestTypeTexts::fileRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("expected");
    const QString dos = TypeTexts::DosExecutableMime;
    const QString zero = TypeTexts::ZeroSizeMime;
    QTest::newRow("last suffix of two") << "a.tar.gz"
                                        << "application/x-compressed-tar"
                                        << "GZ文件";
    QTest::newRow("upper case") << "notes.txt"
                                << "text/plain"
                                << "TXT文件";
    QTest::newRow("already upper") << "notes.TXT"
                                   << "text/plain"
                                   << "TXT文件";
    QTest::newRow("no suffix") << "README"
                               << ""
                               << "文件";
    // A dot with nothing after it counts as no suffix.
    QTest::newRow("trailing dot") << "a."
                                  << ""
                                  << "文件";
    QTest::newRow("empty unknown") << "x.zzq" << zero << "系统文件";
    QTest::newRow("empty without suffix") << "Makefile" << zero << "文件";
    QTest::newRow("library") << "real.dll" << dos << "应用程序扩展";
    QTest::newRow("library upper case") << "REAL.DLL" << dos << "应用程序扩展";
    QTest::newRow("library two suffixes") << "x.v2.dll" << dos << "应用程序扩展";
    QTest::newRow("program") << "setup.exe" << dos << "EXE文件";
    QTest::newRow("program without suffix") << "prog" << dos << "文件";
    // The name alone does not make a library: with a text MIME type the file falls back to the
    // ordinary suffix rule.
    QTest::newRow("dll that is no program") << "notes.dll"
                                            << "text/plain"
                                            << "DLL文件";
    // The library rule needs the executable type, which an empty file does not have, so the rule
    // for empty files applies.
    QTest::newRow("empty dll") << "a.dll" << zero << "系统文件";
}

void TestTypeTexts::fileRules()
{
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QString, expected);
    QCOMPARE(TypeTexts::FileTypeText(name, mime), expected);
}

// A MIME type is asked for only where fileRules shows it can change the text: for a .dll in any
// case, and for an empty file with a suffix. A program needs none, since "EXE文件" follows from its
// name.
void TestTypeTexts::mimeOnlyWhereNeeded_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("needed");
    QTest::newRow("ordinary file") << "a.txt" << qint64(12) << false;
    QTest::newRow("program") << "a.exe" << qint64(4096) << false;
    QTest::newRow("library") << "a.dll" << qint64(4096) << true;
    QTest::newRow("library upper case") << "A.Dll" << qint64(4096) << true;
    QTest::newRow("empty with suffix") << "x.zzq" << qint64(0) << true;
    // Without a suffix the text is "文件" whether the file is empty or not, so even size 0 needs no
    // lookup.
    QTest::newRow("empty without suffix") << "README" << qint64(0) << false;
    QTest::newRow("no suffix") << "README" << qint64(10) << false;
}

void TestTypeTexts::mimeOnlyWhereNeeded()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, needed);
    QCOMPARE(TypeTexts::NeedsMimeType(name, size), needed);
}

void TestTypeTexts::entriesOnDisk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one, after 3 bytes instead of 10.
    const QByteArray program("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10);
    QTest::newRow("empty, unknown suffix") << "x.zzq" << QByteArray() << "系统文件";
    // Empty like the row above, but the MIME database knows .txt from the name and does not report
    // the zero-size type, so the suffix rule holds.
    QTest::newRow("empty, suffix settles type") << "empty.txt" << QByteArray() << "TXT文件";
    QTest::newRow("archive of two suffixes") << "a.tar.gz" << QByteArray("data") << "GZ文件";
    QTest::newRow("library by content") << "real.dll" << program << "应用程序扩展";
    QTest::newRow("program") << "setup.exe" << program << "EXE文件";
    QTest::newRow("empty library name") << "a.dll" << QByteArray() << "系统文件";
    // Has the same suffix as real.dll and differs only in content, so the two rows together show
    // that the bytes decide.
    QTest::newRow("text named like a library") << "notes.dll" << QByteArray("plain words\n") << "DLL文件";
    QTest::newRow("empty without suffix") << "README" << QByteArray() << "文件";
}

void TestTypeTexts::entriesOnDisk()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes; the type lookup opens the file by its path and could
    // otherwise find it empty.
    file.close();
    const QMimeDatabase mime;
    QCOMPARE(TypeTexts::TypeTextForEntry(name, file.fileName(), false, content.size(), mime), expected);
    // For a folder the flag alone settles the text; the size passed is not zero and the name has
    // no suffix to go by.
    QCOMPARE(TypeTexts::TypeTextForEntry(QStringLiteral("folder"), dir.path(), true, 4096, mime),
             QStringLiteral("文件夹"));
}

// Every pair must translate both ways without loss, so no two Chinese texts here share an English
// one.
void TestTypeTexts::translation_data()
{
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("folder") << "文件夹"
                            << "folder";
    QTest::newRow("suffix") << "GZ文件"
                            << "GZfile";
    QTest::newRow("plain") << "文件"
                           << "file";
    // Has to be recognised as a whole: by the suffix rule alone, "systemfile" would come back as
    // "system文件".
    QTest::newRow("system") << "系统文件"
                            << "systemfile";
    QTest::newRow("library") << "应用程序扩展"
                             << "dll";
    // Only the ending is translated and its case matters. Replacing every "file" regardless of
    // case would spoil the suffix, and the next row guards "SYSTEM" against being taken for the
    // system file text.
    QTest::newRow("suffix FILE") << "FILE文件"
                                 << "FILEfile";
    QTest::newRow("suffix SYSTEM") << "SYSTEM文件"
                                   << "SYSTEMfile";
}

void TestTypeTexts::translation()
{
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QCOMPARE(TypeTexts::Translate(chinese, TextLanguage::English), english);
    QCOMPARE(TypeTexts::Translate(english, TextLanguage::Chinese), chinese);
    // A text already in the target language stays as it is.
    QCOMPARE(TypeTexts::Translate(chinese, TextLanguage::Chinese), chinese);
    QCOMPARE(TypeTexts::Translate(english, TextLanguage::English), english);
}

// Only a last suffix of exactly "vnx" in lower case makes an archive. This is stricter than the
// type texts, where "REAL.DLL" and "real.dll" are treated alike, and a name without a dot does not
// count.
void TestTypeTexts::archiveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("archive");
    QTest::newRow("archive") << "a.vnx" << true;
    QTest::newRow("upper case") << "b.VNX" << false;
    QTest::newRow("other last suffix") << "a.vnx.txt" << false;
    QTest::newRow("two suffixes") << "a.part.vnx" << true;
    QTest::newRow("no suffix") << "vnx" << false;
}

void TestTypeTexts::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(bool, archive);
    QCOMPARE(TypeTexts::IsArchiveName(name), archive);
}

// Starts a core application without a GUI, which is enough here because no widget is created and
// the tests can run without a display.
QTEST_GUILESS_MAIN(TestTypeTexts)
#include "tst_typetexts.moc"
