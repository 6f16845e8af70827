// The preview and the drag-out in the main window. A double click on a file row of an archive extracts that entry
// into a private folder of its own under the data folder's "pdf" folder and shows it (a converter on PATH that the
// test controls, the viewer recorded). A drag-out asks the drag-target library of the program folder where the drop
// landed, finds the placeholder's copy there or one folder below, and extracts the selected entries beside it. Names
// from a hostile catalog never lead outside those folders, and nothing in the data folder is opened or written.
#include "CatalogWindow.h"
#include "FakeConverter.h"
#include "RealArchives.h"
#include "core/net/Session.h"

#include "core/net/RequestThread.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"
#include "dialogs/DeCompressUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CatalogView.h"
#include "flows/DocumentPreview.h"
#include "flows/DragOutFlow.h"
#include "flows/PreviewFlow.h"
#include "flows/UnpackRoad.h"
#include "widgets/BottomDate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

using namespace varnix;
using namespace varnix::test;
namespace Preview = DocumentPreview;

namespace {

const QString Password = QStringLiteral("secret1");
const QString Placeholder = QStringLiteral("tempfile_0.ys");
const QDir::Filters Everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(Everything, QDir::Name);
}

// The private folders of the previews so far.
QStringList PreviewFolders(const CatalogWindow& w)
{
    QStringList folders;
    const QDir previews(QDir(w.fx.folders.dataDir()).filePath(QStringLiteral("pdf")));
    for (const QFileInfo& folder : previews.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time))
        folders.prepend(folder.absoluteFilePath()); // oldest first
    return folders;
}

// Waits until the start-up has stored the device identifier and its requests are over: from then on nothing writes
// to the data folder unless a flow does.
bool StartUpOver(const CatalogWindow& w)
{
    return QTest::qWaitFor(
        [&w]() { return !w.window->session()->deviceId().isEmpty() && RunningRequestThreads() == 0; }, 30000);
}

// The data folder's own entries besides the previews, with a digest of each file's content.
QStringList DataFolderState(const CatalogWindow& w)
{
    QStringList state;
    for (const QFileInfo& entry : QDir(w.fx.folders.dataDir()).entryInfoList(Everything)) {
        if (entry.fileName() == QLatin1String("pdf"))
            continue;
        QFile file(entry.absoluteFilePath());
        QByteArray digest = "folder";
        if (entry.isFile() && file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        state.append(entry.fileName() + QLatin1Char(' ') + QString::fromLatin1(digest.toHex()) + QLatin1Char(' ')
                     + QString::number(entry.lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

QList<RecordingProcessControl::Run> RunsOf(const CatalogWindow& w, const QString& program)
{
    QList<RecordingProcessControl::Run> runs;
    for (const RecordingProcessControl::Run& run : w.fx.processes.runs()) {
        if (run.program == program)
            runs.append(run);
    }
    return runs;
}

QString UnpackTarget(const QJsonObject& call)
{
    return QString::fromUtf8(FakeEngine::hexField(call.value("paths").toArray().first()));
}

// The engine calls of unpacks: rule reads and extractions (a record's hash may come later, and does not count).
int UnpackCalls(const CatalogWindow& w)
{
    return w.fx.engine.calls(QStringLiteral("Varnix_GetRule")).size()
        + w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).size();
}

QList<int> Ids(const QJsonObject& call)
{
    QList<int> ids;
    for (const QJsonValue& id : call.value("ids").toArray())
        ids.append(id.toInt());
    return ids;
}

bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestWidgetPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void previewOfADocument_data();
    void previewOfADocument();
    void pdfPreviewedTwice();
    void previewThatNeverRuns();
    void twoPreviewsInQuickSuccession();
    void hostileNamesStayInside();
    void dragOut_data();
    void dragOut();
    void dragOutWithTheRealLibraryAndEngine();
    void defaultPasswordNeverShown();
    void linkEntryIsListedAsAFileAndNeverShown();

private:
    // A real archive: report.docx, plan.pdf and notes.bin at its root, opened in the window.
    bool openRealArchive(CatalogWindow& w);
    // A fake archive whose root holds folder 3 "d" and the files 5 "x", 6 "..", 7 "a/b", 8 "mycfg.cof".
    bool openFakeArchive(CatalogWindow& w, const QString& password = Password);
    // Double-clicks a file row and waits until its preview has ended; the outcome, or -1.
    int preview(CatalogWindow& w, const QString& rowName);
    // The tree's drag-out ended with a copy; waits until the library's answer has been acted on.
    bool dragOut(CatalogWindow& w);
    void skipWithoutRealEngine();

    QTemporaryDir m_bin;
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_savedPath;
    QByteArray m_savedHome;
};

void TestWidgetPreview::initTestCase()
{
    QVERIFY(WriteFakeConverter(m_bin.path()));
    QVERIFY(QFile::exists(QStringLiteral(FAKE_DRAG_LIBRARY)));
    m_savedPath = qgetenv("PATH");
    m_savedHome = qgetenv("HOME");
}

void TestWidgetPreview::cleanupTestCase()
{
    qputenv("PATH", m_savedPath);
    qputenv("HOME", m_savedHome);
}

void TestWidgetPreview::init()
{
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ":/usr/bin:/bin");
    qputenv("FAKE_SOFFICE_MODE", "write");
    qputenv("FAKE_SOFFICE_RECORD", QFile::encodeName(QDir(m_bin.path()).filePath(QStringLiteral("args"))));
    qunsetenv("VARNIX_FAKE_DRAG_ANSWER");
    // A home of the test's own: its desktop is where a drop with no answer is looked for.
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir().mkpath(m_home->filePath(QStringLiteral("Desktop"))));
}

void TestWidgetPreview::skipWithoutRealEngine()
{
    const QString missing = RealEngineMissing();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

bool TestWidgetPreview::openRealArchive(CatalogWindow& w)
{
    const QString src = w.fx.folders.path(QStringLiteral("src"));
    WriteText(src + QStringLiteral("/report.docx"), "document");
    WriteText(src + QStringLiteral("/plan.pdf"), "%PDF-1.4 plan");
    WriteText(src + QStringLiteral("/notes.bin"), "bytes");
    const QString archive = w.fx.folders.path(QStringLiteral("disk/p.vnx"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    if (MakeArchive(archive,
                    {src + QStringLiteral("/report.docx"), src + QStringLiteral("/plan.pdf"),
                     src + QStringLiteral("/notes.bin")},
                    Password)
            .isEmpty())
        return false;
    const bool opened
        = w.list(QFileInfo(archive).absolutePath()) && w.open(QStringLiteral("p.vnx"), Password) && StartUpOver(w);
    w.fx.processes.realPrograms.insert(QStringLiteral("soffice"));
    return opened;
}

bool TestWidgetPreview::openFakeArchive(CatalogWindow& w, const QString& password)
{
    w.fx.engine.setScript(
        {{"catalog",
          QJsonObject {{"entries",
                        QJsonArray {CatalogWindow::Entry(3, true, "d"), CatalogWindow::Entry(5, false, "x"),
                                    CatalogWindow::Entry(6, false, ".."), CatalogWindow::Entry(7, false, "a/b"),
                                    CatalogWindow::Entry(8, false, "mycfg.cof")}}}}});
    const QString archive = w.fx.folders.writeFile(QStringLiteral("disk/f.vnx"), "fake");
    const bool opened
        = w.list(QFileInfo(archive).absolutePath()) && w.open(QStringLiteral("f.vnx"), password) && StartUpOver(w);
    w.fx.engine.clearCalls();
    return opened;
}

int TestWidgetPreview::preview(CatalogWindow& w, const QString& rowName)
{
    QSignalSpy ended(w.window->preview(), &PreviewFlow::previewEnded);
    QTreeWidgetItem* row = w.row(rowName);
    if (!row)
        return -1;
    w.select({rowName});
    w.doubleClick(row);
    if (!ended.wait(60000) && ended.isEmpty())
        return -1;
    return ended.first().at(0).toInt();
}

bool TestWidgetPreview::dragOut(CatalogWindow& w)
{
    QSignalSpy answered(w.window->dragOut(), &DragOutFlow::DecFileToDragPath);
    emit w.tree()->getMousePath();
    if (!answered.wait(30000) && answered.isEmpty())
        return false;
    // The answer's extraction step was posted to the GUI thread before the spy saw the answer: what is posted now
    // runs after it.
    bool after = false;
    QMetaObject::invokeMethod(
        w.window, [&after]() { after = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&after]() { return after; }, 30000);
}

void TestWidgetPreview::previewOfADocument_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("onPath");
    QTest::addColumn<int>("outcome");
    QTest::newRow("converted") << QByteArray("write") << true << int(Preview::Outcome::Shown);
    QTest::newRow("converter hangs") << QByteArray("hang") << true << int(Preview::Outcome::NotConverted);
    QTest::newRow("converter writes nothing") << QByteArray("nothing") << true << int(Preview::Outcome::NotConverted);
    QTest::newRow("converter missing") << QByteArray("write") << false << int(Preview::Outcome::NoConverter);
}

void TestWidgetPreview::previewOfADocument()
{
    skipWithoutRealEngine();
    QFETCH(QByteArray, mode);
    QFETCH(bool, onPath);
    QFETCH(int, outcome);
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    qputenv("FAKE_SOFFICE_MODE", mode);
    if (!onPath)
        qputenv("PATH", "/nonexistent");
    // A converter that hangs is ended after a short time instead of the real wait.
    w.fx.processes.runTimeoutMs = mode == "hang" ? 300 : 20000;
    const QStringList dataBefore = DataFolderState(w);
    const QStringList levelBefore = w.names();

    QCOMPARE(preview(w, QStringLiteral("report.docx")), outcome);

    // The entry went into a private folder, the converter was asked for a PDF there, by an argument list.
    const QList<RecordingProcessControl::Run> conversions = RunsOf(w, QStringLiteral("soffice"));
    QCOMPARE(conversions.size(), 1);
    const QString folder = conversions.first().arguments.value(4).chopped(1);
    QCOMPARE(QFileInfo(folder).absolutePath(), QDir(w.fx.folders.dataDir()).filePath(QStringLiteral("pdf")));
    QCOMPARE(conversions.first().arguments,
             (QStringList {"--headless", "--convert-to", "pdf", "--outdir", folder + "/", folder + "/report.docx"}));
    QCOMPARE(conversions.first().timeoutMs, Preview::DefaultWaitMs);
    const QList<RecordingProcessControl::Run> views
        = RunsOf(w, Preview::ViewerProgram(AppPaths::instance().programDir()));
    if (outcome == int(Preview::Outcome::Shown)) {
        QCOMPARE(views.size(), 1);
        QVERIFY(views.first().arguments.isEmpty());
        // Only the document shown stays; the extracted entry is gone.
        QCOMPARE(Entries(folder), QStringList {QStringLiteral("report.pdf")});
    } else {
        // No viewer without a PDF of this preview, and the folder is cleaned away.
        QVERIFY(views.isEmpty());
        QVERIFY(!QFileInfo::exists(folder));
    }
    // The data folder itself was neither written nor read into; the view still shows the archive's level.
    QCOMPARE(DataFolderState(w), dataBefore);
    QCOMPARE(w.names(), levelBefore);
    QVERIFY(w.tree()->m_archiveMode);
    // Only a missing converter is worth a word: one box, shown before the preview ends.
    if (outcome == int(Preview::Outcome::NoConverter)) {
        QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("办公文档需要安装LibreOffice(soffice)才能预览！")});
        QCOMPARE(w.fx.boxes.boxes().first().title, QStringLiteral("warning"));
    } else {
        QCOMPARE(w.fx.boxes.count(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.window->bottomDate()->getProgressBar(0)->value(), 100, 30000);
}

void TestWidgetPreview::pdfPreviewedTwice()
{
    skipWithoutRealEngine();
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    // No office suite on this machine: a PDF needs none.
    qputenv("PATH", "/nonexistent");
    QCOMPARE(preview(w, QStringLiteral("plan.pdf")), int(Preview::Outcome::Shown));
    QVERIFY(w.settle());
    QCOMPARE(preview(w, QStringLiteral("plan.pdf")), int(Preview::Outcome::Shown));
    // Each preview has a folder of its own, so the second one's document is the newest the viewer can find.
    const QStringList folders = PreviewFolders(w);
    QCOMPARE(folders.size(), 2);
    for (const QString& folder : folders) {
        QCOMPARE(Entries(folder), QStringList {QStringLiteral("plan.pdf")});
        QFile document(folder + QStringLiteral("/plan.pdf"));
        QVERIFY(document.open(QIODevice::ReadOnly));
        QCOMPARE(document.readAll(), QByteArray("%PDF-1.4 plan"));
    }
    QCOMPARE(RunsOf(w, Preview::ViewerProgram(AppPaths::instance().programDir())).size(), 2);
    QVERIFY(RunsOf(w, QStringLiteral("soffice")).isEmpty());

    // A row of another kind shows nothing and leaves nothing behind.
    QCOMPARE(preview(w, QStringLiteral("notes.bin")), int(Preview::Outcome::NotHandled));
    QCOMPARE(PreviewFolders(w), folders);
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetPreview::previewThatNeverRuns()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    // Another operation holds the bar: the rule is read, the extraction is dropped, and the preview's folder goes.
    w.window->progress()->SetMainProgress(37);
    w.select({QStringLiteral("x")});
    w.doubleClick(w.row(QStringLiteral("x")));
    QCOMPARE(PreviewFolders(w).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(PreviewFolders(w).isEmpty(), 30000);
    QCOMPARE(w.fx.engine.calls(QStringLiteral("Varnix_GetRule")).size(), 1);
    QVERIFY(w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).isEmpty());
    w.window->progress()->SetMainProgress(100);

    // An extraction the engine refuses (a wrong password) leaves no folder either, and starts no program.
    w.fx.engine.setScript({{"errors", QJsonObject {{"Varnix_Unpack", 3}}}});
    w.doubleClick(w.row(QStringLiteral("x")));
    QTRY_COMPARE_WITH_TIMEOUT(w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).size(), 1, 30000);
    QVERIFY(w.settle());
    QTRY_VERIFY_WITH_TIMEOUT(PreviewFolders(w).isEmpty(), 30000);
    QVERIFY(w.fx.processes.runs().isEmpty());
    QCOMPARE(w.fx.boxes.count(), 1);
}

void TestWidgetPreview::twoPreviewsInQuickSuccession()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    // The second double click comes while the first one's rule is still being read. The first extraction to start
    // is shown; the other one is dropped if it finds the bar busy, or shown after it. Neither touches the other's
    // folder, and every folder goes in the end.
    w.fx.engine.setScript({{"delayMs", 300}});
    QSignalSpy ended(w.window->preview(), &PreviewFlow::previewEnded);
    w.select({QStringLiteral("x")});
    w.doubleClick(w.row(QStringLiteral("x")));
    w.select({QStringLiteral("mycfg.cof")});
    w.doubleClick(w.row(QStringLiteral("mycfg.cof")));
    QCOMPARE(PreviewFolders(w).size(), 2);
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first().first().toInt(), int(Preview::Outcome::Missing));
    QVERIFY(w.settle());
    QTRY_VERIFY_WITH_TIMEOUT(PreviewFolders(w).isEmpty(), 30000);
    QCOMPARE(w.fx.engine.calls(QStringLiteral("Varnix_GetRule")).size(), 2);
    const int extractions = w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).size();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), extractions, 30000);
    QVERIFY(w.window->preview()->pending().isEmpty());
}

void TestWidgetPreview::hostileNamesStayInside()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    const QStringList dataBefore = DataFolderState(w);

    // A name that is no single path component is not extracted for a preview at all.
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("a/b")}) {
        w.select({name});
        w.doubleClick(w.row(name));
        QVERIFY(PreviewFolders(w).isEmpty());
    }
    QCOMPARE(UnpackCalls(w), 0);

    // A data-folder name is extracted into the preview's own folder, never into the data folder.
    QCOMPARE(preview(w, QStringLiteral("mycfg.cof")), int(Preview::Outcome::Missing));
    const QList<QJsonObject> unpacks = w.fx.engine.calls(QStringLiteral("Varnix_Unpack"));
    QCOMPARE(unpacks.size(), 1);
    const QString folder = UnpackTarget(unpacks.first());
    QCOMPARE(QFileInfo(folder).absolutePath(), QDir(w.fx.folders.dataDir()).filePath(QStringLiteral("pdf")));
    QCOMPARE(Ids(unpacks.first()), QList<int> {8});
    QVERIFY(w.settle());

    // A drag-out named after such an entry stays inside the drop folder, or extracts nothing.
    const QString drop = w.fx.folders.path(QStringLiteral("drop"));
    qputenv("VARNIX_FAKE_DRAG_ANSWER", "ABCD" + QFile::encodeName(drop));
    QVERIFY(
        QFile::copy(QStringLiteral(FAKE_DRAG_LIBRARY), AppPaths::instance().programFile(QStringLiteral("libdrag.so"))));
    w.fx.engine.clearCalls();
    for (const QString& first : {QStringLiteral(".."), QStringLiteral("a/b")}) {
        QVERIFY(Touch(drop + QLatin1Char('/') + Placeholder));
        w.select({first, QStringLiteral("x")});
        QVERIFY(dragOut(w));
        QVERIFY(!QFileInfo::exists(drop + QLatin1Char('/') + Placeholder));
    }
    QCOMPARE(UnpackCalls(w), 0);
    QVERIFY(Touch(drop + QLatin1Char('/') + Placeholder));
    w.select({QStringLiteral("mycfg.cof"), QStringLiteral("..")});
    QVERIFY(dragOut(w));
    QTRY_COMPARE_WITH_TIMEOUT(w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).size(), 1, 30000);
    QCOMPARE(UnpackTarget(w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).first()),
             drop + QStringLiteral("/mycfg.cof"));
    QVERIFY(w.settle());

    QCOMPARE(DataFolderState(w), dataBefore);
    QVERIFY(w.fx.processes.runs().isEmpty());
    // The unpack road's word on several rows, as for every unpack of a catalog's selection.
    QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("请选择一个vnx文件")});
}

void TestWidgetPreview::dragOut_data()
{
    QTest::addColumn<QString>("answer"); // the library's answer after its prefix; "-": no library
    QTest::addColumn<QString>("marker"); // where the shell's copy of the placeholder lies
    QTest::addColumn<QString>("target"); // the extraction's target; empty: nothing is extracted
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("selected");
    QTest::newRow("in the answered folder") << "drop"
                                            << "drop"
                                            << "drop/x" << false << true;
    QTest::newRow("one folder below") << "drop"
                                      << "drop/sub"
                                      << "drop/sub/x" << false << true;
    QTest::newRow("two folders below") << "drop"
                                       << "drop/sub/deeper" << QString() << false << true;
    QTest::newRow("a taken name gets (1)") << "taken"
                                           << "taken"
                                           << "taken/x(1)" << false << true;
    QTest::newRow("no library: the desktop") << "-"
                                             << "~/Desktop"
                                             << "~/Desktop/x" << false << true;
    QTest::newRow("no answer: the desktop") << ""
                                            << "~/Desktop"
                                            << "~/Desktop/x" << false << true;
    QTest::newRow("answer too short") << "drop"
                                      << "~/Desktop"
                                      << "~/Desktop/x" << false << true;
    QTest::newRow("busy") << "drop"
                          << "drop" << QString() << true << true;
    QTest::newRow("nothing selected") << "drop"
                                      << "drop" << QString() << false << false;
}

void TestWidgetPreview::dragOut()
{
    QFETCH(QString, answer);
    QFETCH(QString, marker);
    QFETCH(QString, target);
    QFETCH(bool, busy);
    QFETCH(bool, selected);
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    const auto place = [&w, this](const QString& relative) {
        return relative.startsWith(QLatin1Char('~')) ? m_home->path() + relative.mid(1) : w.fx.folders.path(relative);
    };
    if (answer != QLatin1String("-")) {
        QVERIFY(QFile::copy(QStringLiteral(FAKE_DRAG_LIBRARY),
                            AppPaths::instance().programFile(QStringLiteral("libdrag.so"))));
        QByteArray text = "ABCD" + QFile::encodeName(answer.isEmpty() ? QString() : place(answer));
        if (QTest::currentDataTag() == QByteArray("answer too short"))
            text = "ABC";
        qputenv("VARNIX_FAKE_DRAG_ANSWER", text);
    }
    QVERIFY(QDir().mkpath(place(QStringLiteral("drop"))));
    QVERIFY(Touch(place(marker) + QLatin1Char('/') + Placeholder));
    QVERIFY(Touch(place(QStringLiteral("taken/x"))));
    const QStringList dataBefore = DataFolderState(w);
    if (selected)
        w.select({QStringLiteral("x"), QStringLiteral("d")});
    else
        w.tree()->clearSelection();
    if (busy)
        w.window->progress()->SetMainProgress(37);

    QVERIFY(dragOut(w));

    if (target.isEmpty()) {
        // A copy that was found is removed all the same; one too deep is not looked at.
        QCOMPARE(QFileInfo::exists(place(marker) + QLatin1Char('/') + Placeholder),
                 QTest::currentDataTag() == QByteArray("two folders below"));
        QCOMPARE(UnpackCalls(w), 0);
        QCOMPARE(w.window->bottomDate()->getProgressBar(0)->value(), busy ? 37 : 100);
    } else {
        QVERIFY(!QFileInfo::exists(place(marker) + QLatin1Char('/') + Placeholder));
        QTRY_COMPARE_WITH_TIMEOUT(w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).size(), 1, 30000);
        const QJsonObject unpack = w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).first();
        QCOMPARE(UnpackTarget(unpack), place(target));
        // Every selected entry goes, into the one folder named after the first.
        QList<int> ids = Ids(unpack);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<int> {3, 5}));
        QVERIFY(w.settle());
        // The view stays on the archive's level; the hidden unpacking dialog holds the archive's password.
        QVERIFY(w.tree()->m_archiveMode);
        QCOMPARE(w.window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text(), Password);
    }
    // The placeholder of the data folder, the drag's source, stays; nothing else there changed.
    QCOMPARE(DataFolderState(w), dataBefore);
    // Several rows going out get the unpack road's word on several rows; a refused drop gets no box.
    QCOMPARE(w.fx.boxes.texts(), target.isEmpty() ? QStringList() : QStringList {QStringLiteral("请选择一个vnx文件")});
}

void TestWidgetPreview::dragOutWithTheRealLibraryAndEngine()
{
    skipWithoutRealEngine();
    const QString library = SystemAppPaths().programFile(QStringLiteral("libdrag.so"));
    QVERIFY2(QFile::exists(library), qPrintable(library));
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    QVERIFY(QFile::copy(library, AppPaths::instance().programFile(QStringLiteral("libdrag.so"))));
    // The shell copied the placeholder into a folder window of the home folder.
    const QString drop = m_home->filePath(QStringLiteral("work/in"));
    QVERIFY(Touch(drop + QLatin1Char('/') + Placeholder));
    w.select({QStringLiteral("plan.pdf"), QStringLiteral("notes.bin")});
    QVERIFY(dragOut(w));
    QVERIFY(w.settle());
    QTRY_COMPARE_WITH_TIMEOUT(Entries(drop), QStringList {QStringLiteral("plan.pdf")}, 30000);
    QCOMPARE(Entries(drop + QStringLiteral("/plan.pdf")), (QStringList {"notes.bin", "plan.pdf"}));
    QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("请选择一个vnx文件")});
    QVERIFY(w.tree()->m_archiveMode);
}

void TestWidgetPreview::defaultPasswordNeverShown()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w, QString()));
    const QString drop = w.fx.folders.path(QStringLiteral("drop"));
    QVERIFY(
        QFile::copy(QStringLiteral(FAKE_DRAG_LIBRARY), AppPaths::instance().programFile(QStringLiteral("libdrag.so"))));
    qputenv("VARNIX_FAKE_DRAG_ANSWER", "ABCD" + QFile::encodeName(drop));
    QVERIFY(Touch(drop + QLatin1Char('/') + Placeholder));
    w.select({QStringLiteral("x")});
    QVERIFY(dragOut(w));
    QTRY_COMPARE_WITH_TIMEOUT(w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).size(), 1, 30000);
    QVERIFY(w.settle());
    // The engine got the default password; the dialog's field stays empty, which stands for it.
    const QByteArray standard = DeploymentSettings::current().defaultArchivePassword.toUtf8();
    const QJsonObject unpack = w.fx.engine.calls(QStringLiteral("Varnix_Unpack")).first();
    QVERIFY(FakeEngine::hexField(unpack.value("passwords")).startsWith(standard + '\0'));
    QCOMPARE(w.window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text(), QString());
    // The same for a preview.
    QCOMPARE(preview(w, QStringLiteral("x")), int(Preview::Outcome::Missing));
    QCOMPARE(w.window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text(), QString());
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetPreview::linkEntryIsListedAsAFileAndNeverShown()
{
    // An archive holding a symbolic link named like a document, pointing at a document outside it.
    skipWithoutRealEngine();
    CatalogWindow w(WidgetFixture::Engine::Real);
    const QString outside = w.fx.folders.path(QStringLiteral("elsewhere/secret.pdf"));
    WriteText(outside, "%PDF-1.4 secret");
    const QString src = w.fx.folders.path(QStringLiteral("src"));
    WriteText(src + QStringLiteral("/plan.pdf"), "%PDF-1.4 plan");
    QVERIFY(QFile::link(outside, src + QStringLiteral("/link.pdf")));
    const QString archive = w.fx.folders.path(QStringLiteral("disk/p.vnx"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QVERIFY(!MakeArchive(archive, {src + QStringLiteral("/plan.pdf"), src + QStringLiteral("/link.pdf")}, Password)
                 .isEmpty());
    QVERIFY(w.list(QFileInfo(archive).absolutePath()) && w.open(QStringLiteral("p.vnx"), Password) && StartUpOver(w));
    qputenv("PATH", "/nonexistent");

    // The catalog lists it among the files.
    QTreeWidgetItem* row = w.row(QStringLiteral("link.pdf"));
    QVERIFY(row);
    QVERIFY(!CatalogView::IsFolderRow(row));

    // Its preview extracts the link into the preview's folder, finds no file there and starts no viewer: the
    // document it points at is never opened.
    QCOMPARE(preview(w, QStringLiteral("link.pdf")), int(Preview::Outcome::Missing));
    QVERIFY(RunsOf(w, Preview::ViewerProgram(AppPaths::instance().programDir())).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(PreviewFolders(w).isEmpty(), 30000);
    QFile document(outside);
    QVERIFY(document.open(QIODevice::ReadOnly));
    QCOMPARE(document.readAll(), QByteArray("%PDF-1.4 secret"));
    // The file beside it is shown as before.
    QCOMPARE(preview(w, QStringLiteral("plan.pdf")), int(Preview::Outcome::Shown));
}

QTEST_MAIN(TestWidgetPreview)
#include "tst_widget_preview.moc"
