// The unpack road on the main window against the scripted engine and the canned service: how the unpacking dialog
// opens and what it proposes, its OK and cancel, what the rule and the service's answers lead to, which entries reach
// the engine, and which unpacks delete their archive.
#include "UnpackRig.h"

#include "core/engine/ArchiveOperation.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/UnpackTargets.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/DragOutFlow.h"
#include "flows/PreviewFlow.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/TitleBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

// The tests script this value as the mark the engine reports, so finding the same text as fileId
// in a request shows that it came from the engine and was passed on unchanged.
const QString Mark = QStringLiteral("00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF");

// Makes a one-byte file, replacing one of the same name. The result is false if either the open or
// the write fails, so callers wrap it in QVERIFY; the file is closed when the function returns.
bool Touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("v") == 1;
}

// The recorded engine calls carry their strings hex-coded. The bytes are decoded first and then
// read as UTF-8, so paths with other than ASCII letters compare correctly.
QString Text(const QJsonObject& call, const char* field)
{
    return QString::fromUtf8(FakeEngine::hexField(call.value(QLatin1String(field))));
}

// Read from the deployment settings at the time of the call, so the expectation follows whatever
// default the program itself is set up with.
QString DefaultPassword()
{
    return DeploymentSettings::current().defaultArchivePassword;
}

} // namespace

// Qt Test runs init before and cleanup after each test slot, and once per row where a slot has a
// _data partner, so no window, script or folder outlives its row. The usual course of a test is to
// script the engine, choose or select something, confirm the dialog, wait, and then look at the
// recorded calls, requests and boxes.
class TestUnpackFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderListingProposesAFreeFolder();
    void folderListingRefusesWhatIsNoArchive_data();
    void folderListingRefusesWhatIsNoArchive();
    void nothingSelectedOpensTheChooser();
    void chooserRouteUnpacksTheWholeArchive();
    void chooserRouteOverACatalogKeepsTheCatalogsArchive();
    void catalogProposesBesideTheArchive();
    void treeRequestProposesTheHomeFolder();
    void cancelRefillsAndEndsACommandLineRun();

    void okUnpacksAnArchiveWithoutRule();
    void okRefusesAndWaits();
    void severalRowsInAFolderListingReadNoRule();
    void permissionAnswers_data();
    void permissionAnswers();
    void offline_data();
    void offline();
    void catalogUnpackExtractsTheChosenEntries();
    void catalogUnpackWithNothingChosen();
    void onlyAWholeDialogUnpackDeletes_data();
    void onlyAWholeDialogUnpackDeletes();

private:
    // Waits for the unpack record (or `boxes` boxes), then for the window to be idle.
    bool waitForRecord(int records = 1);
    // Returns true only when the boxes came and the window then went idle; a caller that checks
    // that something did not happen relies on that second wait.
    bool waitForBoxes(int boxes);

    // Holds the window with its scripted engine, canned service and recorded boxes. It is released
    // before m_dir, so the window is gone when its files are removed.
    std::unique_ptr<UnpackRig> m_rig;
    // Removed from disk with everything in it when reset, which is why tests put their archives
    // and targets here.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUnpackFlow::init()
{
    m_rig = std::make_unique<UnpackRig>();
    // A failed QVERIFY returns from init, so the lines below never work on a rig that is not
    // ready.
    QVERIFY(m_rig->ready);
    // Rule 0 is the starting point: an archive without a rule. Tests that need a rule or an engine
    // error replace the whole script, so they must repeat the mark.
    m_rig->fx.engine.setScript(QJsonObject {{"mark", Mark}, {"rule", 0}});
    // Calls and boxes left from building the window are dropped, so the counts in the tests start
    // from zero.
    m_rig->fx.engine.clearCalls();
    m_rig->fx.boxes.clear();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestUnpackFlow::cleanup()
{
    // Work that a test started may still be running when its last check is done, so the window has
    // to come to rest before it is destroyed.
    if (m_rig)
        QVERIFY(m_rig->waitIdle());
    m_rig.reset();
    m_dir.reset();
}

bool TestUnpackFlow::waitForRecord(int records)
{
    // qWaitFor keeps the event loop turning while it polls, without which the flow could not go
    // on. At least the given number of records is enough, so a test that cares about an exact
    // number has to count for itself.
    if (!QTest::qWaitFor([&]() { return m_rig->bodies(QStringLiteral("server/secretLog/add")).size() >= records; },
                         30000))
        return false;
    return m_rig->waitIdle();
}

bool TestUnpackFlow::waitForBoxes(int boxes)
{
    return m_rig->fx.boxes.waitForBoxes(boxes, 30000) && m_rig->waitIdle();
}

// The proposal is the archive's name without its suffix, and a taken name gets "(1)" added to the
// name just tried instead of a higher number: a is taken, a(1) is taken, so a(1)(1) is proposed.
void TestUnpackFlow::folderListingProposesAFreeFolder()
{
    const QString archive = m_dir->filePath(QStringLiteral("a.vnx"));
    QVERIFY(Touch(archive));
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("a"))));
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("a(1)"))));
    // An old password and tick are planted so that the checks after the click show they were
    // cleared, not merely that they were empty from the start.
    m_rig->window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->setText(QStringLiteral("earlier"));
    m_rig->window->unpackRoad()->dialog()->getCheckBox(0)->setChecked(true);
    m_rig->select({m_rig->addRow(archive)}, m_dir->path());

    // Only the proposal is expected here; the zero boxes at the end show that taken names are
    // passed over without telling the user.
    m_rig->clickUnpack();
    QVERIFY(m_rig->window->unpackRoad()->dialog()->isVisible());
    QCOMPARE(m_rig->window->unpackRoad()->dialog()->windowModality(), Qt::ApplicationModal);
    QCOMPARE(m_rig->target(), m_dir->filePath(QStringLiteral("a(1)(1)")));
    QVERIFY(m_rig->window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text().isEmpty());
    QVERIFY(!m_rig->window->unpackRoad()->dialog()->getCheckBox(0)->isChecked());
    QCOMPARE(m_rig->fx.boxes.count(), 0);
}

void TestUnpackFlow::folderListingRefusesWhatIsNoArchive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder named like an archive") << "f.vnx" << true;
    // The suffix matches here, so this row shows that the name is not enough and the path must be
    // a file.
    QTest::newRow("suffix in capitals") << "b.VNX" << false;
    // The suffix is compared with its case: VNX does not pass for vnx.
    QTest::newRow("other file") << "c.txt" << false;
}

void TestUnpackFlow::folderListingRefusesWhatIsNoArchive()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString path = m_dir->filePath(name);
    QVERIFY(folder ? QDir().mkdir(path) : Touch(path));
    m_rig->select({m_rig->addRow(path)}, m_dir->path());
    m_rig->clickUnpack();
    // Comparing the whole list, not just its last text, also proves that one click gives exactly
    // one box.
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("请选择vnx文件!")});
    QCOMPARE(m_rig->fx.boxes.boxes().first().title, QStringLiteral("Warning"));
    QVERIFY(!m_rig->window->unpackRoad()->dialog()->isVisible());
}

void TestUnpackFlow::nothingSelectedOpensTheChooser()
{
    // The old input must be gone although the dialog itself does not open on this route; the
    // chooser is shown in its place.
    m_rig->window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->setText(QStringLiteral("earlier"));
    m_rig->window->unpackRoad()->dialog()->getCheckBox(0)->setChecked(true);
    // The empty selection is what sends the click to the chooser instead of to the dialog.
    m_rig->select({}, m_dir->path());
    m_rig->clickUnpack();
    QVERIFY(m_rig->window->unpackRoad()->unpackChooser()->isVisible());
    QVERIFY(!m_rig->window->unpackRoad()->dialog()->isVisible());
    QVERIFY(m_rig->window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text().isEmpty());
    QVERIFY(!m_rig->window->unpackRoad()->dialog()->getCheckBox(0)->isChecked());
    m_rig->window->unpackRoad()->unpackChooser()->hide();
}

void TestUnpackFlow::chooserRouteUnpacksTheWholeArchive()
{
    const QString archive = m_dir->filePath(QStringLiteral("a.vnx"));
    QVERIFY(Touch(archive));
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("a"))));
    // Ids left from an earlier choice of entries. Choosing an archive must replace them with the
    // single id 0, which stands for the whole archive; if 4 and 9 stayed, only those entries would
    // be asked for.
    m_rig->window->unpackRoad()->setEntryIds({4, 9});
    m_rig->window->unpackRoad()->unpackChooser()->show();
    m_rig->chooseArchive(archive);
    QCOMPARE(m_rig->window->unpackRoad()->chosenArchive(), archive);
    QCOMPARE(m_rig->window->unpackRoad()->entryIds(), QVector<int> {0});
    // The folder a exists, so the first free name is a(1).
    QCOMPARE(m_rig->target(), m_dir->filePath(QStringLiteral("a(1)")));
    QVERIFY(m_rig->window->unpackRoad()->dialog()->isVisible());
    QVERIFY(!m_rig->window->unpackRoad()->unpackChooser()->isVisible());

    // A path without a suffix keeps what the box shows, made free all the same.
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("a(1)"))));
    // The box still shows a(1) from the choice above, and that folder has just been made, so the
    // same text becomes a(1)(1); "plain" has no part in it.
    m_rig->chooseArchive(m_dir->filePath(QStringLiteral("plain")));
    QCOMPARE(m_rig->target(), m_dir->filePath(QStringLiteral("a(1)(1)")));
}

void TestUnpackFlow::chooserRouteOverACatalogKeepsTheCatalogsArchive()
{
    // The catalog of a.vnx is shown; b.vnx, in another folder, is chosen in the chooser.
    const QString shown = m_dir->filePath(QStringLiteral("a.vnx"));
    const QString chosen = m_dir->filePath(QStringLiteral("sub/b.vnx"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("sub"))));
    QVERIFY(Touch(shown) && Touch(chosen));
    // The archive of the shown catalog and the one chosen in the chooser are kept apart, in
    // openArchive and chosenArchive. The test follows both through a cancel and a confirmed
    // unpack.
    m_rig->window->openArchive()->setArchivePath(shown);
    QTreeWidgetItem* entry = m_rig->addEntry(QStringLiteral("x.txt"), 3);
    m_rig->select({}, shown);
    m_rig->clickUnpack();
    QVERIFY(m_rig->window->unpackRoad()->unpackChooser()->isVisible());
    m_rig->chooseArchive(chosen);
    // The proposal follows the chosen archive into its own folder, and no "(1)" is added because
    // sub/b is free.
    QCOMPARE(m_rig->target(), m_dir->filePath(QStringLiteral("sub/b")));

    // Cancelled: the catalog's own edits still work on a.vnx.
    m_rig->window->unpackRoad()->dialog()->getPushButton(2)->click();
    QCOMPARE(m_rig->window->openArchive()->archivePath(), shown);
    QVERIFY(m_rig->window->unpackRoad()->chosenArchive().isEmpty());

    // Chosen again, an entry of a.vnx selected while the dialog is open, and confirmed: b.vnx is read and
    // extracted whole, and a.vnx is still the catalog's archive until the view leaves the catalog.
    m_rig->clickUnpack();
    m_rig->chooseArchive(chosen);
    // Selecting after the choice tries to redirect the unpack: entry 3 belongs to a.vnx, so
    // sending its id along with b.vnx would extract the wrong thing. The ids are checked to be 0
    // below.
    m_rig->select({entry}, shown);
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")));
    // Looked at right after the OK, before waiting for the unpack to finish, since the path
    // changes once the view has moved on.
    QCOMPARE(m_rig->window->openArchive()->archivePath(), shown);
    QVERIFY(waitForRecord());
    const QList<QJsonObject> rules = m_rig->fx.engine.calls(QStringLiteral("Varnix_GetRule"));
    QCOMPARE(rules.size(), 1);
    QCOMPARE(Text(rules.first(), "vnxFileUrl"), chosen);
    const QList<QJsonObject> unpacks = m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack"));
    QCOMPARE(unpacks.size(), 1);
    QCOMPARE(Text(unpacks.first(), "vnxFileUrl"), chosen);
    QCOMPARE(unpacks.first().value("ids").toArray(), QJsonArray {0});
    QCOMPARE(m_rig->fx.boxes.count(), 0);
    // The view then lists the unpacked archive's folder.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(),
                              m_dir->filePath(QStringLiteral("sub")), 30000);
    QVERIFY(!m_rig->window->treeWidget()->m_archiveMode);
    // With the catalog left, the path held by openArchive is the unpacked archive's, where it was
    // still a.vnx just after the OK.
    QCOMPARE(m_rig->window->openArchive()->archivePath(), chosen);
}

// In a catalog the proposal takes the name of the first selected entry, even with several
// selected, and puts it into the archive's folder.
void TestUnpackFlow::catalogProposesBesideTheArchive()
{
    const QString archive = m_dir->filePath(QStringLiteral("docs.vnx"));
    QVERIFY(Touch(archive));
    QTreeWidgetItem* report = m_rig->addEntry(QStringLiteral("report.doc"), 5);
    QTreeWidgetItem* other = m_rig->addEntry(QStringLiteral("b.txt"), 7);
    // A planted item shows that opening the dialog empties the target list; the proposal is then
    // mere text in the box, so the count is 0.
    m_rig->window->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->addItem(QStringLiteral("left over"));
    // The path bar names a folder inside the archive; the proposal lies beside the archive.
    m_rig->select({report, other}, archive + QStringLiteral("/sub"));

    m_rig->clickUnpack();
    QVERIFY(m_rig->window->unpackRoad()->dialog()->isVisible());
    QCOMPARE(m_rig->target(), m_dir->filePath(QStringLiteral("report.doc")));
    QCOMPARE(m_rig->window->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->count(), 0);
    // The extra parentheses keep the comma inside the braces from being read by the preprocessor
    // as one between macro arguments.
    QCOMPARE(m_rig->window->unpackRoad()->entryIds(), (QVector<int> {5, 7}));

    // A plain file blocks the name just as a folder does. The free name is built without the
    // entry's suffix: report.doc is taken, so report(1) is proposed, not report(1).doc.
    QVERIFY(Touch(m_dir->filePath(QStringLiteral("report.doc"))));
    m_rig->clickUnpack();
    // The made-free name is expected with the platform's own separators, whereas the untouched
    // proposal above is compared with forward slashes.
    QCOMPARE(m_rig->target(), QDir::toNativeSeparators(m_dir->filePath(QStringLiteral("report(1)"))));
}

void TestUnpackFlow::treeRequestProposesTheHomeFolder()
{
    QTreeWidgetItem* entry = m_rig->addEntry(QStringLiteral("报告.doc"), 12);
    m_rig->select({entry}, m_dir->path());
    // Unlike the unpack button, a request from the tree leaves the password and the tick as they
    // were, and the two checks at the end hold it to that.
    m_rig->window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->setText(QStringLiteral("kept-pw"));
    m_rig->window->unpackRoad()->dialog()->getCheckBox(0)->setChecked(true);
    // The tree's signal is emitted directly, so the test covers what the window does with the
    // request and not the menu or click that leads to it.
    emit m_rig->window->treeWidget()->SendDeCompressFile();
    QCOMPARE(m_rig->target(), QDir::homePath() + QStringLiteral("/报告.doc"));
    QCOMPARE(m_rig->window->unpackRoad()->entryIds(), QVector<int> {12});
    QVERIFY(m_rig->window->unpackRoad()->dialog()->isVisible());
    QCOMPARE(m_rig->window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text(), QStringLiteral("kept-pw"));
    QVERIFY(m_rig->window->unpackRoad()->dialog()->getCheckBox(0)->isChecked());
}

void TestUnpackFlow::cancelRefillsAndEndsACommandLineRun()
{
    // The refill lists the home folder, so a file with a known name is put there to prove that the
    // list was really read from disk.
    const QString homeFile = QDir::home().filePath(QStringLiteral("unpack-cancel-note.txt"));
    QVERIFY(Touch(homeFile));
    DeCompressUI* dialog = m_rig->window->unpackRoad()->dialog();
    dialog->getLineedit(DeCompressLineEdit)->setText(QStringLiteral("secret"));
    dialog->getcombobox(DeCompressCombo)->setCurrentText(QStringLiteral("/somewhere"));
    dialog->show();
    dialog->getPushButton(2)->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(dialog->getLineedit(DeCompressLineEdit)->text().isEmpty());
    QComboBox* target = dialog->getcombobox(DeCompressCombo);
    QStringList items;
    for (int i = 0; i < target->count(); ++i)
        items.append(target->itemText(i));
    QCOMPARE(items, UnpackTargets::RefillEntries(QDir::homePath()));
    QVERIFY(items.contains(homeFile));
    // After the refill the box shows the first entry, so the path typed before the cancel is gone.
    QCOMPARE(target->currentText(), items.first());
    // -1 is the recorder's value while no exit has been asked for: an ordinary cancel must not end
    // the program.
    QCOMPARE(m_rig->fx.processes.exitCode, -1);

    // In a command-line run the cancel ends the program.
    m_rig->window->commandLineRun()->setActive(true);
    dialog->show();
    dialog->getPushButton(2)->click();
    // The exit may come through the event loop after the click has returned, so it is waited for
    // instead of being compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->fx.processes.exitCode, 0, 30000);
    // This file lies outside m_dir and is therefore not removed with it.
    QFile::remove(homeFile);
}

// Follows one unpack from end to end: one rule read, one unpack call with the chosen path, target
// and id 0, then the record to the service, and last the view returning to the folder.
void TestUnpackFlow::okUnpacksAnArchiveWithoutRule()
{
    const QString archive = m_dir->filePath(QStringLiteral("a.vnx"));
    QVERIFY(Touch(archive));
    const QString target = m_dir->filePath(QStringLiteral("out"));
    m_rig->chooseArchive(archive);
    m_rig->confirm(target);
    QVERIFY(!m_rig->window->unpackRoad()->dialog()->isVisible());
    QVERIFY(waitForRecord());

    const QList<QJsonObject> rules = m_rig->fx.engine.calls(QStringLiteral("Varnix_GetRule"));
    QCOMPARE(rules.size(), 1);
    QCOMPARE(Text(rules.first(), "vnxFileUrl"), archive);
    const QList<QJsonObject> unpacks = m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack"));
    QCOMPARE(unpacks.size(), 1);
    QCOMPARE(Text(unpacks.first(), "vnxFileUrl"), archive);
    // The targets are sent as an array of hex-coded strings, so the first element is decoded by
    // itself instead of through Text.
    QCOMPARE(QString::fromUtf8(FakeEngine::hexField(unpacks.first().value("paths").toArray().first())), target);
    QCOMPARE(unpacks.first().value("ids").toArray(), QJsonArray {0});
    // An empty password field means the default archive password.
    QVERIFY(FakeEngine::hexField(unpacks.first().value("passwords")).startsWith(DefaultPassword().toUtf8()));

    // No rule: the service is never asked; the unpack is recorded with the mark.
    QVERIFY(m_rig->bodies(QStringLiteral("server/secretLog/judgmentDecrypt")).isEmpty());
    // Taking the first body is allowed because waitForRecord has already seen at least one.
    const QJsonObject record = m_rig->bodies(QStringLiteral("server/secretLog/add")).first();
    QCOMPARE(record.value("type").toString(), QStringLiteral("1"));
    QCOMPARE(record.value("fileId").toString(), Mark);
    QCOMPARE(m_rig->fx.boxes.count(), 0);
    QCOMPARE(m_rig->window->bottomDate()->getProgressBar(0)->value(), 100);
    // The delete box was not ticked, so the archive has to be there after a successful unpack.
    QVERIFY(QFile::exists(archive));
    // The view shows the archive's folder again.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(),
                              m_dir->path(), 30000);
    QVERIFY(!m_rig->window->treeWidget()->m_archiveMode);
}

void TestUnpackFlow::okRefusesAndWaits()
{
    const QString archive = m_dir->filePath(QStringLiteral("a.vnx"));
    QVERIFY(Touch(archive));
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("taken"))));
    m_rig->chooseArchive(archive);
    DeCompressUI* dialog = m_rig->window->unpackRoad()->dialog();

    // A short password: its box, the delete box unticked, the dialog stays.
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")), QStringLiteral("12345"), true);
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("密码位数不能少于6位,多于12位!")});
    QVERIFY(!dialog->getCheckBox(0)->isChecked());
    QVERIFY(dialog->isVisible());
    // An existing folder is refused; the dialog keeps the input.
    m_rig->confirm(m_dir->filePath(QStringLiteral("taken")), QStringLiteral("123456"), true);
    QCOMPARE(m_rig->fx.boxes.texts().last(), QStringLiteral("解压路径已存在!"));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->getCheckBox(0)->isChecked());

    // Busy: nothing at all, no box, the dialog stays open.
    m_rig->window->progress()->SetMainProgress(99);
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")));
    QVERIFY(dialog->isVisible());
    // Still the two boxes from the refusals above.
    QCOMPARE(m_rig->fx.boxes.count(), 2);
    // Idle again: the same OK starts, and it is the only rule read.
    m_rig->window->progress()->SetMainProgress(100);
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")));
    QVERIFY(!dialog->isVisible());
    QVERIFY(waitForRecord());
    // One rule read in four confirmations proves that neither the refusals nor the busy one got as
    // far as the engine.
    QCOMPARE(m_rig->fx.engine.calls(QStringLiteral("Varnix_GetRule")).size(), 1);
}

// The number of rows is checked at the OK, not when the dialog opens, so the dialog appears and
// the unpack is then refused.
void TestUnpackFlow::severalRowsInAFolderListingReadNoRule()
{
    const QString a = m_dir->filePath(QStringLiteral("a.vnx"));
    const QString b = m_dir->filePath(QStringLiteral("b.vnx"));
    QVERIFY(Touch(a) && Touch(b));
    m_rig->select({m_rig->addRow(a), m_rig->addRow(b)}, m_dir->path());
    // The dialog opens for the current row; its OK finds two rows selected.
    m_rig->clickUnpack();
    QVERIFY(m_rig->window->unpackRoad()->dialog()->isVisible());
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")));
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("请选择一个vnx文件")});
    QCOMPARE(m_rig->fx.boxes.boxes().first().title, QStringLiteral("warning"));
    // Nothing was started: no rule read, and the bar stands at 100.
    QCOMPARE(m_rig->window->bottomDate()->getProgressBar(0)->value(), 100);
    // Without this wait a rule read that started late would be missed, and the empty list below
    // would prove nothing.
    QVERIFY(m_rig->waitIdle());
    QVERIFY(m_rig->fx.engine.calls(QStringLiteral("Varnix_GetRule")).isEmpty());
}

void TestUnpackFlow::permissionAnswers_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("unpacks");
    // Holds the expected box texts joined by line breaks, one box to a line; an empty string goes
    // with the rows that unpack.
    QTest::addColumn<QString>("box");
    const QString refused = QStringLiteral("您暂时没有此文件的解压权限！");
    QTest::newRow("allowed") << 1001 << QByteArray(R"({"code":200,"msg":"ok"})") << true << "";
    // These two rows differ only in the data field: code 200 lets the unpack go on whether the
    // field is missing or holds "0".
    QTest::newRow("allowed with another text")
        << 1001 << QByteArray(R"({"code":200,"msg":"ok","data":"0"})") << true << "";
    QTest::newRow("view only") << 1002 << QByteArray(R"({"code":200,"msg":"ok","data":"1002"})") << false
                               << "您只有查看目录的权限!";
    // A refusal gives two boxes, the message from the service and the flow's own text, so the
    // expectation has two lines.
    QTest::newRow("refused") << 1001 << QByteArray(R"({"code":500,"msg":"不在允许的时间内"})") << false
                             << "不在允许的时间内\n" + refused;
    QTest::newRow("login expired") << 1001 << QByteArray(R"({"code":501,"msg":"expired"})") << false
                                   << "与服务器断开连接，请重新登录!";
}

void TestUnpackFlow::permissionAnswers()
{
    QFETCH(int, rule);
    QFETCH(QByteArray, reply);
    QFETCH(bool, unpacks);
    QFETCH(QString, box);
    m_rig->fx.engine.setScript(QJsonObject {{"mark", Mark}, {"rule", rule}});
    m_rig->logIn(QStringLiteral("token-of-alice"));
    const QString archive = m_dir->filePath(QStringLiteral("ruled.vnx"));
    QVERIFY(Touch(archive));
    // The reply has to be queued before the OK, because confirming is what leads to the question
    // it answers.
    m_rig->fx.service.enqueue(CannedReply::json(reply));
    m_rig->chooseArchive(archive);
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")));

    if (unpacks) {
        QVERIFY(waitForRecord());
        QCOMPARE(m_rig->fx.boxes.count(), 0);
    } else {
        // One box more than there are line breaks: the refused row has one break and waits for two
        // boxes, the others have none and wait for one.
        QVERIFY(waitForBoxes(box.count(QLatin1Char('\n')) + 1));
        // The service's own text (its box) and the flow's, in whatever order they were posted.
        QStringList texts = m_rig->fx.boxes.texts();
        QStringList expected = box.split(QLatin1Char('\n'));
        texts.sort();
        expected.sort();
        QCOMPARE(texts, expected);
    }
    // Checked after the wait in both branches, so a refused unpack that still reached the engine
    // would show up here.
    QCOMPARE(m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack")).size(), unpacks ? 1 : 0);

    // The question: the archive's mark, this device's address in dash form, its identifier, the login token.
    const QList<RecordedRequest> requests = m_rig->fx.service.requests();
    // Searched by the end of its path, since the service may have recorded other requests and the
    // question need not be the first.
    const auto question = std::find_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
        return r.path.endsWith("server/secretLog/judgmentDecrypt");
    });
    // Must come before the body is read, because the end iterator may not be dereferenced.
    QVERIFY(question != requests.end());
    const QJsonObject body = QJsonDocument::fromJson(question->body).object();
    QCOMPARE(body.value("fileId").toString(), Mark);
    QCOMPARE(body.value("mac").toString(), QStringLiteral("00-1A-2B-3C-4D-5E"));
    QCOMPARE(body.value("vnxHash").toString(), m_rig->window->session()->deviceId());
    QCOMPARE(question->header("Authorization"), QByteArray("Bearer token-of-alice"));

    // Only the expired row expects a text with this beginning, so the text serves as the flag and
    // the table needs no further column.
    const bool expired = box.startsWith(QStringLiteral("与服务器"));
    // An expired login empties the stored token and the login flag; the token in memory stays.
    QCOMPARE(m_rig->storedToken().isEmpty(), expired);
    QCOMPARE(m_rig->window->session()->isLoggedIn(), !expired);
    QCOMPARE(m_rig->window->session()->token(), QStringLiteral("token-of-alice"));
    // The button in the title bar goes back to offering the login, which may happen a little after
    // the box, hence the wait.
    if (expired)
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->window->titleBar()->getPushButton(0)->text(), QStringLiteral("登录"), 30000);
}

void TestUnpackFlow::offline_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("unpacks");
    QTest::newRow("no rule") << 0 << true;
    QTest::newRow("restricted") << 1001 << false;
    QTest::newRow("view only") << 1002 << false;
}

// Offline, rule 0 unpacks as usual, while 1001 and 1002 end in the same box. In no row is the
// service asked, since the permission could not be answered.
void TestUnpackFlow::offline()
{
    QFETCH(int, rule);
    QFETCH(bool, unpacks);
    m_rig->fx.engine.setScript(QJsonObject {{"mark", Mark}, {"rule", rule}});
    m_rig->window->session()->setNetworkOnline(false);
    const QString archive = m_dir->filePath(QStringLiteral("a.vnx"));
    QVERIFY(Touch(archive));
    m_rig->chooseArchive(archive);
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")));
    if (unpacks) {
        // Waits for the engine call instead of the record that the online tests wait for, so the
        // row does not depend on a record being sent while offline.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack")).size(), 1, 30000);
        QVERIFY(m_rig->waitIdle());
    } else {
        QVERIFY(waitForBoxes(1));
        QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("当前文件解压需要登录账号经服务器验证！")});
        QVERIFY(m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack")).isEmpty());
    }
    QVERIFY(m_rig->bodies(QStringLiteral("server/secretLog/judgmentDecrypt")).isEmpty());
}

void TestUnpackFlow::catalogUnpackExtractsTheChosenEntries()
{
    const QString archive = m_dir->filePath(QStringLiteral("docs.vnx"));
    QVERIFY(Touch(archive));
    m_rig->window->openArchive()->setArchivePath(archive);
    QTreeWidgetItem* a = m_rig->addEntry(QStringLiteral("a.txt"), 5);
    // Listed but not selected: its id 6 must not turn up among the ids sent to the engine.
    m_rig->addEntry(QStringLiteral("skip.txt"), 6);
    QTreeWidgetItem* c = m_rig->addEntry(QStringLiteral("c"), 9);
    m_rig->select({a, c}, archive);
    m_rig->clickUnpack();
    // The delete box is ticked on purpose, so that the archive's survival at the end is due to the
    // partial unpack and not to an empty box.
    m_rig->confirm(m_dir->filePath(QStringLiteral("out")), QString(), true);
    // Several rows of a catalog get the box, and the open archive's entries are unpacked all the same.
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("请选择一个vnx文件")});
    QVERIFY(waitForRecord());
    const QList<QJsonObject> unpacks = m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack"));
    QCOMPARE(unpacks.size(), 1);
    QCOMPARE(Text(unpacks.first(), "vnxFileUrl"), archive);
    QCOMPARE(unpacks.first().value("ids").toArray(), (QJsonArray {5, 9}));
    // A part of an archive never deletes it, ticked or not.
    QVERIFY(QFile::exists(archive));
}

void TestUnpackFlow::catalogUnpackWithNothingChosen()
{
    const QString archive = m_dir->filePath(QStringLiteral("docs.vnx"));
    QVERIFY(Touch(archive));
    m_rig->window->openArchive()->setArchivePath(archive);
    m_rig->addEntry(QStringLiteral("a.txt"), 5);
    // No ids at all is a different case from id 0: it means that nothing was chosen, and must not
    // be taken as the whole archive.
    m_rig->window->unpackRoad()->setEntryIds({});
    m_rig->window->unpackRoad()
        ->dialog()
        ->getcombobox(DeCompressCombo)
        ->setCurrentText(m_dir->filePath(QStringLiteral("o")));
    // Called directly, past the dialog's OK and its checks, which is why the target text is put
    // into the box by hand first.
    m_rig->window->unpackRoad()->StartGetRule();
    QVERIFY(waitForBoxes(1));
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("请选择解压文件！")});
    QVERIFY(m_rig->fx.engine.calls(QStringLiteral("Varnix_Unpack")).isEmpty());
    // The bar has to be back at 100 after the refusal, since a lower main progress would make the
    // next OK do nothing.
    QCOMPARE(m_rig->window->bottomDate()->getProgressBar(0)->value(), 100);
}

// One row for each way into an unpack, and a single one that may delete: the whole archive, from
// the dialog, with the box ticked and the engine succeeding.
void TestUnpackFlow::onlyAWholeDialogUnpackDeletes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("whole archive, box ticked") << "ticked" << true;
    QTest::newRow("whole archive, box unticked") << "unticked" << false;
    QTest::newRow("entries of the catalog") << "entries" << false;
    QTest::newRow("preview") << "preview" << false;
    QTest::newRow("drag-out") << "dragout" << false;
    QTest::newRow("the engine failed") << "failed" << false;
}

void TestUnpackFlow::onlyAWholeDialogUnpackDeletes()
{
    QFETCH(QString, how);
    QFETCH(bool, deleted);
    // The scripted engine gives every file the same mark: whatever a deletion checks, it deletes.
    const QString archive = m_dir->filePath(QStringLiteral("a.vnx"));
    // A second volume beside the archive: a permitted deletion takes both files, and in the other
    // rows both must stay.
    const QString volume = m_dir->filePath(QStringLiteral("a.002.vnx"));
    QVERIFY(Touch(archive) && Touch(volume));
    // The engine reports error 3 for the unpack call alone, so the run gets as far as the
    // extraction before it fails.
    if (how == QLatin1String("failed"))
        m_rig->fx.engine.setScript(QJsonObject {{"mark", Mark}, {"errors", QJsonObject {{"Varnix_Unpack", 3}}}});
    // Both spies are set up before anything starts, because a spy does not see signals emitted
    // before it was made.
    QSignalSpy deletions(m_rig->window->unpackRoad(), &UnpackRoad::DecompressDeleteVnxFile);
    QSignalSpy opened(m_rig->window, &Widget::openDoubleClickFileInVnx);
    DeCompressUI* dialog = m_rig->window->unpackRoad()->dialog();
    dialog->getcombobox(DeCompressCombo)->setCurrentText(m_dir->filePath(QStringLiteral("out")));
    // Ticked in all rows but one, so entries, preview, drag-out and the failure are tested with
    // the box asking for a deletion.
    dialog->getCheckBox(0)->setChecked(how != QLatin1String("unticked"));

    if (how == QLatin1String("entries") || how == QLatin1String("preview") || how == QLatin1String("dragout")) {
        m_rig->window->openArchive()->setArchivePath(archive);
        QTreeWidgetItem* entry = m_rig->addEntry(QStringLiteral("a.txt"), 5);
        m_rig->select({entry}, archive);
        if (how == QLatin1String("entries")) {
            // The ids are set by hand because StartGetRule is called without the unpack button,
            // which would otherwise take them from the selection.
            m_rig->window->unpackRoad()->setEntryIds({5});
            m_rig->window->unpackRoad()->StartGetRule();
        } else {
            EntryExtraction extraction;
            // Preview and drag-out go through the same call and differ in this origin alone; the
            // dialog's OK is not involved.
            extraction.origin = how == QLatin1String("preview") ? UnpackOrigin::Preview : UnpackOrigin::DragOut;
            extraction.ids = {5};
            extraction.target = m_dir->filePath(QStringLiteral("out"));
            m_rig->window->unpackRoad()->ExtractEntries(extraction, nullptr, {});
        }
    } else {
        m_rig->chooseArchive(archive);
        // Set again after the choice, so the row does not depend on what choosing an archive does
        // to the box. The target is now the one proposed for a.vnx, not the "out" entered above.
        dialog->getCheckBox(0)->setChecked(how != QLatin1String("unticked"));
        dialog->getPushButton(1)->click();
    }

    if (how == QLatin1String("failed")) {
        QVERIFY(waitForBoxes(1));
        // A failed unpack ends in a box and leaves no record with the service.
        QVERIFY(m_rig->bodies(QStringLiteral("server/secretLog/add")).isEmpty());
    } else {
        QVERIFY(waitForRecord());
    }
    // The deletion is asked for before the record is sent: by now it would have been.
    QCOMPARE(deletions.count(), deleted ? 1 : 0);
    // Preview and drag-out each announce the extracted entry once for opening; the dialog's
    // unpacks must not, or files would open by themselves.
    QCOMPARE(opened.count(), how == QLatin1String("preview") || how == QLatin1String("dragout") ? 1 : 0);
    if (deleted) {
        // The signal only asks for the deletion, so the files may vanish later and are waited for
        // together.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(archive) && !QFile::exists(volume), 30000);
    } else {
        QVERIFY(QFile::exists(archive));
        QVERIFY(QFile::exists(volume));
    }
}

// Creates the application object the widgets need and runs the slots. The moc output is included
// below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestUnpackFlow)
#include "tst_unpack_flow.moc"
