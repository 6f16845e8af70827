// The preview of an extracted entry with a converter on PATH that the test controls (it writes the PDF, hangs past
// a short time, writes nothing, or is missing) and a recording viewer: what is started with which arguments, what
// is shown, and what is left in the preview's private folder.
#include "FakeConverter.h"
#include "TempFolders.h"
#include "core/platform/Logging.h"

#include "flows/DocumentPreview.h"

#include "core/platform/ProcessControl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;
using namespace varnix::test;
namespace Preview = DocumentPreview;

class TestPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void privateFolders();
    void convertedDocument_data();
    void convertedDocument();
    void pdfIsShownAsItIs();
    void otherSuffixesShowNothing_data();
    void otherSuffixesShowNothing();
    void nothingExtracted();
    void findExtractedFile();

private:
    QString extract(const QString& name); // an extracted entry in the preview's folder

    QTemporaryDir m_bin;
    QByteArray m_savedPath;
    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<RecordingProcessControl> m_processes;
    QString m_previewFolder;
};

void TestPreview::initTestCase()
{
    // The converter the preview finds on PATH: it notes its arguments and does what FAKE_SOFFICE_MODE says.
    QVERIFY(WriteFakeConverter(m_bin.path()));
    m_savedPath = qgetenv("PATH");
}

void TestPreview::cleanupTestCase()
{
    qputenv("PATH", m_savedPath);
}

void TestPreview::init()
{
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ":/usr/bin:/bin");
    qputenv("FAKE_SOFFICE_MODE", "write");
    m_folders = std::make_unique<TempFolders>();
    qputenv("FAKE_SOFFICE_RECORD", QFile::encodeName(m_folders->path(QStringLiteral("soffice-args"))));
    m_processes = std::make_unique<RecordingProcessControl>();
    m_processes->realPrograms.insert(QStringLiteral("soffice"));
    ProcessControl::setInstance(m_processes.get());
    m_previewFolder = Preview::MakePreviewFolder(m_folders->dataDir());
    QVERIFY(!m_previewFolder.isEmpty());
}

void TestPreview::cleanup()
{
    ProcessControl::setInstance(nullptr);
    m_processes.reset();
    m_folders.reset();
}

QString TestPreview::extract(const QString& name)
{
    const QString path = m_previewFolder + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("content");
    return path;
}

void TestPreview::privateFolders()
{
    const QString other = Preview::MakePreviewFolder(m_folders->dataDir());
    QVERIFY(other != m_previewFolder);
    for (const QString& folder : {m_previewFolder, other}) {
        QCOMPARE(QFileInfo(folder).absolutePath(), QDir(m_folders->dataDir()).filePath(QStringLiteral("pdf")));
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
    // Only a folder directly in a "pdf" folder is ever removed.
    Preview::RemovePreviewFolder(m_folders->dataDir());
    QVERIFY(QFileInfo::exists(m_folders->dataDir()));
    Preview::RemovePreviewFolder(other);
    QVERIFY(!QFileInfo::exists(other));
}

void TestPreview::convertedDocument_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("inTime"); // the converter's log line says it ended in time
    QTest::addColumn<QStringList>("left"); // what the private folder holds afterwards; empty: it is gone
    QTest::newRow("writes the PDF") << QByteArray("write") << true << int(Preview::Outcome::Shown) << true
                                    << QStringList {QStringLiteral("report.pdf")};
    // Only ending in time counts, not the exit code.
    QTest::newRow("fails but ends in time") << QByteArray("fail") << true << int(Preview::Outcome::Shown) << true
                                            << QStringList {QStringLiteral("report.pdf")};
    QTest::newRow("hangs past the time") << QByteArray("hang") << true << int(Preview::Outcome::NotConverted) << false
                                         << QStringList();
    // Without a PDF of its own the viewer would show an older document.
    QTest::newRow("writes nothing") << QByteArray("nothing") << true << int(Preview::Outcome::NotConverted) << true
                                    << QStringList();
    // Not found is told apart from failing: the person is told to install the office suite.
    QTest::newRow("missing") << QByteArray("write") << false << int(Preview::Outcome::NoConverter) << false
                             << QStringList();
}

void TestPreview::convertedDocument()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, onPath);
    QFETCH(int, outcome);
    QFETCH(bool, inTime);
    QFETCH(QStringList, left);
    qputenv("FAKE_SOFFICE_MODE", mode);
    // The converter that hangs is ended after a short time instead of the real wait.
    m_processes->runTimeoutMs = mode == "hang" ? 300 : 20000;
    if (!onPath)
        qputenv("PATH", "/nonexistent");
    const QString input = extract(QStringLiteral("report.docx"));
    // The conversion's outcome is a debug line of the archive area.
    varnix::EnableVerboseLogging();
    QTest::ignoreMessage(QtDebugMsg,
                         inTime ? "Conversion process finished successfully." : "Error: Conversion process failed.");

    QCOMPARE(int(Preview::OpenExtractedFile(input, m_previewFolder, m_folders->programDir())), outcome);

    const QList<RecordingProcessControl::Run> runs = m_processes->runs();
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs.at(0).program, QStringLiteral("soffice"));
    QCOMPARE(runs.at(0).arguments,
             (QStringList {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                           QStringLiteral("--outdir"), m_previewFolder + QLatin1Char('/'), input}));
    QCOMPARE(runs.at(0).timeoutMs, Preview::DefaultWaitMs);
    if (onPath && mode != "hang") {
        QFile record(m_folders->path(QStringLiteral("soffice-args")));
        QVERIFY(record.open(QIODevice::ReadOnly));
        // Each argument arrived as one argument.
        QCOMPARE(QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 runs.at(0).arguments);
    }
    if (outcome == int(Preview::Outcome::Shown)) {
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.at(1).program, m_folders->programDir() + QStringLiteral("/pdfdll/bin/untitled"));
        QVERIFY(runs.at(1).arguments.isEmpty());
        QCOMPARE(runs.at(1).timeoutMs, Preview::DefaultWaitMs);
    } else {
        QCOMPARE(runs.size(), 1);
    }
    if (left.isEmpty())
        QVERIFY(!QFileInfo::exists(m_previewFolder));
    else
        QCOMPARE(QDir(m_previewFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
    // Nothing reached the data folder itself.
    QCOMPARE(QDir(m_folders->dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList {QStringLiteral("pdf")});
}

void TestPreview::pdfIsShownAsItIs()
{
    const QString input = extract(QStringLiteral("plan.pdf"));
    QCOMPARE(Preview::OpenExtractedFile(input, m_previewFolder, m_folders->programDir()), Preview::Outcome::Shown);
    const QList<RecordingProcessControl::Run> runs = m_processes->runs();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0).program, Preview::ViewerProgram(m_folders->programDir()));
    QVERIFY(QFileInfo::exists(input));

    // A viewer that cannot be started shows nothing; the document stays for a later look.
    m_processes->runResult = ProcessRun {};
    const QString second = Preview::MakePreviewFolder(m_folders->dataDir());
    QFile again(second + QStringLiteral("/plan.pdf"));
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.close();
    QCOMPARE(Preview::OpenExtractedFile(again.fileName(), second, m_folders->programDir()), Preview::Outcome::NoViewer);
}

void TestPreview::otherSuffixesShowNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("upper-case PDF") << QStringLiteral("scan.PDF");
    QTest::newRow("ppt is not on the list") << QStringLiteral("slides.ppt");
    QTest::newRow("upper-case DOCX") << QStringLiteral("a.DOCX");
    QTest::newRow("no suffix") << QStringLiteral("README");
}

void TestPreview::otherSuffixesShowNothing()
{
    QFETCH(QString, name);
    const QString input = extract(name);
    QCOMPARE(Preview::OpenExtractedFile(input, m_previewFolder, m_folders->programDir()), Preview::Outcome::NotHandled);
    QVERIFY(m_processes->runs().isEmpty());
    QVERIFY(!QFileInfo::exists(m_previewFolder));
}

void TestPreview::nothingExtracted()
{
    QCOMPARE(Preview::OpenExtractedFile(m_previewFolder + QStringLiteral("/gone.docx"), m_previewFolder,
                                        m_folders->programDir()),
             Preview::Outcome::Missing);
    QVERIFY(m_processes->runs().isEmpty());
    QVERIFY(!QFileInfo::exists(m_previewFolder));
}

void TestPreview::findExtractedFile()
{
    QCOMPARE(Preview::FindExtractedFile(m_previewFolder), QString());
    for (const QString& name : {QStringLiteral("mycfg.cof"), QStringLiteral("tempfile_0.ys"), QStringLiteral(".a"),
                                QStringLiteral("b.txt"), QStringLiteral("A.txt")})
        extract(name);
    QDir(m_previewFolder).mkdir(QStringLiteral("0-folder"));
    QCOMPARE(Preview::FindExtractedFile(m_previewFolder), m_previewFolder + QStringLiteral("/A.txt"));
}

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
