// The preview and the drag-out on their own: the unpack road they start is a recorder, the helper programs are
// recorded by the process seam, and the drag-target library is one that does not exist (its answer is empty).
#include "MessageRecorder.h"
#include "TempFolders.h"

#include "fileviews/OpenArchiveState.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/DocumentPreview.h"
#include "flows/DragOutFlow.h"
#include "flows/PreviewFlow.h"

#include "core/platform/AppPaths.h"
#include "core/platform/ProcessControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

bool Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

struct DragRig
{
    DragRig()
    {
        context.tree = &tree;
        context.openArchive = &open;
        context.archiveIdle = [this]() { return idle; };
        context.extract = [this](const EntryExtraction& extraction, QObject*, ExtractionDone) {
            targets.append(extraction.target);
            extractions.append(extraction);
        };
        context.refused = [this]() { ++refusals; };
        context.defaultFolder = [this]() {
            ++defaultAsked;
            return defaultFolder;
        };
        context.libraryFile = QStringLiteral("/nonexistent/libdrag-missing.so");
        tree.m_archiveMode = true;
        // The tree's own ".." row stays unselected; the entry is the one selected row.
        entry = new QTreeWidgetItem(&tree);
        entry->setText(0, QStringLiteral("entry.txt"));
        entry->setData(0, Qt::UserRole, 4);
        entry->setSelected(true);
        flow = std::make_unique<DragOutFlow>(context);
    }

    TreeWidgetUI tree;
    OpenArchiveState open {&tree};
    QTreeWidgetItem* entry = nullptr;
    DragOutContext context;
    bool idle = true;
    QStringList targets;
    QList<EntryExtraction> extractions;
    int refusals = 0;
    int defaultAsked = 0;
    QString defaultFolder;
    std::unique_ptr<DragOutFlow> flow;
};

} // namespace

class TestPreviewDragOutFlows : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void previewFolderOfItsOwn();
    void unsafeNamesExtractNothing_data();
    void unsafeNamesExtractNothing();
    void extractedPreviewIsShownOnce();
    void failedExtractionRemovesTheFolder();

    void dropExtractsIntoAFreeFolder();
    void dropRefused_data();
    void dropRefused();
    void dropWithoutThePlaceholderDoesNothing();
    void libraryAnswerReachesTheGuiThread();

private:
    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<MessageRecorder> m_boxes;
    std::unique_ptr<RecordingProcessControl> m_processes;
};

void TestPreviewDragOutFlows::init()
{
    m_folders = std::make_unique<TempFolders>();
    m_boxes = std::make_unique<MessageRecorder>();
    m_processes = std::make_unique<RecordingProcessControl>();
    ProcessControl::setInstance(m_processes.get());
}

void TestPreviewDragOutFlows::cleanup()
{
    ProcessControl::setInstance(nullptr);
    m_processes.reset();
    m_boxes.reset();
    m_folders.reset();
}

// Every preview gets a new private folder in the data folder's "pdf" folder, and the entry is extracted there; a
// failed extraction's end removes that preview's folder and no other.
void TestPreviewDragOutFlows::previewFolderOfItsOwn()
{
    QList<EntryExtraction> extracted;
    QList<ExtractionDone> ends;
    PreviewFlow flow([&](const EntryExtraction& extraction, QObject* context, ExtractionDone done) {
        QVERIFY(context);
        extracted.append(extraction);
        ends.append(done);
    });
    flow.RequestPreview(4, QStringLiteral("plan.pdf"));
    flow.RequestPreview(4, QStringLiteral("plan.pdf"));
    QCOMPARE(extracted.size(), 2);
    QVERIFY(extracted.at(0).target != extracted.at(1).target);
    const QString pdfFolder = QDir(AppPaths::instance().dataDir()).filePath(QStringLiteral("pdf"));
    for (const EntryExtraction& extraction : extracted) {
        // The unpack road tells the preview's extraction by its origin.
        QCOMPARE(extraction.origin, UnpackOrigin::Preview);
        QCOMPARE(extraction.ids, QVector<int> {4});
        QVERIFY(QFileInfo(extraction.target).isDir());
        QCOMPARE(QFileInfo(extraction.target).absolutePath(), QFileInfo(pdfFolder).absoluteFilePath());
        QCOMPARE(flow.pending().value(extraction.target), extraction.target + QStringLiteral("/plan.pdf"));
    }
    ends.at(0)(ExtractionResult {false, extracted.at(0).target});
    QVERIFY(!QFileInfo::exists(extracted.at(0).target));
    QVERIFY(QFileInfo(extracted.at(1).target).isDir());
    QCOMPARE(flow.pending().keys(), QStringList {extracted.at(1).target});
}

void TestPreviewDragOutFlows::unsafeNamesExtractNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("..");
    QTest::newRow("two components") << QStringLiteral("a/b.pdf");
    QTest::newRow("empty") << QString();
}

void TestPreviewDragOutFlows::unsafeNamesExtractNothing()
{
    QFETCH(QString, name);
    int extracted = 0;
    PreviewFlow flow([&](const EntryExtraction&, QObject*, ExtractionDone) { ++extracted; });
    flow.RequestPreview(4, name);
    QCOMPARE(extracted, 0);
    QVERIFY(flow.pending().isEmpty());
}

// The extraction of a waiting preview is shown by the viewer once; a folder nobody waits for shows nothing.
void TestPreviewDragOutFlows::extractedPreviewIsShownOnce()
{
    PreviewFlow flow([](const EntryExtraction&, QObject*, ExtractionDone) {});
    const QString folder = DocumentPreview::MakePreviewFolder(AppPaths::instance().dataDir());
    QVERIFY(Touch(folder + QStringLiteral("/plan.pdf")));
    flow.AwaitExtraction(folder, folder + QStringLiteral("/plan.pdf"));
    QSignalSpy ended(&flow, &PreviewFlow::previewEnded);
    flow.ShowExtracted(m_folders->path(QStringLiteral("elsewhere")));
    flow.ShowExtracted(folder);
    QVERIFY(flow.pending().isEmpty());
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toInt(), int(DocumentPreview::Outcome::Shown));
    QCOMPARE(m_processes->runs().size(), 1);
    flow.ShowExtracted(folder);
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
}

void TestPreviewDragOutFlows::failedExtractionRemovesTheFolder()
{
    PreviewFlow flow([](const EntryExtraction&, QObject*, ExtractionDone) {});
    const QString folder = DocumentPreview::MakePreviewFolder(AppPaths::instance().dataDir());
    const QString other = DocumentPreview::MakePreviewFolder(AppPaths::instance().dataDir());
    flow.AwaitExtraction(folder, folder + QStringLiteral("/plan.pdf"));
    // A folder no preview waits for is left alone.
    flow.DropFailedPreview(other);
    QVERIFY(QFileInfo(other).isDir());
    flow.DropFailedPreview(folder);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(flow.pending().isEmpty());
}

// The placeholder's copy names the drop folder (here one level below the answer) and goes; the entries go into a
// folder named after the first selected one, "(1)" appended while that name is taken.
void TestPreviewDragOutFlows::dropExtractsIntoAFreeFolder()
{
    DragRig r;
    const QString drop = m_folders->path(QStringLiteral("answer/drop"));
    QVERIFY(Touch(drop + QStringLiteral("/tempfile_0.ys")));
    QVERIFY(Touch(drop + QStringLiteral("/entry.txt")));
    r.flow->ExtractToDropFolder(m_folders->path(QStringLiteral("answer")));
    QVERIFY(!QFileInfo::exists(drop + QStringLiteral("/tempfile_0.ys")));
    QCOMPARE(r.targets, QStringList {drop + QStringLiteral("/entry.txt(1)")});
    // The selected entries, as a drag-out's.
    QCOMPARE(r.extractions.first().origin, UnpackOrigin::DragOut);
    QCOMPARE(r.extractions.first().ids, QVector<int> {4});
    QCOMPARE(r.refusals, 0);
    QCOMPARE(r.defaultAsked, 0);
}

void TestPreviewDragOutFlows::dropRefused_data()
{
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("archiveMode");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("name");
    QTest::newRow("busy") << false << true << true << QStringLiteral("entry.txt");
    QTest::newRow("archive left") << true << false << true << QStringLiteral("entry.txt");
    QTest::newRow("nothing selected") << true << true << false << QStringLiteral("entry.txt");
    QTest::newRow("unsafe name") << true << true << true << QStringLiteral("..");
}

// A drop that may not extract still removes the placeholder's copy, and the unpack road is told.
void TestPreviewDragOutFlows::dropRefused()
{
    QFETCH(bool, idle);
    QFETCH(bool, archiveMode);
    QFETCH(bool, selected);
    QFETCH(QString, name);
    DragRig r;
    r.idle = idle;
    r.tree.m_archiveMode = archiveMode;
    r.entry->setSelected(selected);
    r.entry->setText(0, name);
    const QString drop = m_folders->path(QStringLiteral("drop"));
    QVERIFY(Touch(drop + QStringLiteral("/tempfile_0.ys")));
    r.flow->ExtractToDropFolder(drop);
    QVERIFY(!QFileInfo::exists(drop + QStringLiteral("/tempfile_0.ys")));
    QVERIFY(r.targets.isEmpty());
    QCOMPARE(r.refusals, 1);
}

// No copy of the placeholder where the answer points (or on the desktop for an empty answer): not our drop.
void TestPreviewDragOutFlows::dropWithoutThePlaceholderDoesNothing()
{
    DragRig r;
    const QString folder = QFileInfo(m_folders->writeFile(QStringLiteral("plain/file.txt"), "f")).absolutePath();
    r.flow->ExtractToDropFolder(folder);
    r.defaultFolder = folder;
    r.flow->ExtractToDropFolder(QString());
    QCOMPARE(r.defaultAsked, 1);
    QVERIFY(r.targets.isEmpty());
    QCOMPARE(r.refusals, 0);
}

// The library's answer is emitted on its worker's thread and handled on the GUI thread: an empty answer stands for
// the default folder, where the placeholder's copy is found.
void TestPreviewDragOutFlows::libraryAnswerReachesTheGuiThread()
{
    DragRig r;
    r.defaultFolder = m_folders->path(QStringLiteral("desktop"));
    QVERIFY(Touch(r.defaultFolder + QStringLiteral("/tempfile_0.ys")));
    QObject::connect(r.flow.get(), &DragOutFlow::DecFileToDragPath, r.flow.get(), &DragOutFlow::OnDecFileToDragPath,
                     Qt::DirectConnection);
    QSignalSpy answered(r.flow.get(), &DragOutFlow::DecFileToDragPath);
    r.flow->OnGetMousePath();
    QVERIFY(answered.wait(30000));
    QCOMPARE(answered.first().first().toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(r.targets, QStringList {r.defaultFolder + QStringLiteral("/entry.txt")}, 30000);
    QCOMPARE(r.defaultAsked, 1);
}

QTEST_MAIN(TestPreviewDragOutFlows)
#include "tst_preview_dragout_flows.moc"
