// The archive catalog view in the main window: opening an archive through the password prompt, the order of a
// level, walking into folders and back out to the disk with the path line, a late level dropped, a wrong password,
// the "doubleclick" start mode and the double click on disk rows. Real archives where the engine's answers matter,
// the fake engine where a level must be exact or late.
#include "CatalogWindow.h"
#include "RealArchives.h"

#include "app/Startup.h"
#include "core/engine/EngineErrors.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/DesktopOpener.h"
#include "flows/CommandLineRun.h"

#include <QDir>
#include <QFile>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Password = QStringLiteral("secret1");

// Reads one column from the top row to the bottom, so a single comparison covers the values, their
// order and the number of rows.
QStringList ColumnTexts(const CatalogWindow& w, int column)
{
    QStringList texts;
    for (int i = 0; i < w.tree()->topLevelItemCount(); ++i)
        texts.append(w.tree()->topLevelItem(i)->text(column));
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first. Each
// test builds its own window and folders, so the archives and settings of one do not reach the
// next. makeArchive is no slot and is called by the tests that need the real engine.
class TestWidgetCatalog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void walkThroughAnArchive();
    void wrongPasswordLeavesAWayBack();
    void emptyPromptMeansTheDefaultPassword();
    void doubleclickStartMode();
    void promptCancel();
    void levelOrderOfTheEngine();
    void lateLevelIsDropped();
    void severalRowsSelectedOnAFolder();
    void doubleClickOnDiskRows();

private:
    // A real archive in a disk folder: docs/ with two files, two files at the root.
    QString makeArchive(WidgetFixture& fx, const QString& name, const QString& password);
};

void TestWidgetCatalog::initTestCase()
{
    // An empty text means that the real engine is available; otherwise the text is the reason
    // shown for the skip.
    const QString missing = RealEngineMissing();
    // A skip in initTestCase skips the whole class, the tests on the fake engine included.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

// Returns the archive's path, or a null string when it could not be made; callers check for that
// before they use the path. The archive goes under "disk", the folder that the tests list.
QString TestWidgetCatalog::makeArchive(WidgetFixture& fx, const QString& name, const QString& password)
{
    // The archive's name is part of the source folder, so two archives made in one fixture, as in
    // doubleclickStartMode, have separate sources.
    const QString src = fx.folders.path(QStringLiteral("src-") + name);
    WriteText(src + QStringLiteral("/docs/one.txt"), "1");
    // Two bytes, where the other files have one: the size column is checked against this, "2" for
    // two.txt and "1" for b.txt.
    WriteText(src + QStringLiteral("/docs/two.txt"), "22");
    WriteText(src + QStringLiteral("/a.txt"), "a");
    WriteText(src + QStringLiteral("/b.txt"), "b");
    const QString archive = fx.folders.path(QStringLiteral("disk/") + name);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // docs is handed over as a folder, so its two files lie one level below the root, while a.txt
    // and b.txt are named singly and land at the root itself.
    const QString mark = MakeArchive(
        archive, {src + QStringLiteral("/docs"), src + QStringLiteral("/a.txt"), src + QStringLiteral("/b.txt")},
        password);
    return mark.isEmpty() ? QString() : archive;
}

// Goes from the disk listing to the archive's root, into docs, back to the root and out to the
// disk again, checking at each stop that the rows, the path line and the folder levels agree.
void TestWidgetCatalog::walkThroughAnArchive()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    const QString archive = makeArchive(w.fx, QStringLiteral("a.vnx"), Password);
    QVERIFY(!archive.isEmpty());
    const QString disk = QFileInfo(archive).absolutePath();
    QVERIFY(w.list(disk));

    QVERIFY(w.open(QStringLiteral("a.vnx"), Password));
    QVERIFY(!w.window->catalog()->passwordPrompt()->isVisible());
    // An ordinary opening clears the typed password from the prompt; the first confirmation in the
    // "doubleclick" start mode leaves it there, as doubleclickStartMode checks.
    QVERIFY(w.window->catalog()->passwordPrompt()->getLineEdit(0)->text().isEmpty());
    QVERIFY(w.tree()->m_archiveMode);
    // The extra parentheses are needed: QCOMPARE is a macro, and the commas inside bare braces
    // would split the list into several macro arguments.
    QCOMPARE(w.names(), (QStringList {"docs", "a.txt", "b.txt"}));
    QCOMPARE(ColumnTexts(w, 3), (QStringList {"文件夹", "文件", "文件"}));
    QCOMPARE(w.pathLine()->text(), archive);
    // The folder levels are the ids from the root down to the level shown. The root is 0, so a
    // list with 0 alone means the root.
    QCOMPARE(w.window->openArchive()->folderLevels(), QList<int> {0});
    QCOMPARE(w.window->openArchive()->archivePath(), archive);
    QVERIFY(w.window->pathBar()->getToolButton(FileSelectBar::SearchButton)->isEnabled());
    // The first level after opening shows no time field; each row shows the archive's own date.
    QCOMPARE(ColumnTexts(w, 5), (QStringList {"", "", ""}));
    // The expected date is taken from a row, as it differs from run to run. The checks are that it
    // is not empty and that the three rows agree.
    const QString date = w.row(QStringLiteral("a.txt"))->text(4);
    QVERIFY(!date.isEmpty());
    QCOMPARE(ColumnTexts(w, 4), (QStringList {date, date, date}));
    QCOMPARE(w.row(QStringLiteral("b.txt"))->text(1), QStringLiteral("1"));

    QVERIFY(w.enter(QStringLiteral("docs")));
    QCOMPARE(w.names(), (QStringList {"one.txt", "two.txt"}));
    QCOMPARE(w.pathLine()->text(), archive + QStringLiteral("/docs"));
    // Root and docs. Only the count is checked, since the real engine chooses the id of docs.
    QCOMPARE(w.window->openArchive()->folderLevels().size(), 2);
    QCOMPARE(w.row(QStringLiteral("two.txt"))->text(1), QStringLiteral("2"));
    // The time differs from run to run, so only its length is compared.
    QCOMPARE(w.row(QStringLiteral("two.txt"))->text(5).size(), 16);

    QVERIFY(w.up());
    QCOMPARE(w.pathLine()->text(), archive);
    QCOMPARE(w.names(), (QStringList {"docs", "a.txt", "b.txt"}));
    // Back at the root, the same row that had an empty time field after opening now has one.
    QCOMPARE(w.row(QStringLiteral("a.txt"))->text(5).size(), 16);
    QCOMPARE(w.window->openArchive()->folderLevels(), QList<int> {0});

    // Out of the archive to the folder that holds it.
    QVERIFY(w.up());
    QVERIFY(!w.tree()->m_archiveMode);
    QVERIFY(w.window->openArchive()->folderLevels().isEmpty());
    QCOMPARE(w.pathLine()->text(), disk);
    QVERIFY(w.names().contains(QStringLiteral("a.vnx")));
    QVERIFY(!w.window->pathBar()->getToolButton(FileSelectBar::SearchButton)->isEnabled());
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetCatalog::wrongPasswordLeavesAWayBack()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    const QString archive = makeArchive(w.fx, QStringLiteral("w.vnx"), Password);
    QVERIFY(!archive.isEmpty());
    QVERIFY(w.list(QFileInfo(archive).absolutePath()));
    // Opening must report success even with this password, so its result does not tell whether the
    // password fits. The refusal comes later, as a box.
    QVERIFY(w.open(QStringLiteral("w.vnx"), QStringLiteral("wrong-password")));
    QVERIFY(w.fx.boxes.waitForBoxes(1, 30000));
    QCOMPARE(w.fx.boxes.texts(), QStringList {EngineFailureBoxText(EngineOperation::Browse, 3)});
    // The rows of the disk listing are gone as well, so nothing from the folder before is left
    // under the archive's path.
    QCOMPARE(w.tree()->topLevelItemCount(), 0);
    // Archive mode stays on after the failure, which is why a single step up leads back to the
    // disk folder.
    QVERIFY(w.tree()->m_archiveMode);
    QVERIFY(w.up());
    QVERIFY(!w.tree()->m_archiveMode);
    QVERIFY(w.names().contains(QStringLiteral("w.vnx")));
}

void TestWidgetCatalog::emptyPromptMeansTheDefaultPassword()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    // Read from the settings at run time, so the test holds for whatever default password is
    // deployed.
    const QString standard = DeploymentSettings::current().defaultArchivePassword;
    const QString archive = makeArchive(w.fx, QStringLiteral("d.vnx"), standard);
    QVERIFY(!archive.isEmpty());
    QVERIFY(w.list(QFileInfo(archive).absolutePath()));
    QVERIFY(w.open(QStringLiteral("d.vnx"), QString()));
    // The open archive keeps the default password itself and not the empty text that was typed.
    // Entering docs below then shows that a later level can be read with it too.
    QCOMPARE(w.window->openArchive()->archivePassword(), standard);
    QVERIFY(w.enter(QStringLiteral("docs")));
    QCOMPARE(w.names(), (QStringList {"one.txt", "two.txt"}));
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetCatalog::doubleclickStartMode()
{
    // The fixture is used directly here, because both archives must exist before the window is
    // built and the window has to stay hidden until the prompt is confirmed.
    WidgetFixture fx(WidgetFixture::Engine::Real);
    const QString archive = makeArchive(fx, QStringLiteral("s.vnx"), Password);
    const QString other = makeArchive(fx, QStringLiteral("t.vnx"), Password);
    QVERIFY(!archive.isEmpty() && !other.isEmpty());
    Widget* window = fx.build();
    QSignalSpy ended(window->folderListing(), &FolderListing::listingEnded);
    const StartupOutcome outcome = ApplyCommandLine(*window, {archive, QStringLiteral("doubleclick")});
    QVERIFY(outcome.runLoop);
    // The prompt alone is on screen.
    QVERIFY(window->catalog()->passwordPrompt()->isVisible());
    QVERIFY(!window->isVisible());
    // The start mode does not count as a command-line run. If it did, cancelling the prompt would
    // end the program, as promptCancel shows.
    QVERIFY(!window->commandLineRun()->active());
    QCOMPARE(window->pathBar()->getLineEdit(0)->text(), archive);
    window->catalog()->passwordPrompt()->getLineEdit(0)->setText(Password);
    QTest::mouseClick(window->catalog()->passwordPrompt()->getPushButton(0), Qt::LeftButton);
    QVERIFY(window->isVisible());
    QVERIFY(!window->catalog()->passwordPrompt()->isVisible());
    // Three rows are docs, a.txt and b.txt. The busy check makes sure that the listing has also
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(window->treeWidget()->topLevelItemCount() == 3 && !window->folderListing()->isBusy(),
                             30000);
    QCOMPARE(window->openArchive()->archivePath(), archive);
    QCOMPARE(window->openArchive()->folderLevels(), QList<int> {0});
    QCOMPARE(window->openArchive()->archivePassword(), Password);
    // The typed password stays in the prompt after this first confirmation.
    QCOMPARE(window->catalog()->passwordPrompt()->getLineEdit(0)->text(), Password);

    // Later confirmations are the main window's alone: another archive opened from the disk stays open.
    window->pathBar()->getLineEdit(0)->setText(QFileInfo(other).absolutePath());
    // Forgets the listings that ended so far, so that the last entry can only come from the Return
    // key below or later.
    ended.clear();
    QTest::keyClick(window->pathBar()->getLineEdit(0), Qt::Key_Return);
    // The number of the listing just started. The wait asks for exactly this one, so an older
    // listing that ends late cannot satisfy it.
    const quint64 listing = window->folderListing()->order().latest();
    QTRY_VERIFY_WITH_TIMEOUT(
        !ended.isEmpty() && ended.last().at(0).toULongLong() == listing && !window->folderListing()->isBusy(), 30000);
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < window->treeWidget()->topLevelItemCount(); ++i)
        if (window->treeWidget()->topLevelItem(i)->text(0) == QStringLiteral("t.vnx"))
            row = window->treeWidget()->topLevelItem(i);
    QVERIFY(row);
    row->setSelected(true);
    window->catalog()->OnTreeItemDoubleClicked(row);
    QVERIFY(window->catalog()->passwordPrompt()->isVisible());
    window->catalog()->passwordPrompt()->getLineEdit(0)->setText(Password);
    QTest::mouseClick(window->catalog()->passwordPrompt()->getPushButton(0), Qt::LeftButton);
    // The path changes at once on confirmation. It is compared again after the level has loaded,
    // to show that the archive from the command line does not come back.
    QCOMPARE(window->openArchive()->archivePath(), other);
    QTRY_VERIFY_WITH_TIMEOUT(window->treeWidget()->m_archiveMode && window->treeWidget()->topLevelItemCount() == 3
                                 && !window->folderListing()->isBusy(),
                             30000);
    QCOMPARE(window->openArchive()->archivePath(), other);
    QCOMPARE(fx.boxes.count(), 0);
}

void TestWidgetCatalog::promptCancel()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    passWordUI* prompt = w.window->catalog()->passwordPrompt();
    prompt->show();
    prompt->getLineEdit(0)->setText(QStringLiteral("typed"));
    QTest::mouseClick(prompt->getPushButton(1), Qt::LeftButton);
    QVERIFY(!prompt->isVisible());
    QVERIFY(prompt->getLineEdit(0)->text().isEmpty());
    // No exit was asked for: outside a command-line run, cancel only hides and clears the prompt.
    QCOMPARE(w.fx.processes.exitCode, -1);
    // In a command-line run the cancel ends the program.
    w.window->commandLineRun()->setActive(true);
    prompt->show();
    QTest::mouseClick(prompt->getPushButton(1), Qt::LeftButton);
    // The exit may come only after the event loop has run, so the code is waited for and not
    // compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(w.fx.processes.exitCode, 0, 30000);
}

void TestWidgetCatalog::levelOrderOfTheEngine()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    // Folders and files are mixed on purpose. The expected order is what comes out if each file is
    // appended and each folder put in front: 2 gives [2], 3 gives [3, 2], 5 gives [3, 2, 5] and 7
    // gives [7, 3, 2, 5].
    w.fx.engine.setScript(
        {{"catalog",
          QJsonObject {
              {"entries",
               QJsonArray {CatalogWindow::Entry(2, false, "file2"), CatalogWindow::Entry(3, true, "folder3"),
                           CatalogWindow::Entry(5, false, "file5"), CatalogWindow::Entry(7, true, "folder7")}}}}});
    const QString archive = w.fx.folders.writeFile(QStringLiteral("disk/f.vnx"), "fake");
    QVERIFY(w.list(QFileInfo(archive).absolutePath()));
    QVERIFY(w.open(QStringLiteral("f.vnx"), QStringLiteral("pw1234")));
    QCOMPARE(w.names(), (QStringList {"folder7", "folder3", "file2", "file5"}));
    QList<int> ids;
    for (int i = 0; i < w.tree()->topLevelItemCount(); ++i)
        ids.append(w.tree()->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    // Each row carries its entry's id in the user role of column 0. The ids must be in the same
    // order as the names, or an action on a row would hit another entry.
    QCOMPARE(ids, (QList<int> {7, 3, 2, 5}));
    // The level was asked for with the typed password, at the root.
    const QList<QJsonObject> calls = w.fx.engine.calls(QStringLiteral("Varnix_BrowseCatalog"));
    QCOMPARE(calls.size(), 1);
    // The field holds passwords separated by zero bytes, and the typed one must come first.
    QCOMPARE(FakeEngine::hexField(calls.at(0).value("passwords")).split('\0').first(), QByteArray("pw1234"));
}

void TestWidgetCatalog::lateLevelIsDropped()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    // This file does not exist yet. The fake engine holds back the level of folder 7 until it
    // appears, so the test decides when the late reply comes.
    const QString gate = w.fx.folders.path(QStringLiteral("gate"));
    w.fx.engine.setScript(
        {{"catalog",
          QJsonObject {
              {"entries", QJsonArray {CatalogWindow::Entry(7, true, "slow"), CatalogWindow::Entry(2, false, "r")}},
              {"levels",
               QJsonObject {{"7",
                             QJsonObject {{"waitForFile", gate},
                                          {"entries", QJsonArray {CatalogWindow::Entry(9, false, "late")}}}}}}}}});
    const QString archive = w.fx.folders.writeFile(QStringLiteral("disk/x.vnx"), "fake");
    QVERIFY(w.list(QFileInfo(archive).absolutePath()));
    QVERIFY(w.open(QStringLiteral("x.vnx"), QStringLiteral("pw1234")));
    // Set up before the double click, so that the end of the slow read cannot be missed.
    QSignalSpy readEnded(w.window->catalog()->reader(), &CatalogReader::readEnded);
    // Into the slow folder, and up again before its level arrives.
    w.select({QStringLiteral("slow")});
    w.doubleClick(w.row(QStringLiteral("slow")));
    // Must be taken before the step up, which starts a listing of its own and would make that one
    // the latest.
    const quint64 slowTicket = w.window->folderListing()->order().latest();
    QVERIFY(w.up());
    QCOMPARE(w.names(), (QStringList {"slow", "r"}));
    QCOMPARE(w.pathLine()->text(), archive);
    // The slow level's reply comes now, and is dropped.
    QFile(gate).open(QIODevice::WriteOnly);
    // The root's read ends with this signal too, so the slow one is looked for by its ticket.
    // Without this wait the checks below would pass merely because the late level had not arrived
    // yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(readEnded.cbegin(), readEnded.cend(),
                    [&](const QList<QVariant>& args) { return args.at(0).toULongLong() == slowTicket; }),
        30000);
    QVERIFY(w.waitIdle());
    QCOMPARE(w.names(), (QStringList {"slow", "r"}));
    QCOMPARE(w.pathLine()->text(), archive);
    QCOMPARE(w.window->openArchive()->folderLevels(), QList<int> {0});
}

void TestWidgetCatalog::severalRowsSelectedOnAFolder()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    w.fx.engine.setScript(
        {{"catalog",
          QJsonObject {
              {"entries", QJsonArray {CatalogWindow::Entry(3, true, "d"), CatalogWindow::Entry(4, false, "f")}}}}});
    const QString archive = w.fx.folders.writeFile(QStringLiteral("disk/x.vnx"), "fake");
    QVERIFY(w.list(QFileInfo(archive).absolutePath()));
    QVERIFY(w.open(QStringLiteral("x.vnx"), QString()));
    // Drops the calls made by opening the archive, so that the empty list at the end speaks for
    // the double click alone.
    w.fx.engine.clearCalls();
    w.select({QStringLiteral("d"), QStringLiteral("f")});
    // Called directly, so that no mouse press can first reduce the selection to the one row.
    w.window->catalog()->OnTreeItemDoubleClicked(w.row(QStringLiteral("d")));
    QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("请选择文件")});
    QCOMPARE(w.fx.boxes.boxes().at(0).title, QStringLiteral("warning"));
    // The refusal comes before any change: the level, the path line and the engine are all
    // untouched.
    QCOMPARE(w.window->openArchive()->folderLevels(), QList<int> {0});
    QCOMPARE(w.pathLine()->text(), archive);
    QVERIFY(w.fx.engine.calls().isEmpty());
}

void TestWidgetCatalog::doubleClickOnDiskRows()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    RecordingDesktopOpener opener;
    // Puts a recording opener in place of the program's own, so the test can compare which files
    // were handed to the desktop, and in which order.
    DesktopOpener::setInstance(&opener);
    const QString disk = w.fx.folders.path(QStringLiteral("disk"));
    w.fx.folders.writeFile(QStringLiteral("disk/notes.txt"), "n");
    // The capital ending matters: this row goes to the desktop opener like any other file and
    // brings up no password prompt, unlike t.vnx in doubleclickStartMode.
    w.fx.folders.writeFile(QStringLiteral("disk/UPPER.VNX"), "v");
    w.fx.folders.writeFile(QStringLiteral("disk/sub/inner.txt"), "i");
    QVERIFY(w.list(disk));
    w.doubleClick(w.row(QStringLiteral("notes.txt")));
    w.doubleClick(w.row(QStringLiteral("UPPER.VNX")));
    QCOMPARE(opener.opened,
             (QList<QUrl> {QUrl::fromLocalFile(disk + QStringLiteral("/notes.txt")),
                           QUrl::fromLocalFile(disk + QStringLiteral("/UPPER.VNX"))}));
    QVERIFY(!w.window->catalog()->passwordPrompt()->isVisible());
    // A folder row is listed in the window itself.
    w.doubleClick(w.row(QStringLiteral("sub")));
    QVERIFY(w.waitIdle());
    QCOMPARE(w.names(), QStringList {QStringLiteral("inner.txt")});
    QCOMPARE(w.pathLine()->text(), disk + QStringLiteral("/sub"));
    // Up from a folder with no current row lists the parent of the path line's folder.
    w.tree()->setCurrentItem(nullptr);
    QVERIFY(w.up());
    QCOMPARE(w.pathLine()->text(), disk);
    DesktopOpener::setInstance(nullptr);
}

// The .moc include below is needed because the class with Q_OBJECT is declared in this .cpp and
// not in a header.
QTEST_MAIN(TestWidgetCatalog)
#include "tst_widget_catalog.moc"
