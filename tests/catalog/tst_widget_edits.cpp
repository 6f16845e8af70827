// Entry edits in the main window: delete, add (the chooser, into the selected folder or the level shown; a drop),
// rename through the rename dialog, with the real engine for what the archive becomes and the fake engine for what
// exactly reaches it; the busy rule; a drop on a disk listing copies into the listed folder.
#include "CatalogWindow.h"
#include "RealArchives.h"

#include "core/engine/ArchiveOperation.h"
#include "core/engine/EngineErrors.h"
#include "dialogs/RenamePasswordUi.h"
#include "fileviews/SelectDialog.h"
#include "flows/ArchiveProgress.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Password = QStringLiteral("secret1");

QList<int> Ids(const QJsonObject& call)
{
    QList<int> ids;
    for (const QJsonValue& id : call.value("ids").toArray())
        ids.append(id.toInt());
    return ids;
}

} // namespace

class TestWidgetEdits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deleteRemovesTheSelectedEntries();
    void deleteSendsTheSelectedIds();
    void addIntoTheSelectedFolderOrTheLevelShown();
    void dropAddsToTheLevelShown();
    void renameTheSelectedEntry();
    void renameRefusals();
    void editsWaitWhileBusy();
    void dropOnADiskListingCopies();

private:
    // A real archive (docs/ with one.txt and two.txt, a.txt, b.txt at the root) opened at its root.
    bool openRealArchive(CatalogWindow& w);
    // A fake archive whose level holds folder 3 "d" and files 5 "x", 6 "y" and 8 "z", opened at its root.
    bool openFakeArchive(CatalogWindow& w);
    QToolButton* deleteButton(const CatalogWindow& w) const { return w.window->actionBar()->getToolButton(2); }
};

void TestWidgetEdits::initTestCase()
{
    const QString missing = RealEngineMissing();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

bool TestWidgetEdits::openRealArchive(CatalogWindow& w)
{
    const QString src = w.fx.folders.path(QStringLiteral("src"));
    WriteText(src + QStringLiteral("/docs/one.txt"), "1");
    WriteText(src + QStringLiteral("/docs/two.txt"), "22");
    WriteText(src + QStringLiteral("/a.txt"), "a");
    WriteText(src + QStringLiteral("/b.txt"), "b");
    const QString archive = w.fx.folders.path(QStringLiteral("disk/a.vnx"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    if (MakeArchive(archive,
                    {src + QStringLiteral("/docs"), src + QStringLiteral("/a.txt"), src + QStringLiteral("/b.txt")},
                    Password)
            .isEmpty())
        return false;
    return w.list(QFileInfo(archive).absolutePath()) && w.open(QStringLiteral("a.vnx"), Password);
}

bool TestWidgetEdits::openFakeArchive(CatalogWindow& w)
{
    w.fx.engine.setScript(
        {{"catalog",
          QJsonObject {{"entries",
                        QJsonArray {CatalogWindow::Entry(3, true, "d"), CatalogWindow::Entry(5, false, "x"),
                                    CatalogWindow::Entry(6, false, "y"), CatalogWindow::Entry(8, false, "z")}}}}});
    const QString archive = w.fx.folders.writeFile(QStringLiteral("disk/f.vnx"), "fake");
    const bool opened = w.list(QFileInfo(archive).absolutePath()) && w.open(QStringLiteral("f.vnx"), Password);
    w.fx.engine.clearCalls();
    return opened;
}

void TestWidgetEdits::deleteRemovesTheSelectedEntries()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    w.select({QStringLiteral("a.txt"), QStringLiteral("docs")});
    QTest::mouseClick(deleteButton(w), Qt::LeftButton);
    // No question asked: the entries go at once, and the level is read again.
    QVERIFY(w.settle());
    QCOMPARE(w.names(), QStringList {QStringLiteral("b.txt")});
    QCOMPARE(w.window->bottomDate()->getProgressBar(0)->value(), 100);
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetEdits::deleteSendsTheSelectedIds()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    // Three rows in the order they were selected.
    w.select({QStringLiteral("z"), QStringLiteral("d"), QStringLiteral("x")});
    QTest::mouseClick(deleteButton(w), Qt::LeftButton);
    QVERIFY(w.settle());
    const QList<QJsonObject> deletes = w.fx.engine.calls(QStringLiteral("Varnix_Delete"));
    QCOMPARE(deletes.size(), 1);
    QCOMPARE(Ids(deletes.at(0)), (QList<int> {8, 3, 5}));
    // The level was read again after the delete.
    QCOMPARE(w.fx.engine.calls(QStringLiteral("Varnix_BrowseCatalog")).size(), 1);

    // No row: the box, and nothing reaches the engine.
    w.fx.engine.clearCalls();
    w.select({});
    QTest::mouseClick(deleteButton(w), Qt::LeftButton);
    QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("请选择vnx文件")});
    QCOMPARE(w.fx.boxes.boxes().at(0).title, QStringLiteral("warning"));
    // Outside archive mode the button does nothing at all.
    QVERIFY(w.up());
    w.fx.boxes.clear();
    w.select({QStringLiteral("f.vnx")});
    QTest::mouseClick(deleteButton(w), Qt::LeftButton);
    QCOMPARE(w.fx.boxes.count(), 0);
    QVERIFY(w.fx.engine.calls(QStringLiteral("Varnix_Delete")).isEmpty());
}

void TestWidgetEdits::addIntoTheSelectedFolderOrTheLevelShown()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    const QString first = w.fx.folders.writeFile(QStringLiteral("new/first.txt"), "f");
    const QString second = w.fx.folders.writeFile(QStringLiteral("new/second.txt"), "s");
    // A folder row selected: into that folder, though the level shown is its parent.
    w.select({QStringLiteral("docs")});
    emit w.window->entryEdits()->addFilesChooser()->sendSelectedPaths({first});
    QVERIFY(w.settle());
    QCOMPARE(w.names(), (QStringList {"docs", "a.txt", "b.txt"}));
    // A file row selected: into the level shown.
    w.select({QStringLiteral("a.txt")});
    emit w.window->entryEdits()->addFilesChooser()->sendSelectedPaths({second});
    QVERIFY(w.settle());
    QCOMPARE(w.names(), (QStringList {"docs", "a.txt", "b.txt", "second.txt"}));
    QVERIFY(w.enter(QStringLiteral("docs")));
    QCOMPARE(w.names(), (QStringList {"one.txt", "two.txt", "first.txt"}));
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetEdits::dropAddsToTheLevelShown()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    const QString dropped = w.fx.folders.writeFile(QStringLiteral("new/dropped.txt"), "d");
    w.select({QStringLiteral("docs")});
    emit w.tree()->SendFiles({dropped});
    QVERIFY(w.settle());
    QCOMPARE(w.names(), (QStringList {"docs", "a.txt", "b.txt", "dropped.txt"}));
    QCOMPARE(w.window->entryEdits()->dropFolderId(), 0);

    // A dragged-out entry dropped back (the placeholder) adds nothing and shows nothing.
    const QString placeholder = QDir(w.fx.folders.dataDir()).filePath(QStringLiteral("tempfile_0.ys"));
    emit w.tree()->SendFiles({placeholder});
    QVERIFY(w.settle());
    QCOMPARE(w.names(), (QStringList {"docs", "a.txt", "b.txt", "dropped.txt"}));
    QCOMPARE(w.fx.boxes.count(), 0);
}

void TestWidgetEdits::renameTheSelectedEntry()
{
    CatalogWindow w(WidgetFixture::Engine::Real);
    QVERIFY(openRealArchive(w));
    RenamePasswordUi* dialog = w.window->entryEdits()->renameDialog();
    w.select({QStringLiteral("a.txt")});
    emit w.tree()->SendResetFile();
    QVERIFY(dialog->isVisible());
    // The name goes as typed, blanks and all.
    dialog->getLineEdit(0)->setText(QStringLiteral(" renamed.txt"));
    QTest::mouseClick(dialog->getPushButton(0), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(dialog->getLineEdit(0)->text().isEmpty());
    QVERIFY(w.settle());
    QCOMPARE(w.names(), (QStringList {"docs", " renamed.txt", "b.txt"}));

    // A name the engine refuses: the row shows it until the level is read again, then its old name.
    w.select({QStringLiteral("b.txt")});
    emit w.tree()->SendResetFile();
    dialog->getLineEdit(0)->setText(QStringLiteral("x/y"));
    QTest::mouseClick(dialog->getPushButton(0), Qt::LeftButton);
    QCOMPARE(w.tree()->currentItem()->text(0), QStringLiteral("x/y"));
    QVERIFY(w.settle());
    QVERIFY(w.fx.boxes.waitForBoxes(1, 30000));
    QCOMPARE(w.fx.boxes.texts(), QStringList {EngineFailureBoxText(EngineOperation::Rename, 9)});
    QCOMPARE(w.names(), (QStringList {"docs", " renamed.txt", "b.txt"}));
}

void TestWidgetEdits::renameRefusals()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    RenamePasswordUi* dialog = w.window->entryEdits()->renameDialog();
    QLineEdit* line = dialog->getLineEdit(0);

    // 取消 keeps the text for the next time.
    w.select({QStringLiteral("x")});
    emit w.tree()->SendResetFile();
    line->setText(QStringLiteral("kept"));
    QTest::mouseClick(dialog->getPushButton(1), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    emit w.tree()->SendResetFile();
    QCOMPARE(line->text(), QStringLiteral("kept"));

    // Several rows: the box, the dialog stays with its text, nothing renamed.
    w.select({QStringLiteral("x"), QStringLiteral("y")});
    QTest::mouseClick(dialog->getPushButton(0), Qt::LeftButton);
    QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("请选择一个vnx文件")});
    QVERIFY(dialog->isVisible());
    QCOMPARE(line->text(), QStringLiteral("kept"));
    QCOMPARE(w.row(QStringLiteral("x"))->text(0), QStringLiteral("x"));

    // No row (the dialog is not modal, the selection went): nothing happens.
    w.select({});
    QTest::mouseClick(dialog->getPushButton(0), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(line->text(), QStringLiteral("kept"));

    // An empty name closes the dialog and renames nothing.
    w.select({QStringLiteral("x")});
    line->clear();
    QTest::mouseClick(dialog->getPushButton(0), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(w.fx.boxes.count(), 1);
    QVERIFY(w.fx.engine.calls(QStringLiteral("Varnix_Rename")).isEmpty());

    // The entry's own name still goes to the engine, with the entry's id.
    emit w.tree()->SendResetFile();
    line->setText(QStringLiteral("x"));
    QTest::mouseClick(dialog->getPushButton(0), Qt::LeftButton);
    QVERIFY(w.settle());
    const QList<QJsonObject> renames = w.fx.engine.calls(QStringLiteral("Varnix_Rename"));
    QCOMPARE(renames.size(), 1);
    QCOMPARE(Ids(renames.at(0)), QList<int> {5});
    QCOMPARE(FakeEngine::hexField(renames.at(0).value("paths").toArray().at(0)), QByteArray("x"));
}

void TestWidgetEdits::editsWaitWhileBusy()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    QVERIFY(openFakeArchive(w));
    // Another operation holds the status line's bar below 100.
    w.window->progress()->SetMainProgress(37);
    w.select({QStringLiteral("y")});
    QTest::mouseClick(deleteButton(w), Qt::LeftButton);
    emit w.window->entryEdits()->addFilesChooser()->sendSelectedPaths(
        {w.fx.folders.writeFile(QStringLiteral("n.txt"), "n")});
    emit w.tree()->SendFiles({w.fx.folders.writeFile(QStringLiteral("m.txt"), "m")});
    emit w.tree()->SendResetFile();
    w.window->entryEdits()->renameDialog()->getLineEdit(0)->setText(QStringLiteral("new name"));
    QTest::mouseClick(w.window->entryEdits()->renameDialog()->getPushButton(0), Qt::LeftButton);
    // The row shows the new name until the level is read again; nothing reached the engine, no box.
    QCOMPARE(w.row(QStringLiteral("new name"))->data(0, Qt::UserRole).toInt(), 6);
    QVERIFY(!ArchiveOperationRunning());
    QVERIFY(w.fx.engine.calls().isEmpty());
    QCOMPARE(w.fx.boxes.count(), 0);
    QCOMPARE(w.window->bottomDate()->getProgressBar(0)->value(), 37);
}

void TestWidgetEdits::dropOnADiskListingCopies()
{
    CatalogWindow w(WidgetFixture::Engine::Fake);
    const QString listed = w.fx.folders.path(QStringLiteral("listed"));
    w.fx.folders.writeFile(QStringLiteral("listed/taken.pdf"), "old");
    QVERIFY(w.list(listed));
    const QString report = w.fx.folders.writeFile(QStringLiteral("in/report.pdf"), "pdf!");
    const QString taken = w.fx.folders.writeFile(QStringLiteral("in/taken.pdf"), "new");
    w.fx.folders.writeFile(QStringLiteral("in/docs/inner.txt"), "i");
    emit w.tree()->SendFiles({report, taken, w.fx.folders.path(QStringLiteral("in/docs"))});
    // The copies' rows are appended; the folder is not listed again.
    QCOMPARE(w.names(), (QStringList {"taken.pdf", "report.pdf", "docs"}));
    QCOMPARE(w.row(QStringLiteral("report.pdf"))->text(3), QStringLiteral("PDF文件"));
    QCOMPARE(w.row(QStringLiteral("report.pdf"))->data(0, Qt::UserRole).toString(), listed + "/report.pdf");
    QVERIFY(QFileInfo::exists(listed + QStringLiteral("/docs/inner.txt")));
    QCOMPARE(w.fx.boxes.texts(), QStringList {QStringLiteral("复制失败，目标路径存在同名文件或路径不可写入!")});
    QVERIFY(w.fx.engine.calls(QStringLiteral("Varnix_Insert")).isEmpty());

    // Without a folder in the path line nothing is copied anywhere.
    w.pathLine()->clear();
    const QString other = w.fx.folders.writeFile(QStringLiteral("in/other.txt"), "o");
    emit w.tree()->SendFiles({other});
    QCOMPARE(w.names(), (QStringList {"taken.pdf", "report.pdf", "docs"}));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("other.txt"))));
}

QTEST_MAIN(TestWidgetEdits)
#include "tst_widget_edits.moc"
