// The pack road through the main window with the fake engine and the canned service: what the dialogs hand to the
// engine, the checks of OK, the busy rule, the record taken at the start, command-line runs and their end.
#include "PackRig.h"
#include "PostedEvents.h"

#include "core/engine/ArchiveOperation.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "dialogs/SourceDeletion.h"
#include "dialogs/UnpackTargets.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/PackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/TitleBar.h"
#include "widgets/VersionTitle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <atomic>

using namespace varnix;
using namespace varnix::test;

// Drives a main window from the packing dialog through to the engine call, the service record, the
// deletion of sources and the end of a command-line run. The tests set up rows, dialog fields and
// engine scripts through the rig, press OK, and then read back what the fake engine and the canned
// service were given. The engine and the requests finish outside the test's own calls, so results
// are waited for, and absences are checked after posted events have run. Where a test needs a
// moment in the middle of a pack, it holds the engine or the deletion at a gate and opens it
// later.
class TestPackFlow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void packTakesTheDialogsValues();
    // Qt Test fills the table from the slot ending in _data, then runs the slot of the same name
    // once per row, with init and cleanup around each row. Rows therefore never share a window or
    // a list of boxes.
    void okRefusals_data();
    void okRefusals();
    void archiveNames_data();
    void archiveNames();
    void chooserRoute();
    void recordKeepsThePermissionsOfTheStart();
    void failedPackRecordsAndDeletesNothing();
    void sourceDeletionBesideTheWindow_data();
    void sourceDeletionBesideTheWindow();
    void busyRule();
    void commandLineRunEnds_data();
    void commandLineRunEnds();
    void cancelEndsOnlyACommandLineRun_data();
    void cancelEndsOnlyACommandLineRun();
    void loggedOutLookUps();
    void packRoadWiring();
    void existingAncestorDir_data();
    void existingAncestorDir();

private:
    std::unique_ptr<PackRig> m_rig;
    // Borrowed from m_rig, which owns the window. It is valid from init until the reset in
    // cleanup.
    Widget* w = nullptr;
};

// A failed check here makes Qt Test skip the test function, so the tests can use w without looking
// at ready again.
void TestPackFlow::init()
{
    m_rig = std::make_unique<PackRig>();
    QVERIFY(m_rig->ready);
    w = m_rig->window;
}

// The wait comes before the reset so that the window is not destroyed while a pack is still
// working with it.
void TestPackFlow::cleanup()
{
    QVERIFY(m_rig->waitIdle());
    m_rig.reset();
}

// Packs twice in one window: first with a volume size, a user and a password set, then with
// nothing set. The second half also shows that choices from the first pack do not leak into the
// next one.
void TestPackFlow::packTakesTheDialogsValues()
{
    TempFolders& folders = m_rig->fx.folders;
    // The two dots matter: only the last suffix is replaced, so report.final.docx is proposed as
    // report.final.vnx and not as report.vnx.
    const QString file = folders.writeFile("src/report.final.docx", "r");
    const QString folder = QFileInfo(folders.writeFile("src/photos/a.jpg", "a")).path();
    QTreeWidgetItem* fileRow = m_rig->addRow(file);
    QTreeWidgetItem* folderRow = m_rig->addRow(folder);
    // The ".." row is current and selected: it is neither named after nor packed.
    m_rig->select({m_rig->parentRow(), fileRow, folderRow}, folders.path("src"));
    m_rig->openDialog();
    QVERIFY(w->packRoad()->dialog()->isVisible());
    QCOMPARE(m_rig->proposedName(), folders.path("src/report.final.vnx"));
    w->packRoad()->dialog()->getcombobox(1)->setCurrentText("1G");
    m_rig->addUserRow("Alice(A-1)", 45);
    m_rig->addDeviceRows({"  ", ""});
    m_rig->confirm("abcdef", "abcdef");
    QVERIFY(!w->packRoad()->dialog()->isVisible());
    QVERIFY(m_rig->waitIdle());

    const QList<QJsonObject> calls = m_rig->fx.engine.calls("Varnix_Create");
    QCOMPARE(calls.size(), 1);
    const QJsonArray paths = calls[0]["paths"].toArray();
    QCOMPARE(paths.size(), 2);
    QCOMPARE(FakeEngine::hexField(paths[0]), file.toUtf8());
    QCOMPARE(FakeEngine::hexField(paths[1]), folder.toUtf8());
    QCOMPARE(FakeEngine::hexField(calls[0]["vnxFileUrl"]), folders.path("src/report.final.vnx").toUtf8());
    // The password reaches the engine with its closing zero byte, so the six characters arrive as
    // seven bytes.
    QCOMPARE(FakeEngine::hexField(calls[0]["passwords"]), QByteArray("abcdef") + '\0');
    // 1G is counted in powers of two: 1024 * 1024 * 1024 = 1073741824 bytes.
    QCOMPARE(calls[0]["packSize"].toDouble(), 1073741824.0);
    // Users restrict; blank device rows do not count.
    QCOMPARE(calls[0]["rule"].toInt(), 1001);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    QCOMPARE(w->packRoad()->lastSources(), (QVector<QString> {file, folder}));

    // The record travels to the service as a request of its own, so it is polled for instead of
    // being expected the moment the pack is idle.
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->records().size(), 1, 30000);
    const QJsonObject record = m_rig->records().first();
    QCOMPARE(record["permission"].toString(), QString("1001"));
    QCOMPARE(record["userIds"].toArray(), QJsonArray {45});
    // With only blank device rows the key is left out altogether, not sent as an empty list.
    QVERIFY(!record.contains("macs"));
    QCOMPARE(record["cpuid"].toString(), QString("user"));
    QVERIFY(!record.contains("userId"));
    QCOMPARE(record["uniqueSign"].toString(), w->session()->deviceId());
    QCOMPARE(record["type"].toString(), QString("0"));
    QCOMPARE(m_rig->fx.boxes.count(), 0);

    // The tree lists the archive's folder now: the rows made above are gone.
    QTRY_VERIFY_WITH_TIMEOUT(!w->folderListing()->isBusy(), 30000);
    // An empty password packs under the default one; nothing restricts: rule 0.
    m_rig->fx.engine.clearCalls();
    // The row has to be made anew, because the listing that followed the first pack replaced the
    // old items and their pointers must not be used again.
    m_rig->select({m_rig->addRow(file)}, folders.path("src"));
    m_rig->openDialog();
    QCOMPARE(m_rig->proposedName(), folders.path("src/report.final.vnx"));
    m_rig->confirm();
    QVERIFY(m_rig->waitIdle());
    const QList<QJsonObject> second = m_rig->fx.engine.calls("Varnix_Create");
    QCOMPARE(second.size(), 1);
    QCOMPARE(FakeEngine::hexField(second[0]["passwords"]), QByteArray("tarquoBelmizu") + '\0');
    // Rule 0 also shows that the user added for the first pack is gone; were the row still there,
    // the rule would be 1001 again.
    QCOMPARE(second[0]["rule"].toInt(), 0);
    // The 1G of the first pack does not carry over: 750 * 1024 * 1024 = 786432000 bytes is the
    // size when nothing is chosen.
    QCOMPARE(second[0]["packSize"].toDouble(), 786432000.0);
}

// Each row spoils one condition and leaves the others good, so the expected box can come from one
// check only. Of these refusals, being busy is the one that shows no box and lets the dialog
// close.
void TestPackFlow::okRefusals_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("parentRowOnly");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("dialogShown");
    // The two entries have the same length and differ only in the case of the last letter, so the
    // comparison has to be case-sensitive.
    QTest::newRow("mismatch") << "abcdef"
                              << "abcdeF" << false << false << false << QStringList {"两次输入的密码不一致！"} << true;
    // Five and thirteen characters lie just outside the allowed 6 to 12. The repeat matches in
    // both rows, which leaves the length as the sole ground for refusal.
    QTest::newRow("five characters") << "abcde"
                                     << "abcde" << false << false << false
                                     << QStringList {"若有密码设置 位数不能少于6位,多于12位!"} << true;
    QTest::newRow("thirteen characters") << "abcdefghijklm"
                                         << "abcdefghijklm" << false << false << false
                                         << QStringList {"若有密码设置 位数不能少于6位,多于12位!"} << true;
    QTest::newRow("target made meanwhile")
        << ""
        << "" << true << false << false << QStringList {"压缩文件路径已存在！"} << true;
    QTest::newRow("busy") << ""
                          << "" << false << true << false << QStringList {} << false;
    QTest::newRow(".. alone at OK") << ""
                                    << "" << false << false << true << QStringList {"请选择有效的文件!"} << true;
}

void TestPackFlow::okRefusals()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(bool, targetExists);
    QFETCH(bool, busy);
    QFETCH(bool, parentRowOnly);
    QFETCH(QStringList, boxes);
    QFETCH(bool, dialogShown);
    TempFolders& folders = m_rig->fx.folders;
    const QString file = folders.writeFile("src/a.txt", "a");
    QTreeWidgetItem* row = m_rig->addRow(file);
    m_rig->select({row}, folders.path("src"));
    m_rig->openDialog();
    // The file appears after the dialog has opened with its proposed name, so it is the check made
    // at OK that has to notice it.
    if (targetExists)
        folders.writeFile("src/a.vnx", "taken");
    // A main bar below 100 counts as busy by itself, so no pack has to be started for this row.
    if (busy)
        w->progress()->SetMainProgress(37);
    // The selection changes after the dialog was opened on a valid row. The refusal shows that OK
    // reads the selection at the moment it is pressed and does not keep the one from the opening.
    if (parentRowOnly)
        m_rig->select({m_rig->parentRow()}, folders.path("src"));
    m_rig->confirm(password, repeat);
    // The whole list is compared, so a second box after the expected one would fail the row too.
    QCOMPARE(m_rig->fx.boxes.texts(), boxes);
    QCOMPARE(w->packRoad()->dialog()->isVisible(), dialogShown);
    QCOMPARE(m_rig->fx.engine.calls("Varnix_Create").size(), 0);
    QVERIFY(!ArchiveOperationRunning());
    if (targetExists)
        QCOMPARE(m_rig->fx.boxes.boxes().first().title, QString("Warning"));
    // The dialog keeps what was typed, so one field can be mended.
    QCOMPARE(w->packRoad()->dialog()->getLineedit(0)->text(), password);
    // The busy row left the bar at 37, which would go on counting as busy; it goes back to 100
    // before cleanup waits for idle.
    w->progress()->SetMainProgress(100);
}

void TestPackFlow::archiveNames_data()
{
    // The name typed over the proposed one ("src/a.vnx"); "@" stands for the fixture's root.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("archive"); // where the archive is written, relative to the root; empty: refused
    QTest::addColumn<QString>("box");
    QTest::newRow("blank") << "   "
                           << ""
                           << "请输入正确的路径！";
    QTest::newRow("blank with a tab") << " \t "
                                      << ""
                                      << "请输入正确的路径！";
    // A relative name is resolved against the folder of the proposed name, here src, and not
    // against the working folder of the process.
    QTest::newRow("relative: beside the proposed name") << "rel.vnx"
                                                        << "src/rel.vnx"
                                                        << "";
    // The path is also tidied: sub/../sub/rel.vnx under src reaches the engine as src/sub/rel.vnx.
    QTest::newRow("relative, into a folder there") << "sub/../sub/rel.vnx"
                                                   << "src/sub/rel.vnx"
                                                   << "";
    // The check for an existing archive has to come after the name is resolved, since taken.vnx
    // exists only inside src.
    QTest::newRow("relative, taken there") << "taken.vnx"
                                           << ""
                                           << "压缩文件路径已存在！";
    // A missing folder is refused and not created. The box names the resolved absolute folder,
    // although a relative name was typed.
    QTest::newRow("relative, into a missing folder") << "missing/rel.vnx"
                                                     << ""
                                                     << "目标文件夹不存在：@src/missing";
    QTest::newRow("absolute, missing folder") << "@gone/deeper/x.vnx"
                                              << ""
                                              << "目标文件夹不存在：@gone/deeper";
    // The parent path exists here but is a file, so a test for mere existence would let the name
    // through.
    QTest::newRow("absolute, a file as folder") << "@src/a.txt/x.vnx"
                                                << ""
                                                << "目标文件夹不存在：@src/a.txt";
    // The file system takes names of up to 255 bytes (a Chinese character is 3 of them).
    const QString longest = QString(81, QChar(0x6587)) + QStringLiteral("abcdefgh.vnx"); // 243 + 12 bytes
    // 81 characters of 3 bytes each make 243, and abcdefgh.vnx adds 12, which gives exactly the
    // 255 bytes still accepted.
    QTest::newRow("name of 255 bytes") << "@src/" + longest << "src/" + longest << "";
    // The single x in front brings the same name to 256 bytes, the first length that is refused.
    QTest::newRow("name of 256 bytes") << "@src/x" + longest << ""
                                       << "压缩文件名过长（256字节），文件名最多255字节（约85个汉字）！";
    // 166 * 3 + 6 = 504 bytes, yet only 172 characters. A limit counted in characters would accept
    // this name, so the row pins the count to bytes.
    QTest::newRow("name of 504 bytes") << "@src/" + QString(166, QChar(0x6587)) + "ab.vnx"
                                       << ""
                                       << "压缩文件名过长（504字节），文件名最多255字节（约85个汉字）！";
    QTest::newRow("relative name of 504 bytes") << QString(166, QChar(0x6587)) + "ab.vnx"
                                                << ""
                                                << "压缩文件名过长（504字节），文件名最多255字节（约85个汉字）！";
    QTest::newRow("absolute") << "@elsewhere/x.vnx"
                              << "elsewhere/x.vnx"
                              << "";
}

// An empty archive column means the name must be refused with the row's box; otherwise it says
// where the engine must be told to write. Names and box texts both go through rooted, because the
// fixture's root is known only at run time.
void TestPackFlow::archiveNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, archive);
    QFETCH(QString, box);
    TempFolders& folders = m_rig->fx.folders;
    const QString root = folders.path(".");
    // The text is taken by value because replace changes the string in place. The root is cleaned
    // first, as path(".") may keep a trailing dot that the program's own messages would not show.
    const auto rooted = [&root](QString text) { return text.replace("@", QDir::cleanPath(root) + "/"); };
    const QString file = folders.writeFile("src/a.txt", "a");
    folders.writeFile("src/taken.vnx", "taken");
    // The folders sub and elsewhere are made because rows rely on them; missing and gone are
    // deliberately not made.
    QDir().mkpath(folders.path("src/sub"));
    QDir().mkpath(folders.path("elsewhere"));
    // Taken before the pack and compared at the end, to catch a relative name that was written
    // where the process happens to run.
    const QStringList workingFolderBefore = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    m_rig->select({m_rig->addRow(file)}, folders.path("src"));
    m_rig->openDialog();
    QCOMPARE(m_rig->proposedName(), folders.path("src/a.vnx"));
    w->packRoad()->dialog()->getcombobox(CompressCombo)->setEditText(rooted(typed));
    m_rig->confirm();
    QVERIFY(m_rig->waitIdle());

    const QList<QJsonObject> calls = m_rig->fx.engine.calls("Varnix_Create");
    if (archive.isEmpty()) {
        // Refused with its box, the dialog shown again, nothing packed and nothing recorded.
        QCOMPARE(m_rig->fx.boxes.texts(), QStringList {rooted(box)});
        QCOMPARE(m_rig->fx.boxes.boxes().first().title, QString("Warning"));
        QVERIFY(w->packRoad()->dialog()->isVisible());
        QCOMPARE(calls.size(), 0);
        QCOMPARE(m_rig->records().size(), 0);
    } else {
        QCOMPARE(m_rig->fx.boxes.count(), 0);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(QString::fromUtf8(FakeEngine::hexField(calls[0]["vnxFileUrl"])), folders.path(archive));
        // After the pack the name field holds the resolved path: rel.vnx typed by the user has
        // become the full path of src/rel.vnx.
        QCOMPARE(m_rig->proposedName(), folders.path(archive));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->records().size(), 1, 30000);
    }
    // Never into the program's working folder.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), workingFolderBefore);
}

// Covers packing without a selection. The order is fixed: opening empties the old list and shows
// the chooser, the chooser's signal supplies the new list, and only then does the dialog appear
// with a proposed name.
void TestPackFlow::chooserRoute()
{
    TempFolders& folders = m_rig->fx.folders;
    const QString file = folders.writeFile("in/notes.txt", "n");
    // A leftover path that must be gone once the dialog is asked for; if it survived, it could be
    // packed along with the chosen file or in its place.
    w->packRoad()->setCompressPaths({"/stale"});
    m_rig->addDeviceRows({"kept-device"});
    m_rig->select({}, folders.path("in"));
    m_rig->openDialog();
    // No selection: the chooser opens and the dialog waits for its list.
    QVERIFY(w->packRoad()->packChooser()->isVisible());
    QVERIFY(!w->packRoad()->dialog()->isVisible());
    QVERIFY(w->packRoad()->compressPaths().isEmpty());
    // Emitting the chooser's signal stands for the user confirming a choice, so the test needs no
    // clicks inside the chooser.
    emit w->packRoad()->packChooser()->sendSelectedPaths({file});
    QVERIFY(w->packRoad()->dialog()->isVisible());
    QCOMPARE(m_rig->proposedName(), folders.path("in/notes.vnx"));
    // The device row added before the opening is gone, so devices entered earlier do not restrict
    // a new pack.
    QCOMPARE(w->packRoad()->dialog()->getListWidget(Maclist)->count(), 0);
    // The browse button's chooser changes only the name.
    emit w->packRoad()->browseChooser()->sendCompressPaths({folders.path("elsewhere")});
    // A browsed folder is named after itself and placed beside itself: elsewhere becomes
    // elsewhere.vnx, not a file inside that folder.
    QCOMPARE(m_rig->proposedName(), folders.path("elsewhere.vnx"));
    QCOMPARE(w->packRoad()->compressPaths(), QVector<QString> {file});
    m_rig->confirm();
    QVERIFY(m_rig->waitIdle());
    const QList<QJsonObject> calls = m_rig->fx.engine.calls("Varnix_Create");
    QCOMPARE(calls.size(), 1);
    QCOMPARE(FakeEngine::hexField(calls[0]["paths"].toArray().first()), file.toUtf8());
    // The chooser's list sits in the same compressPaths that a command-line run fills, but using
    // it must not turn the session into such a run, since that would end the program after the
    // pack.
    QVERIFY(!w->commandLineRun()->active());
    // The list is used up by the pack; were it kept, a later pack could take up these paths again.
    QVERIFY(w->packRoad()->compressPaths().isEmpty());
}

// The record is sent after the pack, when the dialog may already show something else. The test
// holds the engine at its gate, changes users, devices and time window, opens the gate, and
// expects the record to carry the values present at OK.
void TestPackFlow::recordKeepsThePermissionsOfTheStart()
{
    TempFolders& folders = m_rig->fx.folders;
    // The pack is held in the engine until the dialog has been changed under it.
    m_rig->fx.engine.setScript({{"waitForFile", m_rig->fx.engine.gate()}, {"mark", QString(64, 'A')}});
    const QString file = folders.writeFile("src/a.txt", "a");
    QTreeWidgetItem* row = m_rig->addRow(file);
    m_rig->select({row}, folders.path("src"));
    m_rig->openDialog();
    // The extra bracket makes the text awkward to take apart. The record is expected to hold the
    // numbers 45 and 46 given beside the texts.
    m_rig->addUserRow("Alice (north(A-1)", 45);
    m_rig->addUserRow("Bob(B-2)", 46);
    // Three cases in one list: the empty row is dropped, the spaces around the address are trimmed
    // and its colons become dashes, and a plain name passes unchanged.
    m_rig->addDeviceRows({"", " aa:bb:cc:dd:ee:ff ", "device-2"});
    const QDateTime start = QDateTime::currentDateTime().addDays(1);
    const QDateTime end = start.addDays(2);
    m_rig->setTimeWindow(start, end);
    QSignalSpy gone(w->packRoad(), &PackRoad::GotoVnxPath);
    m_rig->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(ArchiveOperationRunning(), 30000);

    // While the pack runs the dialog is opened again, which empties the users and unticks the time window, and
    // the devices change.
    m_rig->openDialog();
    // Confirms that reopening really emptied the users. Without that change the comparison with
    // the record below would prove nothing.
    QCOMPARE(w->packRoad()->dialog()->getListWidget(0)->count(), 0);
    QVERIFY(!w->packRoad()->advancedWindow()->getCheckBox(0)->isChecked());
    w->packRoad()->dialog()->getListWidget(Maclist)->clear();
    m_rig->addDeviceRows({"other"});
    // The pack must still be held here; had it ended earlier, the changes would have come too late
    // to disturb the record.
    QVERIFY(ArchiveOperationRunning());
    m_rig->fx.engine.openGate();
    QVERIFY(m_rig->waitIdle());

    QTRY_COMPARE_WITH_TIMEOUT(m_rig->records().size(), 1, 30000);
    const QJsonObject record = m_rig->records().first();
    QCOMPARE(record["userIds"].toArray(), (QJsonArray {45, 46}));
    QCOMPARE(record["macs"].toArray(), (QJsonArray {"aa-bb-cc-dd-ee-ff", "device-2"}));
    QCOMPARE(record["beginTime"].toString(), start.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(record["endTime"].toString(), end.toString("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(record["permission"].toString(), QString("1001"));
    // The mark of 64 letters set in the engine's script comes back as fileId, which ties the
    // record to the archive the engine made.
    QCOMPARE(record["fileId"].toString(), QString(64, 'A'));
    QCOMPARE(gone.count(), 1);
    QCOMPARE(gone.first().first().toString(), folders.path("src/a.vnx"));
}

void TestPackFlow::failedPackRecordsAndDeletesNothing()
{
    TempFolders& folders = m_rig->fx.folders;
    m_rig->fx.engine.setScript({{"errors", QJsonObject {{"Varnix_Create", 3}}}});
    const QString file = folders.writeFile("src/a.txt", "a");
    QTreeWidgetItem* row = m_rig->addRow(file);
    m_rig->select({row}, folders.path("src"));
    m_rig->openDialog();
    // The delete box is ticked on purpose: the source may be kept only because the pack failed,
    // not because deletion was never asked for.
    w->packRoad()->dialog()->getCheckBox(Compressck1)->setChecked(true);
    QSignalSpy gone(w->packRoad(), &PackRoad::GotoVnxPath);
    m_rig->confirm();
    QVERIFY(m_rig->waitIdle());
    QVERIFY(m_rig->fx.boxes.waitForBoxes(1));
    QVERIFY2(m_rig->fx.boxes.texts().first().contains("错误编号:3"), qPrintable(m_rig->fx.boxes.texts().first()));
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(m_rig->records().size(), 0);
    QCOMPARE(gone.count(), 0);
    // A child of a hidden window reports itself as not visible, so the bar is demanded only when
    // the window itself is shown.
    QVERIFY(w->bottomDate()->getProgressBar(0)->isVisible() || !w->isVisible());
}

void TestPackFlow::sourceDeletionBesideTheWindow_data()
{
    QTest::addColumn<QString>("run");
    QTest::newRow("the window stays") << "window";
    QTest::newRow("the window closed meanwhile") << "closed";
    QTest::newRow("a command-line run") << "command line";
}

// The sources go on a thread of their own while the window goes on; nothing else starts, and neither the end of the
// program nor that of a command-line run comes, before they are gone and their boxes were shown.
void TestPackFlow::sourceDeletionBesideTheWindow()
{
    QFETCH(QString, run);
    // The kernel provides this file and refuses to remove it even for root, so the deletion fails
    // reliably whoever runs the tests.
    const QString unremovable = QStringLiteral("/proc/version");
    if (!QFileInfo(unremovable).isFile())
        QSKIP("no /proc here");
    TempFolders& folders = m_rig->fx.folders;
    const QString file = folders.writeFile("src/a.txt", "a");
    const QString folder = QFileInfo(folders.writeFile("src/dir/b.txt", "b")).path();
    const QString archive = folders.path("src/a.vnx");
    const QVector<QString> sources {file, folder, unremovable};
    // Has the fake engine leave an archive of 16 bytes, which the test later expects to find still
    // in place beside the deleted sources.
    m_rig->fx.engine.setScript({{"archiveBytes", 16}});

    // The deletion is held on its thread until the test lets it go.
    std::atomic<bool> entered {false};
    // Both values are written on the deletion thread and read by the test, hence the atomics. The
    // thread is stored before entered is set, so a test that sees entered also sees the thread.
    std::atomic<QThread*> deletingThread {nullptr};
    QSemaphore gate;
    // Wraps the real deletion instead of replacing it: the call waits at the gate and then removes
    // the files, so the later checks see genuine results on disk.
    w->packRoad()->setSourceDeleter(
        [&](const QVector<QString>& paths, const QString& packed, const QStringList& guarded) {
            deletingThread = QThread::currentThread();
            entered = true;
            // The semaphore starts at zero and blocks until the test releases it. The limit of two
            // minutes lets the thread go on by itself if the test stops early.
            gate.tryAcquire(1, 120000);
            return SourceDeletion::DeleteSources(paths, packed, guarded);
        });
    QSignalSpy deleted(w->packRoad(), &PackRoad::SourcesDeleted);
    // A command-line run takes its sources from compressPaths, so the selection is emptied; the
    // other two runs take theirs from the selected rows.
    if (run == "command line") {
        w->commandLineRun()->setActive(true);
        w->packRoad()->setCompressPaths(sources);
        m_rig->select({}, QString());
        w->packRoad()->SetProposedArchiveName(archive);
        w->packRoad()->dialog()->show();
    } else {
        QList<QTreeWidgetItem*> rows;
        for (const QString& path : sources)
            rows << m_rig->addRow(path);
        m_rig->select(rows, folders.path("src"));
        m_rig->openDialog();
        QCOMPARE(m_rig->proposedName(), archive);
    }
    w->packRoad()->dialog()->getCheckBox(Compressck1)->setChecked(true);
    m_rig->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(entered, 30000);

    QVERIFY(deletingThread != QThread::currentThread());
    QVERIFY(w->packRoad()->SourceDeletionPending());
    // The pack itself is over by now, yet the window still counts as busy because the deletion is
    // pending. This is what turns away the second pack below.
    QVERIFY(!w->progress()->ArchiveIdle());
    QVERIFY(QFileInfo::exists(file));
    if (run == "window") {
        // A second pack meanwhile is refused without a word.
        m_rig->select({m_rig->addRow(folders.writeFile("other/c.txt", "c"))}, folders.path("other"));
        m_rig->openDialog();
        m_rig->confirm();
        QCOMPARE(m_rig->fx.engine.calls("Varnix_Create").size(), 1);
    } else if (run == "closed") {
        w->close();
    }
    // The record's answer has come and everything it set going has run (in a command-line run it asks for the end).
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->records().size(), 1, 30000);
    // Waits until no request thread is left, then lets posted events run, so whatever the answer
    // set going has had its chance to ask for the end before its absence is checked.
    QTRY_COMPARE_WITH_TIMEOUT(RunningRequestThreads(), 0, 30000);
    QVERIFY(RunPostedEvents(5));
    // The exit code stays at -1 until the program is asked to end. Neither the closed window nor
    // the finished command-line run may ask while sources are still being deleted.
    QCOMPARE(m_rig->fx.processes.exitCode, -1);
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(m_rig->fx.boxes.count(), 0);

    gate.release();
    QVERIFY(deleted.wait(30000));
    QCOMPARE(deleted.first().at(0).toString(), archive);
    // The signal's second argument lists what could not be removed. One failure does not stop the
    // rest: the file and the folder are gone all the same.
    QCOMPARE(deleted.first().at(1).toStringList(), QStringList {unremovable});
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("/proc/version删除失败")});
    QCOMPARE(m_rig->fx.boxes.boxes().first().title, QStringLiteral("warning"));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QFileInfo::exists(archive));
    QVERIFY(!w->packRoad()->SourceDeletionPending());
    // Only the window that stays open goes on to show the archive's folder. In the other two runs
    // the end held back until now must arrive, with exit code 0.
    if (run == "window") {
        QVERIFY(w->progress()->ArchiveIdle());
        QTRY_COMPARE_WITH_TIMEOUT(w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(), folders.path("src"),
                                  30000);
        QVERIFY(RunPostedEvents(5));
        QCOMPARE(m_rig->fx.processes.exitCode, -1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->fx.processes.exitCode, 0, 30000);
    }
}

// Two separate things make the window busy: a running operation and a main bar below 100. Each is
// tried by itself.
void TestPackFlow::busyRule()
{
    TempFolders& folders = m_rig->fx.folders;
    // The first pack is held in the engine until the second has been tried.
    m_rig->fx.engine.setScript({{"waitForFile", m_rig->fx.engine.gate()}});
    QTreeWidgetItem* first = m_rig->addRow(folders.writeFile("src/a.txt", "a"));
    QTreeWidgetItem* second = m_rig->addRow(folders.writeFile("src/b.txt", "b"));
    m_rig->select({first}, folders.path("src"));
    m_rig->openDialog();
    m_rig->confirm();
    QTRY_VERIFY_WITH_TIMEOUT(ArchiveOperationRunning(), 30000);
    QVERIFY(!w->progress()->ArchiveIdle());
    // A second pack while the first runs: nothing, no box.
    m_rig->select({second}, folders.path("src"));
    m_rig->openDialog();
    m_rig->confirm();
    QVERIFY(!w->packRoad()->dialog()->isVisible());
    QVERIFY(ArchiveOperationRunning());
    m_rig->fx.engine.openGate();
    QVERIFY(m_rig->waitIdle());
    // Counted after the first pack has finished, which shows that the second one was dropped at OK
    // and not queued for later.
    QCOMPARE(m_rig->fx.engine.calls("Varnix_Create").size(), 1);
    QCOMPARE(m_rig->fx.boxes.count(), 0);
    QVERIFY(w->progress()->ArchiveIdle());
    // The bar below 100 alone is busy too.
    w->progress()->SetMainProgress(99);
    QVERIFY(!w->progress()->ArchiveIdle());
    w->progress()->SetMainProgress(100);
}

// An empty box means none may appear, and an asterisk accepts any text. The last row keeps the
// service willing, so a missing record there can be due only to the engine's error.
void TestPackFlow::commandLineRunEnds_data()
{
    QTest::addColumn<int>("engineError");
    QTest::addColumn<int>("serviceCode"); // 0: the service cannot be reached
    QTest::addColumn<QString>("box");
    QTest::newRow("recorded") << 0 << 200 << "";
    QTest::newRow("record refused") << 0 << 500 << "refused";
    QTest::newRow("login expired") << 0 << 501 << "*";
    QTest::newRow("service unreachable") << 0 << 0 << "服务器连接失败，请联系相关人员解决！";
    QTest::newRow("engine error") << 11 << 200 << "错误编号:11";
}

// Whatever goes wrong, a command-line run has to end the program by itself with exit code 0, since
// no main window is there for the user to close.
void TestPackFlow::commandLineRunEnds()
{
    QFETCH(int, engineError);
    QFETCH(int, serviceCode);
    QFETCH(QString, box);
    TempFolders& folders = m_rig->fx.folders;
    QJsonObject script {{"archiveBytes", 2048}};
    if (engineError)
        script.insert("errors", QJsonObject {{"Varnix_Create", engineError}});
    m_rig->fx.engine.setScript(script);
    const QString file = folders.writeFile("src/a.txt", "a");
    const QString archive = folders.path("src/a.vnx");
    // For code 0 the pipeline is pointed at a local port where no server is expected, so the
    // request cannot connect. Other codes besides 200 are answered with the row's code and text,
    // for example code 500 with "refused".
    if (serviceCode == 0)
        w->pipeline()->setServerBase("http://127.0.0.1:1/varnix/");
    else if (serviceCode != 200)
        m_rig->fx.service.setDefaultReply(
            CannedReply::json(QStringLiteral(R"({"code":%1,"msg":"%2"})").arg(serviceCode).arg(box).toUtf8()));

    // As the command-line pack mode leaves the window: hidden, the list to pack, the proposed name.
    w->commandLineRun()->setActive(true);
    w->packRoad()->setCompressPaths({file});
    m_rig->select({}, QString());
    w->packRoad()->dialog()->getcombobox(CompressCombo)->setEditText(archive);
    w->packRoad()->dialog()->show();
    m_rig->confirm();
    QVERIFY(ArchiveOperationRunning());
    QCOMPARE(w->progress()->progressWindow()->getLabel(1)->text(),
             QString("文件正在压缩...(当前为未登录状态,文件不会被追踪)"));
    QVERIFY(w->progress()->progressWindow()->isVisible());
    // The main bar keeps its 100 during a command-line run; progress goes to the separate progress
    // window, which must reach 100 and be hidden by the end, even after an engine error.
    QCOMPARE(w->bottomDate()->getProgressBar(0)->value(), 100);

    QTRY_COMPARE_WITH_TIMEOUT(m_rig->fx.processes.exitCode, 0, 30000);
    QVERIFY(!ArchiveOperationRunning());
    QCOMPARE(w->progress()->progressWindow()->getProgressBar(0)->value(), 100);
    QVERIFY(!w->progress()->progressWindow()->isVisible());
    // The count is of requests the service received, not of those it accepted: codes 500 and 501
    // still give one record, while an engine error or an unreachable service gives none.
    QCOMPARE(m_rig->records().size(), engineError == 0 && serviceCode != 0 ? 1 : 0);
    if (box.isEmpty())
        QCOMPARE(m_rig->fx.boxes.count(), 0);
    else if (box == "*")
        QVERIFY(m_rig->fx.boxes.count() > 0);
    else
        QVERIFY2(m_rig->fx.boxes.texts().join("|").contains(box), qPrintable(m_rig->fx.boxes.texts().join("|")));
    // The archive stays whatever became of its record.
    if (engineError == 0)
        QVERIFY(QFileInfo::exists(archive));
}

void TestPackFlow::cancelEndsOnlyACommandLineRun_data()
{
    QTest::addColumn<bool>("byClose"); // the title bar's close button, else the cancel button
    QTest::newRow("cancel") << false;
    QTest::newRow("close") << true;
}

// Leaves the dialog twice in the same way, first in an ordinary session and then as a command-line
// run. Only the second time may the program be asked to end.
void TestPackFlow::cancelEndsOnlyACommandLineRun()
{
    QFETCH(bool, byClose);
    const auto leave = [this, byClose]() {
        if (byClose)
            w->packRoad()->dialog()->close();
        else
            w->packRoad()->dialog()->getPushButton(2)->click();
    };
    w->packRoad()->dialog()->show();
    w->packRoad()->dialog()->getLineedit(0)->setText("secret1");
    leave();
    QVERIFY(!w->packRoad()->dialog()->isVisible());
    // Cancel empties the typed password, while closing by the title bar keeps it; the comparison
    // with !byClose covers both.
    QCOMPARE(w->packRoad()->dialog()->getLineedit(0)->text().isEmpty(), !byClose);
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QCOMPARE(m_rig->fx.processes.exitCode, -1);
    w->commandLineRun()->setActive(true);
    w->packRoad()->dialog()->show();
    leave();
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->fx.processes.exitCode, 0, 30000);
}

// The same look-ups are tried logged out and logged in. Logged out they must stop at a box before
// a request is sent, which the unchanged request count confirms.
void TestPackFlow::loggedOutLookUps()
{
    const int before = m_rig->fx.service.requestCount();
    w->packRoad()->dialog()->getPushButton(8)->click();
    QVERIFY(!w->packRoad()->advancedWindow()->isVisible());
    w->packRoad()->dialog()->getPushButton(4)->click();
    QVERIFY(!w->packRoad()->userPicker()->isVisible());
    w->packRoad()->GetUserList("a");
    w->packRoad()->GetLatelyUserList();
    // The four texts differ in their closing mark, or have none, and are compared exactly and in
    // order, so each look-up has to bring its own box.
    QCOMPARE(m_rig->fx.boxes.texts(),
             (QStringList {"请先登录账号！", "请先登录账号!", "请先登录账号", "请先登录账号"}));
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QCOMPARE(m_rig->fx.service.requestCount(), before);

    // Logged in (the login button shows the user): the windows open centred on the main window.
    w->session()->setLoggedIn(true);
    w->titleBar()->getPushButton(0)->setText("Alice");
    w->packRoad()->dialog()->getPushButton(8)->click();
    QVERIFY(w->packRoad()->advancedWindow()->isVisible());
    // Half of the spare width goes to the left. With a main window 1000 wide at x = 100 and an
    // advanced window 400 wide, the result is 100 + 600 / 2 = 400.
    QCOMPARE(w->packRoad()->advancedWindow()->x(),
             w->x() + (w->width() - w->packRoad()->advancedWindow()->width()) / 2);
    w->packRoad()->advancedWindow()->getPushButton(0)->click();
    w->packRoad()->dialog()->getPushButton(4)->click();
    QVERIFY(w->packRoad()->userPicker()->isVisible());
    // Opening the picker asks the service for the recent users by itself, without anything having
    // been typed.
    QVERIFY(m_rig->fx.service.waitForRequests(before + 1));
    QVERIFY(m_rig->fx.service.requests().last().path.endsWith("server/user/getLatelyUserList"));
    w->packRoad()->userPicker()->hide();
}

// The rows of the wiring this road owns that the other tests do not press: each signal reaches its handler.
void TestPackFlow::packRoadWiring()
{
    CompressUI* dialog = w->packRoad()->dialog();
    dialog->show();
    dialog->getPushButton(3)->click();
    QVERIFY(w->packRoad()->browseChooser()->isVisible());
    w->packRoad()->browseChooser()->hide();

    QListWidget* users = dialog->getListWidget(0);
    users->addItems({"a(1)", "b(2)"});
    users->setCurrentRow(0);
    // The tab is first set to 0 so that the switch to tab 1 made by the remove button can be seen.
    dialog->getTabWidget(0)->setCurrentIndex(0);
    dialog->getPushButton(5)->click();
    QCOMPARE(dialog->getTabWidget(0)->currentIndex(), 1);
    QCOMPARE(users->count(), 1);
    QCOMPARE(users->item(0)->text(), QString("b(2)"));

    QListWidget* devices = dialog->getListWidget(Maclist);
    dialog->getPushButton(6)->click();
    QCOMPARE(devices->count(), 1);
    devices->item(0)->setText("d1");
    // The test never selects the new row, so adding a device must leave things so that the remove
    // button takes that row.
    dialog->getPushButton(7)->click();
    QCOMPARE(devices->count(), 0);

    // The picker: a double-clicked recent user is added; a press on its surface and its close button put the
    // suggestions away.
    auto* recent = new QTreeWidgetItem(QStringList {"Carol", "C-3", "r"});
    // The user's number is kept in the item's data, apart from the visible columns. The text added
    // to the dialog is built from the first two columns: Carol and C-3 give Carol(C-3).
    recent->setData(0, Qt::UserRole, 33);
    w->packRoad()->userPicker()->getTreeWidget(0)->addTopLevelItem(recent);
    emit w->packRoad()->userPicker()->getTreeWidget(0)->itemDoubleClicked(recent, 1);
    QCOMPARE(users->item(users->count() - 1)->text(), QString("Carol(C-3)"));
    w->packRoad()->userPicker()->show();
    w->packRoad()->userSuggestions()->show();
    emit w->packRoad()->userPicker()->ClickedTheUi();
    QVERIFY(!w->packRoad()->userSuggestions()->isVisible());
    {
        // Signals are blocked only inside these braces, so filling the field does not set off what
        // typing would. They work again before the close button is pressed, which has to empty the
        // field.
        const QSignalBlocker quiet(w->packRoad()->userPicker()->getLineEdit(0));
        w->packRoad()->userPicker()->getLineEdit(0)->setText("abc");
    }
    w->packRoad()->userPicker()->m_titleBar->getPushButton(1)->click();
    QVERIFY(!w->packRoad()->userPicker()->isVisible());
    QVERIFY(w->packRoad()->userPicker()->getLineEdit(0)->text().isEmpty());

    // Closing the packing dialog closes the advanced window with its own closing warning.
    w->packRoad()->advancedWindow()->show();
    w->packRoad()->userPicker()->show();
    dialog->close();
    QVERIFY(!w->packRoad()->advancedWindow()->isVisible());
    QVERIFY(!w->packRoad()->userPicker()->isVisible());
    // Closing the dialog takes two further windows with it, but exactly one warning may appear.
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {"当前页面设置将不会保存"});

    // GotoVnxPath lists the archive's folder.
    TempFolders& folders = m_rig->fx.folders;
    folders.writeFile("listed/x.vnx", "x");
    // The signal is emitted by hand, so the listing of the archive's folder is tested without
    // running a pack.
    emit w->packRoad()->GotoVnxPath(folders.path("listed/x.vnx"));
    QTRY_COMPARE_WITH_TIMEOUT(w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(), folders.path("listed"),
                              30000);
}

void TestPackFlow::existingAncestorDir_data()
{
    QTest::addColumn<QString>("path"); // relative to the fixture root
    QTest::addColumn<QString>("result");
    QTest::newRow("existing folder") << "a"
                                     << "a";
    // Both y and x are missing, so the search goes up twice and stops at a, the first folder that
    // exists.
    QTest::newRow("two missing levels") << "a/x/y"
                                        << "a";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPackFlow::existingAncestorDir()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    TempFolders& folders = m_rig->fx.folders;
    QVERIFY(QDir().mkpath(folders.path("a")));
    // An empty path is passed on as it is; sending it through folders.path could turn it into a
    // path inside the fixture and test something else.
    const QString full = path.isEmpty() ? QString() : folders.path(path);
    QCOMPARE(UnpackTargets::ExistingAncestorDir(full), result.isEmpty() ? QString() : folders.path(result));
    // A root is returned when given, never when reached by going up.
    QCOMPARE(UnpackTargets::ExistingAncestorDir(QDir::rootPath()), QDir::rootPath());
    QCOMPARE(UnpackTargets::ExistingAncestorDir("/no-such-top-folder/below"), QString());
}

QTEST_MAIN(TestPackFlow)
#include "tst_pack_flow.moc"
