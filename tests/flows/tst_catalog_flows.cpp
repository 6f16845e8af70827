// The catalog view and the entry edits on their own: a path bar, a file tree and its listing, the open archive's
// state in plain fields, recorders for the window's hooks, and the fake engine for the levels read. Edits never
// reach an engine: the recorded start hands back the request and its callbacks, and the test ends the operation.
#include "FlowFakes.h"

#include "FakeEngineControl.h"
#include "MessageRecorder.h"
#include "RecordingStarter.h"
#include "TempFolders.h"

#include "dialogs/RenamePasswordUi.h"
#include "dialogs/passWordUI.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/EntryEdits.h"

#include "core/platform/DeploymentSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

QJsonObject Entry(int id, bool folder, const QString& name)
{
    return QJsonObject {{"id", id},
                        {"type", folder ? 0 : 1},
                        {"name", name},
                        {"size", 1},
                        {"timeHex", QStringLiteral("00000000000000%1").arg(id % 100, 2, 10, QLatin1Char('0'))}};
}

// A row as a listing or a catalog level makes it: the name, the type text, the path or entry id under UserRole.
QTreeWidgetItem* AddRow(QTreeWidget* tree, const QString& name, bool folder, const QVariant& key)
{
    auto* row = new QTreeWidgetItem(tree);
    row->setText(0, name);
    row->setText(3, folder ? QStringLiteral("文件夹") : QStringLiteral("文件"));
    row->setData(0, Qt::UserRole, key);
    return row;
}

struct Rig
{
    Rig()
    {
        tree = new TreeWidgetUI(&main);
        pathBar = new FileSelectBar(&main);
        listing = new FolderListing(tree, &main);
        // The tree's own ".." row goes: the tests' rows are the only ones.
        listing->clearTree();
        context.mainWindow = &main;
        context.tree = tree;
        context.pathBar = pathBar;
        context.listing = listing;
        // The one open archive's state, as the main window hands it to the listing and the roads.
        open.setTree(tree);
        listing->setOpenArchive(&open);
        context.openArchive = &open;
        context.listFolder = [this](const QDir& folder) { listed.append(folder.absolutePath()); };
        context.hidePopups = [this]() { ++popupsHidden; };
        context.setSearchEnabled = [this](bool enabled) { searchEnabled = enabled; };
        context.promptCancelled = [this]() { ++promptCancels; };
        context.statusBarIdle = [this]() { return idle; };
        context.showProgressBar = [this]() { ++barShown; };
        context.startProgress = [this](int mode, std::function<void(const ArchiveOutcome&)> end) {
            modes.append(mode);
            ArchiveCallbacks callbacks;
            callbacks.finished = std::move(end);
            return callbacks;
        };
        context.startOperation = [this](const ArchiveRequest& request, const ArchiveCallbacks& callbacks) {
            operations.record(request, callbacks);
        };
        view = std::make_unique<CatalogView>(context);
        QObject::connect(view.get(), &CatalogView::PreviewRequested, [this](int id, const QString& name) {
            previews.append({id, name});
        });
        edits = std::make_unique<EntryEdits>(context);
        edits->CreateAddFilesChooser();
        edits->CreateRenameDialog();
        view->Connect();
        edits->Connect();
        ended = std::make_unique<QSignalSpy>(listing, &FolderListing::listingEnded);
    }

    QLineEdit* pathLine() const { return pathBar->getLineEdit(FileSelectBar::EditFileSelect); }
    passWordUI* prompt() const { return view->passwordPrompt(); }
    QStringList names() const
    {
        QStringList names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            names.append(tree->topLevelItem(i)->text(0));
        return names;
    }
    QTreeWidgetItem* row(const QString& name) const
    {
        const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QStringList& rowNames)
    {
        const QSignalBlocker blocker(tree);
        tree->clearSelection();
        for (const QString& name : rowNames) {
            if (QTreeWidgetItem* item = row(name))
                item->setSelected(true);
        }
    }
    // The tree shows level `levels.last()` of `archive`, with the test's own rows.
    void showArchive(const QString& archive, const QList<int>& levels)
    {
        open.path = archive;
        open.password = QStringLiteral("pw");
        open.levels = levels;
        tree->m_archiveMode = true;
    }
    // The tree's latest request has ended and nothing of it waits for the GUI thread.
    bool waitIdle()
    {
        QDeadlineTimer deadline(30000);
        for (;;) {
            const quint64 latest = listing->order().latest();
            bool done = latest == 0;
            for (const QList<QVariant>& args : qAsConst(*ended))
                done = done || args.at(0).toULongLong() == latest;
            if (done && !listing->isBusy())
                return true;
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
    }

    QWidget main;
    TreeWidgetUI* tree = nullptr;
    FileSelectBar* pathBar = nullptr;
    FolderListing* listing = nullptr;
    FakeOpenArchive open;
    CatalogContext context;
    QStringList listed;
    int popupsHidden = 0;
    bool searchEnabled = false;
    QList<QPair<int, QString>> previews;
    int promptCancels = 0;
    bool idle = true;
    int barShown = 0;
    QList<int> modes;
    RecordingStarter operations;
    std::unique_ptr<CatalogView> view;
    std::unique_ptr<EntryEdits> edits;
    std::unique_ptr<QSignalSpy> ended;
};

ArchiveOutcome Failed()
{
    ArchiveOutcome outcome;
    outcome.error = 5;
    return outcome;
}

} // namespace

class TestCatalogFlows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void openWalkAndLeaveAnArchive();
    void rowsOfALevel();
    void promptWithoutAnArchive();
    void startupPasswordOpensTheCommandLineArchive();
    void levelReadAgainOnlyForTheArchiveShown();

    void deleteButton_data();
    void deleteButton();
    void addedFilesGoWhereTheSelectionSays();
    void dropsIntoAnArchiveAndOntoADiskListing();
    void rename_data();
    void rename();
    void renameCancelKeepsTheText();

private:
    std::unique_ptr<FakeEngine> m_engine;
    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<MessageRecorder> m_boxes;
};

void TestCatalogFlows::initTestCase()
{
    m_engine = std::make_unique<FakeEngine>();
    FakeEngine::use();
}

void TestCatalogFlows::init()
{
    // The previous test's recorder goes first: its end uninstalls whatever recorder is installed.
    m_boxes.reset();
    m_folders = std::make_unique<TempFolders>();
    m_boxes = std::make_unique<MessageRecorder>();
    m_engine->setScript({});
    m_engine->clearCalls();
}

// A double click on an archive row asks for its password; the prompt's OK opens it at its root, folders are entered
// and left with the path line following, and the up button at the root leaves for the archive's folder.
void TestCatalogFlows::openWalkAndLeaveAnArchive()
{
    m_engine->setScript(
        {{"catalog",
          QJsonObject {
              {"entries", QJsonArray {Entry(3, true, "docs"), Entry(4, false, "a.txt")}},
              {"levels", QJsonObject {{"3", QJsonObject {{"entries", QJsonArray {Entry(9, false, "in.txt")}}}}}}}}});
    const QString archive = m_folders->writeFile(QStringLiteral("disk/x.vnx"), "fake");
    Rig r;
    QTreeWidgetItem* archiveRow = AddRow(r.tree, QStringLiteral("x.vnx"), false, archive);
    archiveRow->setText(4, QStringLiteral("2024/05/06 07:08"));
    r.searchEnabled = true;
    emit r.tree->doubleclick(archiveRow);
    QVERIFY(r.prompt()->isVisible());
    QVERIFY(!r.searchEnabled);
    QCOMPARE(r.popupsHidden, 1);
    QVERIFY(r.open.path.isEmpty());

    // An empty field stands for the default archive password.
    r.prompt()->getPushButton(0)->click();
    QVERIFY(r.prompt()->isHidden());
    QCOMPARE(r.open.path, archive);
    QCOMPARE(r.open.password, DeploymentSettings::current().defaultArchivePassword);
    QCOMPARE(r.open.levels, QList<int> {0});
    QVERIFY(r.tree->m_archiveMode);
    QVERIFY(r.searchEnabled);
    QCOMPARE(r.pathLine()->text(), archive);
    QVERIFY(r.waitIdle());
    QCOMPARE(r.names(), (QStringList {"docs", "a.txt"}));
    // Every row of the archive's levels shows the date of the archive's own row.
    QCOMPARE(r.row(QStringLiteral("a.txt"))->text(4), QStringLiteral("2024/05/06 07:08"));

    r.select({QStringLiteral("docs")});
    emit r.tree->doubleclick(r.row(QStringLiteral("docs")));
    QVERIFY(r.waitIdle());
    QCOMPARE(r.open.levels, (QList<int> {0, 3}));
    QCOMPARE(r.pathLine()->text(), archive + QStringLiteral("/docs"));
    QCOMPARE(r.names(), QStringList {"in.txt"});
    QCOMPARE(r.row(QStringLiteral("in.txt"))->text(4), QStringLiteral("2024/05/06 07:08"));

    QToolButton* up = r.pathBar->getToolButton(FileSelectBar::UpButton);
    up->click();
    QVERIFY(r.waitIdle());
    QCOMPARE(r.open.levels, QList<int> {0});
    QCOMPARE(r.pathLine()->text(), archive);
    QCOMPARE(r.names(), (QStringList {"docs", "a.txt"}));
    QVERIFY(r.listed.isEmpty());

    up->click();
    QVERIFY(r.open.levels.isEmpty());
    QVERIFY(!r.tree->m_archiveMode);
    QVERIFY(!r.searchEnabled);
    const QString folder = QFileInfo(archive).absolutePath();
    QCOMPARE(r.listed, QStringList {folder});
    QCOMPARE(r.pathLine()->text(), folder);
    // The levels were read with the default password: root, docs, root.
    const QList<QJsonObject> reads = m_engine->calls(QStringLiteral("Varnix_BrowseCatalog"));
    QCOMPARE(reads.size(), 3);
}

// Inside an archive: a file row asks for its preview, a folder row with several rows selected is refused, and the
// prompt's OK previews the selected file row.
void TestCatalogFlows::rowsOfALevel()
{
    Rig r;
    r.showArchive(m_folders->path(QStringLiteral("shown.vnx")), {0});
    AddRow(r.tree, QStringLiteral("d"), true, 3);
    AddRow(r.tree, QStringLiteral("f.pdf"), false, 4);
    emit r.tree->doubleclick(r.row(QStringLiteral("f.pdf")));
    QCOMPARE(r.previews, (QList<QPair<int, QString>> {{4, QStringLiteral("f.pdf")}}));
    QVERIFY(r.searchEnabled);

    r.select({QStringLiteral("d"), QStringLiteral("f.pdf")});
    emit r.tree->doubleclick(r.row(QStringLiteral("d")));
    QCOMPARE(m_boxes->texts(), QStringList {QStringLiteral("请选择文件")});
    QCOMPARE(r.open.levels, QList<int> {0});
    QVERIFY(m_engine->calls().isEmpty());

    r.select({QStringLiteral("f.pdf")});
    r.prompt()->show();
    r.prompt()->getLineEdit(0)->setText(QStringLiteral("typed"));
    r.prompt()->getPushButton(0)->click();
    QVERIFY(r.prompt()->isHidden());
    QVERIFY(r.prompt()->getLineEdit(0)->text().isEmpty());
    QCOMPARE(r.previews.size(), 2);
    QCOMPARE(r.previews.last(), qMakePair(4, QStringLiteral("f.pdf")));
    QCOMPARE(r.open.password, QStringLiteral("pw"));
}

// The prompt's OK with no archive asked for only hides it; its cancel clears the field and tells the window.
void TestCatalogFlows::promptWithoutAnArchive()
{
    Rig r;
    r.prompt()->show();
    r.prompt()->getLineEdit(0)->setText(QStringLiteral("typed"));
    r.prompt()->getPushButton(0)->click();
    QVERIFY(r.prompt()->isHidden());
    QVERIFY(r.open.path.isEmpty() && r.open.levels.isEmpty());
    QVERIFY(!r.tree->m_archiveMode);
    QCOMPARE(r.promptCancels, 0);

    r.prompt()->show();
    r.prompt()->getPushButton(1)->click();
    QVERIFY(r.prompt()->isHidden());
    QVERIFY(r.prompt()->getLineEdit(0)->text().isEmpty());
    QCOMPARE(r.promptCancels, 1);
}

void TestCatalogFlows::startupPasswordOpensTheCommandLineArchive()
{
    m_engine->setScript({{"catalog", QJsonObject {{"entries", QJsonArray {Entry(2, false, "only.txt")}}}}});
    const QString archive = m_folders->writeFile(QStringLiteral("cmd/y.vnx"), "fake");
    Rig r;
    r.pathLine()->setText(archive);
    r.prompt()->getLineEdit(0)->setText(QStringLiteral("pw1234"));
    QVERIFY(r.main.isHidden());
    r.view->OnStartupPasswordOk(archive);
    QVERIFY(r.main.isVisible());
    QCOMPARE(r.open.path, archive);
    QCOMPARE(r.open.password, QStringLiteral("pw1234"));
    QCOMPARE(r.open.levels, QList<int> {0});
    QVERIFY(r.tree->m_archiveMode && r.searchEnabled);
    QVERIFY(r.waitIdle());
    QCOMPARE(r.names(), QStringList {"only.txt"});
    // Leaving a folder entered afterwards puts the start-up's path line back.
    r.open.levels = {0, 5};
    r.pathLine()->setText(archive + QStringLiteral("/sub"));
    r.pathBar->getToolButton(FileSelectBar::UpButton)->click();
    QCOMPARE(r.pathLine()->text(), archive);
    // The level read that the click started ends here, not in the next test's engine calls.
    QVERIFY(r.waitIdle());
}

// An edit's end reads the level shown again, only while that archive's level is still shown.
void TestCatalogFlows::levelReadAgainOnlyForTheArchiveShown()
{
    Rig r;
    const QString archive = m_folders->writeFile(QStringLiteral("e/shown.vnx"), "fake");
    r.showArchive(archive, {0, 6});
    AddRow(r.tree, QStringLiteral("old row"), false, 1);
    r.view->ReloadCatalogLevel(m_folders->path(QStringLiteral("e/other.vnx")));
    r.tree->m_archiveMode = false;
    r.view->ReloadCatalogLevel(archive);
    QCOMPARE(r.names(), QStringList {"old row"});
    QVERIFY(m_engine->calls().isEmpty());

    r.tree->m_archiveMode = true;
    r.view->ReloadCatalogLevel(archive);
    QVERIFY(r.waitIdle());
    QVERIFY(r.names().isEmpty());
    const QList<QJsonObject> reads = m_engine->calls(QStringLiteral("Varnix_BrowseCatalog"));
    QCOMPARE(reads.size(), 1);
}

void TestCatalogFlows::deleteButton_data()
{
    QTest::addColumn<bool>("archiveMode");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QVector<int>>("ids"); // the entries deleted; empty: nothing started
    QTest::newRow("disk listing") << false << QStringList {"a"} << true << QString() << QVector<int> {};
    QTest::newRow("nothing selected") << true << QStringList {} << true << QStringLiteral("请选择vnx文件")
                                      << QVector<int> {};
    QTest::newRow("busy") << true << QStringList {"a"} << false << QString() << QVector<int> {};
    QTest::newRow("two rows") << true << QStringList {"a", "d"} << true << QString() << QVector<int> {4, 3};
}

// The tool bar's delete: the selected entries of the level shown, only while the status line is idle; its end is
// announced whatever the engine said.
void TestCatalogFlows::deleteButton()
{
    QFETCH(bool, archiveMode);
    QFETCH(QStringList, selected);
    QFETCH(bool, idle);
    QFETCH(QString, box);
    QFETCH(QVector<int>, ids);
    Rig r;
    const QString archive = m_folders->path(QStringLiteral("shown.vnx"));
    r.showArchive(archive, {0});
    r.tree->m_archiveMode = archiveMode;
    r.idle = idle;
    AddRow(r.tree, QStringLiteral("d"), true, 3);
    AddRow(r.tree, QStringLiteral("a"), false, 4);
    r.select(selected);
    QSignalSpy ended(r.edits.get(), &EntryEdits::UpdateVnxAfterDeleteUi);
    r.edits->OnDeleteButton();
    QCOMPARE(m_boxes->texts(), box.isEmpty() ? QStringList() : QStringList {box});
    if (ids.isEmpty()) {
        QVERIFY(r.operations.requests.isEmpty());
        QCOMPARE(r.barShown, 0);
        return;
    }
    QCOMPARE(r.operations.requests.size(), 1);
    QCOMPARE(r.operations.requests.first().operation, EngineOperation::Delete);
    QCOMPARE(r.operations.requests.first().archivePath, archive);
    QCOMPARE(r.operations.requests.first().password, QStringLiteral("pw"));
    QVector<int> asked = r.operations.requests.first().ids;
    std::sort(asked.begin(), asked.end());
    std::sort(ids.begin(), ids.end());
    QCOMPARE(asked, ids);
    QCOMPARE(r.modes, QList<int> {4});
    QCOMPARE(r.barShown, 1);
    r.operations.finish(0, Failed());
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toString(), archive);
}

// Files from the chooser go into the selected folder row, else into the level shown; only a successful add is
// announced; nothing starts once the archive was left or while busy.
void TestCatalogFlows::addedFilesGoWhereTheSelectionSays()
{
    Rig r;
    const QString archive = m_folders->path(QStringLiteral("shown.vnx"));
    r.showArchive(archive, {0, 8});
    AddRow(r.tree, QStringLiteral("d"), true, 3);
    AddRow(r.tree, QStringLiteral("a"), false, 4);
    QSignalSpy added(r.edits.get(), &EntryEdits::AddFileComplete);
    SelectDialog* chooser = r.edits->addFilesChooser();

    r.select({QStringLiteral("a")});
    emit chooser->sendSelectedPaths({QStringLiteral("/in/one.txt")});
    r.select({QStringLiteral("d")});
    emit chooser->sendSelectedPaths({QStringLiteral("/in/two.txt")});
    QCOMPARE(r.operations.requests.size(), 2);
    QCOMPARE(r.operations.requests.at(0).operation, EngineOperation::Insert);
    QCOMPARE(r.operations.requests.at(0).id, 8u);
    QCOMPARE(r.operations.requests.at(0).paths, QVector<QString> {QStringLiteral("/in/one.txt")});
    QCOMPARE(r.operations.requests.at(1).id, 3u);
    QCOMPARE(r.modes, (QList<int> {3, 3}));

    r.operations.finish(0, Failed());
    QVERIFY(added.isEmpty());
    r.operations.finish(1, ArchiveOutcome());
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().first().toString(), archive);

    r.idle = false;
    emit chooser->sendSelectedPaths({QStringLiteral("/in/three.txt")});
    r.idle = true;
    r.open.levels.clear();
    emit chooser->sendSelectedPaths({QStringLiteral("/in/four.txt")});
    QCOMPARE(r.operations.requests.size(), 2);
}

// A drop on an archive's level adds to the level shown whatever row is selected; on a disk listing it copies into
// the listed folder and shows a row for each copy.
void TestCatalogFlows::dropsIntoAnArchiveAndOntoADiskListing()
{
    Rig r;
    r.showArchive(m_folders->path(QStringLiteral("shown.vnx")), {0, 7});
    AddRow(r.tree, QStringLiteral("d"), true, 3);
    r.select({QStringLiteral("d")});
    emit r.tree->SendFiles({QStringLiteral("/in/dropped.txt")});
    QCOMPARE(r.operations.requests.size(), 1);
    QCOMPARE(r.operations.requests.first().id, 7u);
    QCOMPARE(r.edits->dropFolderId(), 7);

    const QString target = QFileInfo(m_folders->writeFile(QStringLiteral("target/keep.txt"), "k")).absolutePath();
    const QString dropped = m_folders->writeFile(QStringLiteral("elsewhere/new.txt"), "n");
    r.tree->m_archiveMode = false;
    r.listing->clearTree();
    QVERIFY(r.waitIdle());
    r.pathLine()->setText(target);
    emit r.tree->SendFiles({dropped});
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/new.txt")));
    QCOMPARE(r.names(), QStringList {"new.txt"});
    QCOMPARE(r.operations.requests.size(), 1);
}

void TestCatalogFlows::rename_data()
{
    QTest::addColumn<bool>("archiveMode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("dialogShown"); // afterwards
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("rowText"); // of row "a" afterwards
    QTest::addColumn<bool>("started");
    QTest::newRow("empty name") << true << QString() << QStringList {"a"} << true << false << QString() << "a" << false;
    QTest::newRow("disk listing") << false << "b" << QStringList {"a"} << true << false << QString() << "a" << false;
    QTest::newRow("no row") << true << "b" << QStringList {} << true << true << QString() << "a" << false;
    QTest::newRow("two rows") << true << "b" << QStringList {"a", "d"} << true << true
                              << QStringLiteral("请选择一个vnx文件") << "a" << false;
    QTest::newRow("busy") << true << "b" << QStringList {"a"} << false << false << QString() << "b" << false;
    QTest::newRow("one row") << true << "b" << QStringList {"a"} << true << false << QString() << "b" << true;
}

// The rename dialog's OK: one selected row shows the new name at once and the engine is asked; its end is announced.
void TestCatalogFlows::rename()
{
    QFETCH(bool, archiveMode);
    QFETCH(QString, name);
    QFETCH(QStringList, selected);
    QFETCH(bool, idle);
    QFETCH(bool, dialogShown);
    QFETCH(QString, box);
    QFETCH(QString, rowText);
    QFETCH(bool, started);
    Rig r;
    const QString archive = m_folders->path(QStringLiteral("shown.vnx"));
    r.showArchive(archive, {0});
    AddRow(r.tree, QStringLiteral("d"), true, 3);
    AddRow(r.tree, QStringLiteral("a"), false, 4);
    emit r.tree->SendResetFile();
    RenamePasswordUi* dialog = r.edits->renameDialog();
    QVERIFY(dialog->isVisible());
    r.tree->m_archiveMode = archiveMode;
    r.idle = idle;
    r.select(selected);
    QSignalSpy renamed(r.edits.get(), &EntryEdits::UpdateRenameFile);
    dialog->getLineEdit(0)->setText(name);
    dialog->getPushButton(0)->click();
    QCOMPARE(dialog->isVisible(), dialogShown);
    QCOMPARE(dialog->getLineEdit(0)->text(), dialogShown ? name : QString());
    QCOMPARE(m_boxes->texts(), box.isEmpty() ? QStringList() : QStringList {box});
    QCOMPARE(r.tree->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 4);
    QCOMPARE(r.tree->topLevelItem(1)->text(0), rowText);
    QCOMPARE(r.operations.requests.size(), started ? 1 : 0);
    if (!started)
        return;
    QCOMPARE(r.operations.requests.first().operation, EngineOperation::Rename);
    QCOMPARE(r.operations.requests.first().id, 4u);
    QCOMPARE(r.operations.requests.first().newName, name);
    QCOMPARE(r.operations.requests.first().password, QStringLiteral("pw"));
    // A rename shows no progress of its own.
    QVERIFY(r.modes.isEmpty());
    r.operations.finish(0, Failed());
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().first().toString(), archive);
}

void TestCatalogFlows::renameCancelKeepsTheText()
{
    Rig r;
    r.edits->OnTreeRename();
    QVERIFY(r.edits->renameDialog()->isHidden());
    r.showArchive(m_folders->path(QStringLiteral("shown.vnx")), {0});
    emit r.tree->SendAddFile();
    QVERIFY(r.edits->addFilesChooser()->isVisible());
    r.edits->OnTreeRename();
    RenamePasswordUi* dialog = r.edits->renameDialog();
    QVERIFY(dialog->isVisible());
    dialog->getLineEdit(0)->setText(QStringLiteral("kept"));
    dialog->getPushButton(1)->click();
    QVERIFY(dialog->isHidden());
    QCOMPARE(dialog->getLineEdit(0)->text(), QStringLiteral("kept"));
}

QTEST_MAIN(TestCatalogFlows)
#include "tst_catalog_flows.moc"
