// The pack road on its own, without the main window: the packing dialog and its advanced window, the tree and the
// choosers built alone, a starter that records the operation and lets the test end it, and services that record
// what the road asks of the rest of the program.
#include "MessageRecorder.h"
#include "PostedEvents.h"
#include "RecordingStarter.h"
#include "TempFolders.h"

#include "core/net/RequestPipeline.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/DropDownList.h"
#include "fileviews/OpenArchiveState.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/PackRoad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

// The road with every window it drives built alone and every service answered by the rig.
struct RoadRig
{
    RoadRig()
    {
        statusBar.setValue(100);
        progressWindow.setValue(100);
        progress.setStatusBar(&statusBar);
        progress.loginText = [this]() { return loginButton; };
        suggestions = new DropDownList(&picker);

        PackRoad::Windows windows;
        windows.mainWindow = &mainWindow;
        windows.packButton = &packButton;
        windows.dialog = &dialog;
        windows.advanced = &advanced;
        windows.picker = &picker;
        windows.suggestionList = suggestions;
        windows.packChooser = &packChooser;
        windows.browseChooser = &browseChooser;
        windows.tree = &tree;
        windows.pathLine = &pathLine;

        PackRoad::Services services;
        services.progress = &progress;
        services.run = &run;
        services.login.buttonText = [this]() { return loginButton; };
        services.login.buttonSaysLoggedOut = [this]() { return loginButton == QStringLiteral("登录"); };
        services.login.loggedIn = [this]() { return loggedIn; };
        services.login.storedToken = []() { return QString(); };
        services.login.showLoginPanel = [this]() { ++loginPanels; };
        services.login.prefillLoginPanel = []() {};
        services.login.forgetExpiredLogin = [this]() { ++forgottenLogins; };
        services.start = operations.starter();
        services.openArchive = &open;
        // As the service records do: a command-line run ends once its record's request is over.
        services.record = [this](const PackRecord::Fields& fields) {
            records.append(fields);
            if (run.active())
                run.EndAfterBoxes();
        };
        services.searchUsers = [this](const QJsonObject& body, const RequestHooks&) {
            searches.append(body);
            return true;
        };
        services.recentUsers = [this](const RequestHooks& hooks) {
            recentHooks = hooks;
            ++recentRequests;
            return true;
        };
        services.hidePopups = [this]() { ++popupsHidden; };
        services.showFolder = [this](const QString& folder) { shownFolders.append(folder); };
        services.holdProgramEnd = [this]() { ++programEndHolds; };
        services.releaseProgramEnd = [this]() { --programEndHolds; };
        road = std::make_unique<PackRoad>(windows, std::move(services));
        road->Wire();
        mainWindow.resize(1000, 620);
    }

    QTreeWidgetItem* addRow(const QString& path)
    {
        auto* row = new QTreeWidgetItem;
        row->setText(0, QFileInfo(path).fileName());
        row->setData(0, Qt::UserRole, path);
        row->setText(3, QFileInfo(path).isDir() ? TypeTexts::Folder : TypeTexts::PlainFile);
        tree.addTopLevelItem(row);
        return row;
    }
    void select(const QList<QTreeWidgetItem*>& rows, const QString& folder)
    {
        pathLine.setText(folder);
        tree.clearSelection();
        for (QTreeWidgetItem* row : rows)
            row->setSelected(true);
        if (!rows.isEmpty())
            tree.setCurrentItem(rows.first(), 0, QItemSelectionModel::NoUpdate);
    }
    // Types the passwords and presses OK, as a person would (the dialog's own check runs first).
    void confirm(const QString& password = QString())
    {
        dialog.getLineedit(0)->setText(password);
        dialog.getLineedit(7)->setText(password);
        dialog.getPushButton(1)->click();
    }
    static ArchiveOutcome Packed(const QString& fileName)
    {
        ArchiveOutcome outcome;
        outcome.fileName = fileName;
        outcome.fileSize = QStringLiteral("2048");
        outcome.fileId = QString(64, QLatin1Char('B'));
        return outcome;
    }

    TempFolders folders;
    MessageRecorder boxes;
    QWidget mainWindow;
    QToolButton packButton;
    CompressUI dialog;
    CompressAdvancedUI advanced;
    SelectUsers picker;
    DropDownList* suggestions = nullptr;
    SelectDialog packChooser {0};
    SelectDialog browseChooser {2};
    TreeWidgetUI tree;
    OpenArchiveState open {&tree};
    QLineEdit pathLine;
    QProgressBar statusBar;
    ProgressDialog progressWindow;
    int endings = 0;
    CommandLineRun run {[this]() { ++endings; }};
    ArchiveProgress progress {&progressWindow, &run};

    QString loginButton = QStringLiteral("登录");
    bool loggedIn = false;
    int loginPanels = 0;
    int forgottenLogins = 0;
    int popupsHidden = 0;
    RecordingStarter operations;
    QList<PackRecord::Fields> records;
    QList<QJsonObject> searches;
    RequestHooks recentHooks;
    int recentRequests = 0;
    QStringList shownFolders;
    int programEndHolds = 0;
    std::unique_ptr<PackRoad> road;
};

} // namespace

class TestPackRoad : public QObject
{
    Q_OBJECT
private slots:
    void packOfTheSelection();
    void sourceDeletion_data();
    void sourceDeletion();
    void failedPack_data();
    void failedPack();
    void lookUpsNeedALogin();
};

// The dialog's values go into the request; the busy rule holds while the pack runs; its end records what was taken
// at its start, announces the archive and lists its folder.
void TestPackRoad::packOfTheSelection()
{
    RoadRig rig;
    const QString file = rig.folders.writeFile("src/report.final.docx", "r");
    // The tree's own ".." row is selected too: it is neither named after nor packed.
    QTreeWidgetItem* parent = rig.tree.getTreeWidgetItem(0);
    QTreeWidgetItem* row = rig.addRow(file);
    rig.select({parent, row}, rig.folders.path("src"));
    rig.packButton.click();
    QVERIFY(rig.dialog.isVisible());
    QCOMPARE(rig.dialog.getcombobox(CompressCombo)->currentText(), rig.folders.path("src/report.final.vnx"));
    QCOMPARE(rig.popupsHidden, 1);
    rig.dialog.getcombobox(1)->setCurrentText(QStringLiteral("1G"));
    auto* user = new QListWidgetItem(QStringLiteral("Alice(A-1)"));
    user->setData(Qt::UserRole, 45);
    rig.dialog.getListWidget(0)->addItem(user);
    rig.dialog.getListWidget(Maclist)->addItems({QStringLiteral(" aa:bb "), QStringLiteral("")});
    QSignalSpy announced(rig.road.get(), &PackRoad::GotoVnxPath);
    rig.confirm(QStringLiteral("abcdef"));

    QCOMPARE(rig.operations.requests.size(), 1);
    const ArchiveRequest& request = rig.operations.requests.first();
    QCOMPARE(request.archivePath, rig.folders.path("src/report.final.vnx"));
    QCOMPARE(request.paths, QVector<QString> {file});
    QCOMPARE(request.password, QStringLiteral("abcdef"));
    QCOMPARE(request.volumeSize, quint32(1073741824));
    QCOMPARE(request.rule, qint16(1001));
    QCOMPARE(request.userName, QStringLiteral("user"));
    QCOMPARE(rig.road->lastSources(), QVector<QString> {file});
    QVERIFY(!rig.dialog.isVisible());
    QCOMPARE(rig.statusBar.value(), 0);
    QVERIFY(!rig.progress.ArchiveIdle());

    // A second OK while the first pack runs starts nothing and says nothing.
    rig.select({row}, rig.folders.path("src"));
    rig.packButton.click();
    rig.confirm();
    QCOMPARE(rig.operations.requests.size(), 1);
    QCOMPARE(rig.boxes.count(), 0);

    // The dialog changed meanwhile changes nothing of the record.
    rig.dialog.getListWidget(0)->clear();
    rig.operations.finish(RoadRig::Packed(QStringLiteral("report.final.vnx")));
    QCOMPARE(rig.statusBar.value(), 100);
    QVERIFY(rig.progress.ArchiveIdle());
    QCOMPARE(rig.records.size(), 1);
    const PackRecord::Fields& record = rig.records.first();
    QCOMPARE(record.type, PackRecord::PackType);
    QCOMPARE(record.userIds, QList<int> {45});
    QCOMPARE(record.macs, QStringList {QStringLiteral("aa:bb")});
    QCOMPARE(record.permission, QStringLiteral("1001"));
    QCOMPARE(record.fileId, QString(64, QLatin1Char('B')));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toString(), request.archivePath);
    // Nothing to delete: the archive's folder is listed once the GUI thread turns to its events.
    QVERIFY(rig.shownFolders.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rig.shownFolders, QStringList {rig.folders.path("src")}, 30000);
    QCOMPARE(rig.endings, 0);
}

void TestPackRoad::sourceDeletion_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("window") << false;
    QTest::newRow("command line") << true;
}

// The sources go on a thread of their own; meanwhile nothing starts and a command-line run does not end. Each
// failure gets its box; then the folder is listed (outside a command-line run) or the run ends.
void TestPackRoad::sourceDeletion()
{
    QFETCH(bool, commandLine);
    RoadRig rig;
    const QString file = rig.folders.writeFile("src/a.txt", "a");
    const QString archive = rig.folders.path("src/a.vnx");
    const QString failing = rig.folders.path("src/gone-wrong");
    std::atomic<bool> entered {false};
    QSemaphore gate;
    rig.road->setSourceDeleter([&](const QVector<QString>& paths, const QString& packed, const QStringList& guarded) {
        entered = true;
        gate.tryAcquire(1, 120000);
        QStringList failed = SourceDeletion::DeleteSources(paths, packed, guarded);
        failed.append(failing);
        return failed;
    });
    if (commandLine) {
        rig.run.setActive(true);
        rig.road->setCompressPaths({file});
        rig.road->SetProposedArchiveName(archive);
        rig.dialog.show();
    } else {
        rig.select({rig.addRow(file)}, rig.folders.path("src"));
        rig.packButton.click();
    }
    rig.dialog.getCheckBox(Compressck1)->setChecked(true);
    QSignalSpy deleted(rig.road.get(), &PackRoad::SourcesDeleted);
    rig.confirm();
    QCOMPARE(rig.operations.requests.size(), 1);
    QCOMPARE(rig.operations.requests.first().archivePath, archive);
    rig.operations.finish(RoadRig::Packed(QStringLiteral("a.vnx")));
    QVERIFY(rig.road->SourceDeletionPending());
    QVERIFY(!rig.progress.ArchiveIdle());
    // The end of the program waits for the deletion too.
    QCOMPARE(rig.programEndHolds, 1);
    QTRY_VERIFY_WITH_TIMEOUT(entered, 30000);
    // The record has asked for the run's end: it waits for the deletion.
    QCOMPARE(rig.records.size(), 1);
    QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
    QCOMPARE(rig.endings, 0);
    QVERIFY(QFileInfo::exists(file));

    gate.release();
    QVERIFY(deleted.wait(30000));
    QCOMPARE(deleted.first().at(0).toString(), archive);
    QCOMPARE(deleted.first().at(1).toStringList(), QStringList {failing});
    QCOMPARE(rig.boxes.texts(), QStringList {SourceDeletion::FailureText(failing)});
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!rig.road->SourceDeletionPending());
    QCOMPARE(rig.programEndHolds, 0);
    QVERIFY(rig.progress.ArchiveIdle());
    if (commandLine) {
        QVERIFY(rig.shownFolders.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig.endings, 1, 30000);
        QCOMPARE(rig.road->compressPaths(), QVector<QString> {file});
    } else {
        QCOMPARE(rig.shownFolders, QStringList {rig.folders.path("src")});
        QCOMPARE(rig.endings, 0);
    }
}

void TestPackRoad::failedPack_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("window") << false;
    QTest::newRow("command line") << true;
}

// A failed pack records nothing, announces nothing and deletes nothing; it ends a command-line run, nothing else.
void TestPackRoad::failedPack()
{
    QFETCH(bool, commandLine);
    RoadRig rig;
    const QString file = rig.folders.writeFile("in/a.txt", "a");
    if (commandLine) {
        rig.run.setActive(true);
        rig.road->setCompressPaths({file});
        rig.road->SetProposedArchiveName(rig.folders.path("in/a.vnx"));
        rig.dialog.show();
    } else {
        // The chooser's list: packed, and emptied at the end.
        emit rig.packChooser.sendSelectedPaths({file});
        QVERIFY(rig.dialog.isVisible());
    }
    rig.dialog.getCheckBox(Compressck1)->setChecked(true);
    QSignalSpy announced(rig.road.get(), &PackRoad::GotoVnxPath);
    rig.confirm();
    QCOMPARE(rig.operations.requests.size(), 1);
    ArchiveOutcome failed;
    failed.error = 11;
    rig.operations.finish(failed);
    QVERIFY(rig.records.isEmpty());
    QCOMPARE(announced.count(), 0);
    QVERIFY(!rig.road->SourceDeletionPending());
    QVERIFY(QFileInfo::exists(file));
    if (commandLine) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.endings, 1, 30000);
    } else {
        QVERIFY(rig.road->compressPaths().isEmpty());
        QVERIFY(RunPostedEvents(3)); // what was posted meanwhile has run
        QCOMPARE(rig.endings, 0);
    }
}

// Logged out, the advanced window, the user picker and both look-ups ask for a login instead; logged in they open
// centred on the main window and the look-ups go out. An expired login in the recent users' answer is forgotten.
void TestPackRoad::lookUpsNeedALogin()
{
    RoadRig rig;
    rig.dialog.getPushButton(8)->click();
    rig.dialog.getPushButton(4)->click();
    rig.road->GetUserList(QStringLiteral("a"));
    rig.road->GetLatelyUserList();
    QCOMPARE(rig.boxes.texts(), (QStringList {"请先登录账号！", "请先登录账号!", "请先登录账号", "请先登录账号"}));
    QCOMPARE(rig.loginPanels, 4);
    QVERIFY(!rig.advanced.isVisible());
    QVERIFY(!rig.picker.isVisible());
    QVERIFY(rig.searches.isEmpty());
    QCOMPARE(rig.recentRequests, 0);

    rig.loginButton = QStringLiteral("Alice");
    rig.loggedIn = true;
    rig.mainWindow.move(100, 50);
    rig.dialog.getPushButton(8)->click();
    QVERIFY(rig.advanced.isVisible());
    QCOMPARE(rig.advanced.x(), 100 + (1000 - rig.advanced.width()) / 2);
    rig.advanced.hide();
    rig.dialog.getPushButton(4)->click();
    QVERIFY(rig.picker.isVisible());
    QCOMPARE(rig.recentRequests, 1);
    rig.road->GetUserList(QStringLiteral("bo"));
    QCOMPARE(rig.searches.size(), 1);
    QCOMPARE(rig.searches.first().value("searchValue").toString(), QStringLiteral("bo"));
    QCOMPARE(rig.searches.first().value("pageSize").toInt(), 10);

    rig.recentHooks.result(501, QJsonObject());
    QCOMPARE(rig.forgottenLogins, 1);
    QVERIFY(!rig.picker.isVisible());
}

QTEST_MAIN(TestPackRoad)
#include "tst_pack_road.moc"
