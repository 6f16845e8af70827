// The unpack road on its own, without the main window: the unpacking dialog, the tree and the chooser built alone,
// a starter that records the extraction and lets the test end it, and services that record what the road asks of
// the rest of the program. The rule read itself needs the engine; the tests hand the road the rule it would read.
#include "MessageRecorder.h"
#include "PostedEvents.h"
#include "RecordingStarter.h"
#include "TempFolders.h"

#include "core/net/RequestPipeline.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "fileviews/OpenArchiveState.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/UnpackRoad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Mark = QString(64, QLatin1Char('C'));

struct RoadRig
{
    RoadRig()
    {
        statusBar.setValue(100);
        progressWindow.setValue(100);
        progress.setStatusBar(&statusBar);

        UnpackRoad::Windows windows;
        windows.mainWindow = &mainWindow;
        windows.unpackButton = &unpackButton;
        windows.dialog = &dialog;
        windows.unpackChooser = &chooser;
        windows.tree = &tree;
        windows.pathLine = &pathLine;

        UnpackRoad::Services services;
        services.progress = &progress;
        services.run = &run;
        services.login.buttonText = []() { return QStringLiteral("登录"); };
        services.login.buttonSaysLoggedOut = []() { return true; };
        services.login.loggedIn = []() { return false; };
        services.login.forgetExpiredLogin = [this]() { ++forgottenLogins; };
        services.start = operations.starter();
        services.online = [this]() { return online; };
        services.macAddress = []() { return QStringLiteral("aa:bb:cc:dd:ee:ff"); };
        services.askPermission = [this](const QString& mark, const QString& mac, const RequestHooks& hooks) {
            questions.append(mark + QLatin1Char(' ') + mac);
            permissionHooks = hooks;
            return online;
        };
        services.recordUnpack = [this](const QString& fileName, const QString& fileId, const QString& folder) {
            records.append(QStringList {fileName, fileId, folder});
            if (run.active())
                run.EndAfterBoxes();
        };
        services.openArchive = &open;
        services.showArchiveFolder = [this]() { ++archiveFolderShown; };
        services.hidePopups = [this]() { ++popupsHidden; };
        services.endProgram = [this]() { ++endings; };
        road = std::make_unique<UnpackRoad>(windows, std::move(services));
        QObject::connect(road.get(), &UnpackRoad::openDoubleClickFileInVnx,
                         [this](const UnpackRequest& request) { extracted.append(request.outputFolder); });
        QObject::connect(road.get(), &UnpackRoad::UnpackFailed,
                         [this](const UnpackRequest& request) { failed.append(request.archivePath); });
        road->Wire();
    }

    // A request as the rule read would hand it on: the whole archive into `target`.
    UnpackRequest request(const QString& archivePath, const QString& target, bool deleteArchive = false) const
    {
        UnpackRequest r;
        r.archivePath = archivePath;
        r.outputFolder = target;
        r.password = QStringLiteral("secret1");
        r.ids = {0};
        r.deleteArchive = deleteArchive;
        r.isbatwork = run.active() ? 1 : 0;
        return r;
    }
    static ArchiveOutcome Extracted(const QString& fileId)
    {
        ArchiveOutcome outcome;
        outcome.operation = EngineOperation::Unpack;
        outcome.fileName = QStringLiteral("a.vnx");
        outcome.fileId = fileId;
        return outcome;
    }

    TempFolders folders;
    MessageRecorder boxes;
    QWidget mainWindow;
    QToolButton unpackButton;
    DeCompressUI dialog;
    SelectDialog chooser {1};
    TreeWidgetUI tree;
    QLineEdit pathLine;
    QProgressBar statusBar;
    ProgressDialog progressWindow;
    int endings = 0;
    CommandLineRun run {[this]() { ++endings; }};
    ArchiveProgress progress {&progressWindow, &run};

    bool online = true;
    OpenArchiveState open {&tree};
    int forgottenLogins = 0;
    int archiveFolderShown = 0;
    int popupsHidden = 0;
    RecordingStarter operations;
    QStringList questions;
    RequestHooks permissionHooks;
    QList<QStringList> records;
    QStringList extracted;
    QStringList failed;
    std::unique_ptr<UnpackRoad> road;
};

} // namespace

class TestUnpackRoad : public QObject
{
    Q_OBJECT
private slots:
    void ruleZeroUnpacksRecordsAndDeletes_data();
    void ruleZeroUnpacksRecordsAndDeletes();
    void ruleAsksTheService_data();
    void ruleAsksTheService();
    void chooserAndCancel();
};

void TestUnpackRoad::ruleZeroUnpacksRecordsAndDeletes_data()
{
    QTest::addColumn<QString>("fileId"); // what the extraction reports
    QTest::addColumn<bool>("deleteArchive");
    QTest::addColumn<QString>("deletedMark"); // the mark the deletion gets; "-": no deletion
    QTest::newRow("kept") << Mark << false << "-";
    QTest::newRow("deleted") << Mark << true << Mark;
    QTest::newRow("another archive was extracted") << QString(64, QLatin1Char('D')) << true << "";
}

// Rule 0 extracts at once, busy while it runs; the end records, lists the archive's folder and deletes the archive
// when asked, with its mark only when the extraction reported the same one.
void TestUnpackRoad::ruleZeroUnpacksRecordsAndDeletes()
{
    QFETCH(QString, fileId);
    QFETCH(bool, deleteArchive);
    QFETCH(QString, deletedMark);
    RoadRig rig;
    const QString archive = rig.folders.path("in/a.vnx");
    const QString target = rig.folders.path("out");
    QStringList deletedMarks;
    QObject::connect(rig.road.get(), &UnpackRoad::DecompressDeleteVnxFile, rig.road.get(),
                     [&deletedMarks](const UnpackRequest& done) { deletedMarks.append(done.fileMark); });
    rig.road->OnRuleAndFileId(rig.request(archive, target, deleteArchive), 0, Mark);

    QCOMPARE(rig.operations.requests.size(), 1);
    const ArchiveRequest& request = rig.operations.requests.first();
    QCOMPARE(request.operation, EngineOperation::Unpack);
    QCOMPARE(request.archivePath, archive);
    QCOMPARE(request.outputFolder, target);
    QCOMPARE(request.password, QStringLiteral("secret1"));
    QCOMPARE(request.ids, QVector<int> {0});
    QVERIFY(rig.questions.isEmpty());
    QCOMPARE(rig.statusBar.value(), 0);
    QVERIFY(!rig.progress.ArchiveIdle());
    // A second allowed unpack meanwhile is dropped.
    rig.road->OnRuleAndFileId(rig.request(archive, rig.folders.path("other")), 0, Mark);
    QCOMPARE(rig.operations.requests.size(), 1);
    QCOMPARE(rig.failed, QStringList {archive});

    rig.operations.finish(RoadRig::Extracted(fileId));
    QCOMPARE(rig.statusBar.value(), 100);
    QCOMPARE(rig.records, (QList<QStringList> {{QStringLiteral("a.vnx"), fileId, target}}));
    QCOMPARE(deletedMarks, deletedMark == "-" ? QStringList() : QStringList {deletedMark});
    // The folder of the unpacked archive is listed, once the GUI thread turns to its events.
    QCOMPARE(rig.archiveFolderShown, 0);
    QTRY_COMPARE_WITH_TIMEOUT(rig.archiveFolderShown, 1, 30000);
    QCOMPARE(rig.open.archivePath(), archive);
    QVERIFY(rig.extracted.isEmpty());
    QCOMPARE(rig.endings, 0);
}

void TestUnpackRoad::ruleAsksTheService_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("extracts");
    QTest::addColumn<QString>("box");
    QTest::newRow("allowed") << true << 200 << "1001" << true << "";
    QTest::newRow("view only") << true << 200 << "1002" << false << "您只有查看目录的权限!";
    QTest::newRow("login expired") << true << 501 << "" << false << "";
    QTest::newRow("offline") << false << 0 << "" << false << "当前文件解压需要登录账号经服务器验证！";
}

// A rule asks the service about this device (offline it is refused at once); only a yes extracts, and a refusal
// ends a command-line run after its box.
void TestUnpackRoad::ruleAsksTheService()
{
    QFETCH(bool, online);
    QFETCH(int, code);
    QFETCH(QString, data);
    QFETCH(bool, extracts);
    QFETCH(QString, box);
    RoadRig rig;
    rig.online = online;
    rig.run.setActive(true);
    const QString archive = rig.folders.path("in/a.vnx");
    rig.road->OnRuleAndFileId(rig.request(archive, rig.folders.path("out")), 1001, Mark);
    if (online) {
        QCOMPARE(rig.questions, QStringList {Mark + QStringLiteral(" aa:bb:cc:dd:ee:ff")});
        rig.permissionHooks.result(code, QJsonObject {{QStringLiteral("data"), data}});
    } else {
        QVERIFY(rig.questions.isEmpty());
    }
    QCOMPARE(rig.operations.requests.size(), extracts ? 1 : 0);
    QCOMPARE(rig.boxes.texts(), box.isEmpty() ? QStringList() : QStringList {box});
    QCOMPARE(rig.forgottenLogins, code == 501 ? 1 : 0);
    if (extracts) {
        // The command-line run shows its progress in the progress window and ends once the record is over.
        QCOMPARE(rig.progressWindow.getProgressBar(0)->value(), 0);
        rig.operations.finish(RoadRig::Extracted(Mark));
        QCOMPARE(rig.records.size(), 1);
    } else {
        QCOMPARE(rig.failed, QStringList {archive});
        QVERIFY(rig.records.isEmpty());
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.endings, 1, 30000);
}

// The chooser's archive is proposed a free folder named after it and kept apart from the open archive; cancel
// empties the dialog, forgets the chosen archive, and gives up only a command-line run.
void TestUnpackRoad::chooserAndCancel()
{
    RoadRig rig;
    rig.open.setArchivePath(rig.folders.path("open.vnx"));
    const QString chosen = rig.folders.writeFile("in/b.vnx", "b");
    rig.folders.writeFile("in/b/taken.txt", "t");
    rig.unpackButton.click();
    QVERIFY(rig.chooser.isVisible());
    QCOMPARE(rig.popupsHidden, 1);
    emit rig.chooser.sendDecompressPaths({chosen});
    QVERIFY(!rig.chooser.isVisible());
    QVERIFY(rig.dialog.isVisible());
    QCOMPARE(rig.road->chosenArchive(), chosen);
    QCOMPARE(rig.road->entryIds(), QVector<int> {0});
    QCOMPARE(rig.dialog.getcombobox(DeCompressCombo)->currentText(), rig.folders.path("in/b(1)"));
    QCOMPARE(rig.open.archivePath(), rig.folders.path("open.vnx"));

    rig.dialog.getLineedit(DeCompressLineEdit)->setText(QStringLiteral("secret1"));
    rig.dialog.getPushButton(2)->click();
    QVERIFY(!rig.dialog.isVisible());
    QVERIFY(rig.road->chosenArchive().isEmpty());
    QVERIFY(rig.dialog.getLineedit(DeCompressLineEdit)->text().isEmpty());
    QCOMPARE(rig.endings, 0);
    rig.run.setActive(true);
    rig.dialog.show();
    rig.dialog.getPushButton(2)->click();
    QCOMPARE(rig.endings, 1);
}

QTEST_MAIN(TestUnpackRoad)
#include "tst_unpack_road.moc"
