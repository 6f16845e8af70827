// The command line: which mode a word selects, the proposed unpack target and archive name with "(1)" while the name
// is taken, the pack list read and emptied, and what each mode leaves in the main window.
#include "WidgetFixture.h"

#include "app/Startup.h"
#include "app/StartupModes.h"

#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CommandLineRun.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace varnix;
using namespace varnix::test;

// Checks program start from the command line, in two layers. The first half calls the path and
// mode functions directly: a word becomes a mode, a path becomes a proposed name, a taken name is
// changed until it is free, and the list file is read and emptied. The second half builds a main
// window through WidgetFixture, passes arguments to ApplyCommandLine and looks at the outcome, the
// visible windows and the dialogs' proposals. Tests build their own folders or fixture, so files
// made by one do not take names in another. The metatype declaration lets StartMode travel through
// the data columns.
Q_DECLARE_METATYPE(varnix::StartMode)

namespace {

// Creates the listed files and folders (a trailing "/" makes a folder) under `root`.
void makeEntries(const QString& root, const QStringList& entries)
{
    // Entries are made in list order and parent folders come along by themselves, so a list may
    // name a deep file without naming its folders.
    for (const QString& entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        // The slash decides the kind: "x/pack/" becomes a folder, "x/pack(1)" an empty file. Both
        // kinds have to occupy a name in the tests below.
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        // Opening a QFile for writing creates the file but not its missing parent folders, so
        // these must exist first.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first. A slot ending in
// _data is not a test itself: it fills the table for the test of the same name, which then runs
// once per row.
class TestStartupModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void modeWords_data();
    void modeWords();
    void backslashStaysOnThisPlatform();
    void unpackTarget_data();
    void unpackTarget();
    void packName_data();
    void packName();
    void linkTakesTheName();
    void pathList_data();
    void pathList();
    void unreadablePathList_data();
    void unreadablePathList();

    void windowModeShowsTheMainWindow();
    void windowModeListsTheStartFolder_data();
    void windowModeListsTheStartFolder();
    void decompressModeKeepsTheWindowHidden();
    void listModeTakesTheList();
    void listModeProposalAvoidsTakenNames();
    void listModeWithEmptyList();
    void listModeUnreadableEndsWithMinusOne();
    void commandLineRunEndsWithItsLastWindow_data();
    void commandLineRunEndsWithItsLastWindow();

private:
    // Used to learn what a temporary path looks like on this machine; the tests create further
    // temporary folders of their own.
    QTemporaryDir m_dir;
    QString m_root;
};

void TestStartupModes::initTestCase()
{
    // A skip inside initTestCase skips the whole test class, not just this function. With a root
    // such as /tmp/q.1, the row "no dot at all" would be cut at the root's dot and give /tmp/q,
    // and the row "file without any dot" would no longer be free of dots.
    m_root = QDir::cleanPath(m_dir.path());
    // The proposals look for "." in the whole path: the test's own folder must hold none.
    if (m_root.contains(QLatin1Char('.')))
        QSKIP("the temporary folder's path holds a dot");
}

void TestStartupModes::modeWords_data()
{
    QTest::addColumn<QStringList>("arguments");
    // QFETCH looks columns up by name and type, so both must match the fetches in modeWords.
    QTest::addColumn<StartMode>("mode");
    // An empty argument list is the one row that selects the plain window.
    QTest::newRow("no arguments") << QStringList() << StartMode::Window;
    QTest::newRow("decompress") << QStringList({"/a.vnx", "decompress"}) << StartMode::Decompress;
    QTest::newRow("doubleclick") << QStringList({"/a.vnx", "doubleclick"}) << StartMode::DoubleClick;
    // The comparison is case-sensitive and exact: a capital letter here, or a trailing blank
    // further down, makes the word an unknown one, and unknown words fall to the pack list.
    QTest::newRow("Decompress capitalised") << QStringList({"/a.vnx", "Decompress"}) << StartMode::PackList;
    QTest::newRow("DOUBLECLICK") << QStringList({"/a.vnx", "DOUBLECLICK"}) << StartMode::PackList;
    // One argument without a word already selects the pack list, so a lone path never leads to
    // Window.
    QTest::newRow("path only") << QStringList({"/a"}) << StartMode::PackList;
    QTest::newRow("empty word") << QStringList({"/a", ""}) << StartMode::PackList;
    QTest::newRow("any other word") << QStringList({"/a", "compress"}) << StartMode::PackList;
    QTest::newRow("word with a blank") << QStringList({"/a", "decompress "}) << StartMode::PackList;
    // The second argument decides; a third one neither changes the mode nor turns it into an
    // error.
    QTest::newRow("extra arguments") << QStringList({"/a.vnx", "decompress", "x"}) << StartMode::Decompress;
}

void TestStartupModes::modeWords()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartMode, mode);
    QCOMPARE(ModeOf(arguments), mode);
}

void TestStartupModes::backslashStaysOnThisPlatform()
{
    // On Unix a backslash is an ordinary character in a file name. Turning it into a slash would
    // point to a file b.vnx in a folder "a\", so the path must come back unchanged.
    QCOMPARE(NormaliseStartupPath(QStringLiteral("/home/u/a\\b.vnx")), QStringLiteral("/home/u/a\\b.vnx"));
}

void TestStartupModes::unpackTarget_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("target");
    QTest::newRow("suffix cut") << QStringList() << "x/pack.vnx"
                                << "x/pack";
    // The cut is made at the last dot of the whole path, not of the file name: "data/a.b/archive"
    // loses ".b/archive" and becomes "data/a". The row pins this result down.
    QTest::newRow("dot in a folder, none in the name") << QStringList() << "data/a.b/archive"
                                                       << "data/a";
    QTest::newRow("no dot at all") << QStringList() << "x/archive"
                                   << "x/archive";
    // "(1)" is appended again instead of being counted up: "pack" is taken by a folder, "pack(1)"
    // by a file, so the result is "pack(1)(1)" and not "pack(2)".
    QTest::newRow("taken twice") << QStringList({"x/pack/", "x/pack(1)"}) << "x/pack.vnx"
                                 << "x/pack(1)(1)";
    QTest::newRow("taken by a file") << QStringList({"y/pack"}) << "y/pack.vnx"
                                     << "y/pack(1)";
    // Only the last suffix goes, so the volume number stays in the folder's name.
    QTest::newRow("multi-volume name") << QStringList() << "z/pack.002.vnx"
                                       << "z/pack.002";
}

void TestStartupModes::unpackTarget()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, archive);
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    makeEntries(root, existing);
    // Same two steps for each row: derive the target from the archive's path, then append "(1)"
    // until nothing holds the name.
    QCOMPARE(AppendUntilFree(UnpackTargetProposal(root + QLatin1Char('/') + archive)),
             root + QLatin1Char('/') + target);
}

void TestStartupModes::packName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("proposal"); // "-" for no proposal
    // Only the last suffix of an existing file is replaced: "report.tar.gz" gives
    // "report.tar.vnx". That is taken, and the "(1)" goes before the last dot, giving
    // "report.tar(1).vnx".
    QTest::newRow("existing file, double suffix, name taken")
        << QStringList({"t/report.tar.gz", "t/report.tar.vnx"}) << "t/report.tar.gz"
        << "t/report.tar(1).vnx";
    // "a.vnx" is held by a file and "a(1).vnx" by a folder; either kind blocks the name, so a
    // second "(1)" is inserted.
    QTest::newRow("existing file, taken twice") << QStringList({"t/a.txt", "t/a.vnx", "t/a(1).vnx/"}) << "t/a.txt"
                                                << "t/a(1)(1).vnx";
    QTest::newRow("folder") << QStringList({"docs/"}) << "docs"
                            << "docs.vnx";
    // A folder's name has no suffix to cut: "v1.2" keeps its ".2" and gets ".vnx" added, where a
    // file of that name would lose it.
    QTest::newRow("folder with a dot") << QStringList({"v1.2/"}) << "v1.2"
                                       << "v1.2.vnx";
    // The suffix is cut for existing files only; a missing path keeps its full name and gets
    // ".vnx" behind it.
    QTest::newRow("path that does not exist") << QStringList() << "gone/file.txt"
                                              << "gone/file.txt.vnx";
    // The dot in the folder is enough for a proposal to be made, but the file's own name stays
    // whole. Compare the next row, where no dot occurs anywhere in the path.
    QTest::newRow("file without suffix in a dotted folder") << QStringList({"a.b/plain"}) << "a.b/plain"
                                                            << "a.b/plain.vnx";
    QTest::newRow("file without any dot") << QStringList({"plain"}) << "plain"
                                          << "-";
    // The suffix after the final dot is empty, so nothing is cut and the added ".vnx" leaves two
    // dots in a row.
    QTest::newRow("file ending in a dot") << QStringList({"odd."}) << "odd."
                                          << "odd..vnx";
}

void TestStartupModes::packName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, first);
    QFETCH(QString, proposal);
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    makeEntries(root, existing);
    const QString made = PackNameProposal(root + QLatin1Char('/') + first);
    // No proposal is a null string, which is stricter than an empty one, and the search for a free
    // name is not run on it.
    if (proposal == QLatin1String("-")) {
        QVERIFY(made.isNull());
        return;
    }
    QCOMPARE(InsertBeforeLastDotUntilFree(made), root + QLatin1Char('/') + proposal);
}

void TestStartupModes::linkTakesTheName()
{
    // A link whose target is gone still holds the name: the proposal moves on.
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    // QFileInfo::exists() follows links and answers false for this one, so a check by existence
    // alone would wrongly call "a.vnx" free.
    QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/a.vnx")));
    QCOMPARE(InsertBeforeLastDotUntilFree(root + QStringLiteral("/a.vnx")), root + QStringLiteral("/a(1).vnx"));
}

void TestStartupModes::pathList_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("unix line ends") << QByteArray("/a/b\n/c d/e.txt\n") << QStringList({"/a/b", "/c d/e.txt"});
    QTest::newRow("windows line ends") << QByteArray("/a\r\n/b\r\n") << QStringList({"/a", "/b"});
    QTest::newRow("no final line end") << QByteArray("/a\n/b") << QStringList({"/a", "/b"});
    // An empty line stays in the list as an empty path; it is neither dropped nor taken as the
    // end.
    QTest::newRow("empty line in between") << QByteArray("/a\n\n/b\n") << QStringList({"/a", "", "/b"});
    QTest::newRow("chinese names") << QByteArray("/家/文件.txt\n") << QStringList({"/家/文件.txt"});
    // No content gives no paths at all, not a single empty one, and still counts as readable.
    QTest::newRow("empty file") << QByteArray() << QStringList();
}

void TestStartupModes::pathList()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paths);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CompressPath.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
    // Closing flushes the buffered bytes to disk, so that TakePathList, which opens the file by
    // name, sees them.
    out.close();
    const PathList list = TakePathList(file);
    QVERIFY(list.readable);
    QCOMPARE(list.paths, paths);
    // The list is taken: the file stays, empty.
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(QFileInfo(file).size(), 0);
}

void TestStartupModes::unreadablePathList_data()
{
    QTest::addColumn<bool>("asFolder");
    // A folder of that name cannot be read as a list, whoever runs the program (root included).
    QTest::newRow("a folder named like the list") << true;
    QTest::newRow("no file") << false;
}

void TestStartupModes::unreadablePathList()
{
    QFETCH(bool, asFolder);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CompressPath.txt"));
    // The folder gets a child so that the last check can tell an untouched folder from one that
    // was removed and made anew.
    if (asFolder)
        QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
    const PathList list = TakePathList(file);
    // Failure is reported by the flag together with an error text. An empty list of paths alone
    // would not do, since an empty but readable file gives the same.
    QVERIFY(!list.readable);
    QVERIFY(!list.error.isEmpty());
    QVERIFY(list.paths.isEmpty());
    QCOMPARE(QFileInfo(file).isDir(), asFolder);
    QCOMPARE(QFileInfo::exists(file + QStringLiteral("/inside")), asFolder);
}

void TestStartupModes::windowModeShowsTheMainWindow()
{
    WidgetFixture fx;
    Widget* window = fx.build();
    const StartupOutcome outcome = ApplyCommandLine(*window, {});
    QVERIFY(outcome.runLoop);
    QVERIFY(window->isVisible());
    QVERIFY(!window->commandLineRun()->active());
}

void TestStartupModes::windowModeListsTheStartFolder_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::newRow("a desktop folder") << true;
    // Common on Linux: the first window lists the home folder then.
    QTest::newRow("no desktop folder") << false;
}

void TestStartupModes::windowModeListsTheStartFolder()
{
    QFETCH(bool, desktop);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    // HOME is redirected before the fixture is built, so the start folder comes from the test's
    // own folder and not from the account running it.
    qputenv("HOME", QFile::encodeName(home.path()));
    // Declared after `home` and before the fixture, the guard runs after the window is gone and
    // before the temporary folder is deleted, also when a failed check returns early.
    const auto restoreHome = qScopeGuard([&savedHome]() { qputenv("HOME", savedHome); });
    makeEntries(home.path(), {QStringLiteral("in-the-home.txt"), QStringLiteral("Documents/")});
    if (desktop)
        makeEntries(home.path(), {QStringLiteral("Desktop/on-the-desktop.txt")});
    const QString expected = QDir::cleanPath(home.path()) + (desktop ? QStringLiteral("/Desktop") : QString());
    QCOMPARE(QDir::cleanPath(StartFolder()), expected);

    WidgetFixture fx;
    Widget* window = fx.build();
    QVERIFY(ApplyCommandLine(*window, {}).runLoop);
    QCOMPARE(QDir::cleanPath(window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text()), expected);
    QVERIFY(!window->treeWidget()->m_archiveMode);
    const QString row = desktop ? QStringLiteral("on-the-desktop.txt") : QStringLiteral("in-the-home.txt");
    // The rows may arrive after ApplyCommandLine has returned, so the check keeps the event loop
    // turning for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window->treeWidget()->findItems(row, Qt::MatchExactly, 0).isEmpty(), 30000);
    if (!desktop)
        QVERIFY(!window->treeWidget()->findItems(QStringLiteral("Documents"), Qt::MatchExactly, 0).isEmpty());
}

void TestStartupModes::decompressModeKeepsTheWindowHidden()
{
    WidgetFixture fx;
    Widget* window = fx.build();
    const QString archive = fx.folders.writeFile(QStringLiteral("in/pack.vnx"), "v");
    // "in/pack" is the target derived from "in/pack.vnx"; with a file there, the dialog has to
    // propose "in/pack(1)".
    fx.folders.writeFile(QStringLiteral("in/pack"), "a file where the target would go");
    const StartupOutcome outcome = ApplyCommandLine(*window, {archive, QStringLiteral("decompress")});
    QVERIFY(outcome.runLoop);
    // In this mode the dialog stands alone: the main window exists and owns the roads but is not
    // shown.
    QVERIFY(!window->isVisible());
    QVERIFY(window->unpackRoad()->dialog()->isVisible());
    QCOMPARE(window->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText(),
             QDir::cleanPath(fx.folders.path(QStringLiteral("in/pack(1)"))));
    QVERIFY(window->commandLineRun()->active());
    QCOMPARE(window->openArchive()->archivePath(), archive);
}

void TestStartupModes::listModeTakesTheList()
{
    WidgetFixture fx;
    Widget* window = fx.build();
    const QString first = fx.folders.writeFile(QStringLiteral("src/report.txt"), "r");
    const QString list = QDir(fx.folders.dataDir()).filePath(QStringLiteral("CompressPath.txt"));
    QFile out(list);
    // Truncating makes the list hold just the two lines written below.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((first + QStringLiteral("\n/other/path\n")).toUtf8());
    out.close();

    // Argument 1 plays no part in the list mode.
    const StartupOutcome outcome
        = ApplyCommandLine(*window, {QStringLiteral("/ignored"), QStringLiteral("Decompress")});
    // The capitalised "Decompress" is an unknown word, so these arguments lead to the pack list.
    QVERIFY(outcome.runLoop);
    QVERIFY(window->commandLineRun()->active());
    // The paths keep the order of the file, and "/other/path" is passed on although the test never
    // creates it.
    QCOMPARE(window->packRoad()->compressPaths(), QVector<QString>({first, QStringLiteral("/other/path")}));
    QCOMPARE(QFileInfo(list).size(), 0);
    QVERIFY(!window->isVisible());
    QVERIFY(window->packRoad()->dialog()->isVisible());
    // The proposal comes from the first path alone: "src/report.txt" gives "src/report.vnx".
    QCOMPARE(window->packRoad()->dialog()->getcombobox(CompressCombo)->currentText(),
             QDir::cleanPath(fx.folders.path(QStringLiteral("src/report.vnx"))));
}

void TestStartupModes::listModeProposalAvoidsTakenNames()
{
    WidgetFixture fx;
    Widget* window = fx.build();
    const QString folder = fx.folders.writeFile(QStringLiteral("docs/a.txt"), "a");
    fx.folders.writeFile(QStringLiteral("docs.vnx"), "taken");
    // Writing a file inside creates "docs(1).vnx" as a folder, so the first two candidates are
    // held by different kinds of entry.
    fx.folders.writeFile(QStringLiteral("docs(1).vnx/inside"), "taken by a folder");
    QFile out(QDir(fx.folders.dataDir()).filePath(QStringLiteral("CompressPath.txt")));
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Despite its name, `folder` holds the path of a.txt; its parent "docs" is what goes into the
    // list. The proposal then moves from "docs.vnx" over "docs(1).vnx" to "docs(1)(1).vnx".
    out.write(QFileInfo(folder).absolutePath().toUtf8() + "\n");
    out.close();
    ApplyCommandLine(*window, {QStringLiteral("/x")});
    QCOMPARE(window->packRoad()->dialog()->getcombobox(CompressCombo)->currentText(),
             QDir::cleanPath(fx.folders.path(QStringLiteral("docs(1)(1).vnx"))));
}

void TestStartupModes::listModeWithEmptyList()
{
    WidgetFixture fx;
    Widget* window = fx.build();
    // Nothing is written to the list here: the one the fixture provides is readable and empty,
    // which is no error.
    const StartupOutcome outcome = ApplyCommandLine(*window, {QStringLiteral("/x")});
    QVERIFY(outcome.runLoop);
    QVERIFY(window->commandLineRun()->active());
    QVERIFY(window->packRoad()->compressPaths().isEmpty());
    // The packing dialog opens without a proposal.
    QVERIFY(window->packRoad()->dialog()->isVisible());
    QCOMPARE(window->packRoad()->dialog()->getcombobox(CompressCombo)->currentText(), QString());
}

void TestStartupModes::listModeUnreadableEndsWithMinusOne()
{
    WidgetFixture fx;
    Widget* window = fx.build();
    const QString list = QDir(fx.folders.dataDir()).filePath(QStringLiteral("CompressPath.txt"));
    // The removal must succeed, as mkpath cannot create a folder where a file of that name stands.
    QVERIFY(QFile::remove(list));
    QVERIFY(QDir().mkpath(list));
    const StartupOutcome outcome = ApplyCommandLine(*window, {QStringLiteral("/x"), QStringLiteral("pack")});
    // An unreadable list ends the start before the event loop: the exit code is handed back in the
    // outcome, and neither a window nor a message box appears.
    QVERIFY(!outcome.runLoop);
    QCOMPARE(outcome.exitCode, -1);
    QVERIFY(!window->isVisible());
    QVERIFY(!window->packRoad()->dialog()->isVisible());
    QCOMPARE(fx.boxes.count(), 0);
}

void TestStartupModes::commandLineRunEndsWithItsLastWindow_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("unpack mode") << "decompress";
    QTest::newRow("pack mode") << "pack";
}

void TestStartupModes::commandLineRunEndsWithItsLastWindow()
{
    QFETCH(QString, word);
    WidgetFixture fx;
    Widget* window = fx.build();
    // Otherwise Qt itself would end the loop when the last window closes, and the loop's end would
    // say nothing about the program's own way of ending.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString archive = fx.folders.writeFile(QStringLiteral("in/pack.vnx"), "v");
    const QStringList arguments = {archive, word};
    ApplyCommandLine(*window, arguments);
    // Comes after ApplyCommandLine, with the same arguments, so the dialog is already open when
    // the ending is set up.
    EndWithLastWindow(arguments);
    // The two dialogs have different types; the casts give both branches of the conditional the
    // common type QWidget*.
    QWidget* dialog = word == QLatin1String("decompress") ? static_cast<QWidget*>(window->unpackRoad()->dialog())
                                                          : static_cast<QWidget*>(window->packRoad()->dialog());
    QVERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // -1 is the recorder's value while no exit has been requested; the poll below relies on it to
    // notice the change.
    QCOMPARE(fx.processes.exitCode, -1);
    // The application tells of its last window only while its event loop runs.
    QTimer::singleShot(0, dialog, [dialog]() { dialog->close(); });
    // The fixture records the exit code instead of ending the test process, so this timer looks
    // every 10 ms and leaves the loop once a code has arrived.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, qApp, [&fx]() {
        if (fx.processes.exitCode != -1)
            QCoreApplication::quit();
    });
    poll.start(10);
    // An upper limit: if no exit is requested, the loop ends after 10 seconds and the comparison
    // with 0 fails on the remaining -1 instead of the test hanging.
    QTimer::singleShot(10000, qApp, []() { QCoreApplication::quit(); });
    QApplication::exec();
    QCOMPARE(fx.processes.exitCode, 0);
    QVERIFY(ProgramEnding());
    // qApp outlives the test, so connections made to it would still be there for the next row; the
    // null slot matches whichever slot of qApp was connected.
    QObject::disconnect(qApp, &QGuiApplication::lastWindowClosed, qApp, nullptr);
}

// The test class is declared in this .cpp file, so its moc output has to be included here, after
// the class, for the slots to be found and linked.
QTEST_MAIN(TestStartupModes)
#include "tst_startup_modes.moc"
