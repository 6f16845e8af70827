// The update road on its own, without the main window: the version and prompt windows built alone, a store in a map,
// a fixed day, a recording process seam and services that record what the road asks of the rest of the program.
#include "MessageRecorder.h"
#include "PostedEvents.h"

#include "appearance/UpdateRoad.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Clock.h"
#include "core/platform/ProcessControl.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

// Holds the road with all it depends on. The service lambdas capture `this` and read the fields at
// each call, so a test can change `online`, `idle` or `store` after construction and the road sees
// it. For the same reason a rig must stay where it was built.
struct RoadRig
{
    explicit RoadRig(const QMap<QString, QString>& stored = {})
        : store(stored)
    {
        // The process seam and the clock are global instances, so they are set before the road is
        // built and stay set until it is gone.
        ProcessControl::setInstance(&processes);
        Clock::setInstance(&clock);
        // The odd height makes the centring in versionCheck halve an odd number for a prompt of
        // even height: 200 high gives y = 50 + 401 / 2 = 250.
        mainWindow.setGeometry(100, 50, 900, 601);

        UpdateRoad::Services services;
        services.online = [this]() { return online; };
        services.clientType = []() { return QStringLiteral("debian"); };
        // Only records the request and reports it as sent. No reply comes by itself: a test plays
        // the server by calling the hooks kept here, and a second request would replace them.
        services.askVersion = [this](const QJsonObject& body, const RequestHooks& hooks) {
            bodies.append(body);
            sentHooks = hooks;
            return true;
        };
        // A key that was never written reads as an empty string, which is what the tests compare
        // with QString().
        services.readConfig = [this](const QString& key) { return store.value(key); };
        services.writeConfig = [this](const QString& key, const QString& value) { store.insert(key, value); };
        services.archiveIdle = [this]() { return idle; };
        services.hideMainWindow = [this]() { ++hidden; };
        services.endProgram = [this]() { ++ends; };
        road = std::make_unique<UpdateRoad>(&mainWindow, &version, std::move(services));
        road->SetPrompt(&prompt);
        // Runs after the services are in place, because the stored values are read through them.
        road->ReadSwitch();
        // The connections the main window makes.
        QObject::connect(road.get(), &UpdateRoad::SendVersion, road.get(), &UpdateRoad::OnSendVersion,
                         Qt::QueuedConnection);
        // These connections are direct, as everything lives on one thread: a click() in a test
        // returns only after the road's slot has run.
        QObject::connect(prompt.okButton(), &QPushButton::clicked, road.get(), &UpdateRoad::OnUpdateNow);
        QObject::connect(prompt.cancelButton(), &QPushButton::clicked, road.get(), &UpdateRoad::OnUpdateLater);
        QObject::connect(version.getPushButton(0), &QPushButton::clicked, road.get(), &UpdateRoad::OnUpdateClicked);
    }
    ~RoadRig()
    {
        // The road goes first, while the instances, windows and fields its services reach are
        // still there.
        road.reset();
        ProcessControl::setInstance(nullptr);
        Clock::setInstance(nullptr);
    }

    RecordingProcessControl processes;
    // The day from which promptButtons counts the quiet days.
    FixedClock clock {QDate(2024, 3, 4)};
    MessageRecorder boxes;
    QWidget mainWindow;
    Version version;
    UpdateSoftware prompt;
    QMap<QString, QString> store;
    bool online = true;
    bool idle = true;
    int hidden = 0;
    int ends = 0;
    QList<QJsonObject> bodies;
    RequestHooks sentHooks;
    // Declared last, so that even without the explicit reset it would be destroyed before the
    // members its services use.
    std::unique_ptr<UpdateRoad> road;
};

} // namespace

// QTest runs the private slots as tests; a slot ending in _data supplies the rows for the test of
// the same name.
class UpdateRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void storedVersionShownAtStart();
    void versionCheck_data();
    void versionCheck();
    void offlineAsksNothing();
    void quietDays_data();
    void quietDays();
    void promptButtons_data();
    void promptButtons();
    void updateFromTheVersionWindow();
    void updateRefusedWhileBusy_data();
    void updateRefusedWhileBusy();
};

void UpdateRoadTest::storedVersionShownAtStart()
{
    RoadRig rig(
        {{QStringLiteral("Version"), QStringLiteral("V1.0.9")}, {QStringLiteral("isTip"), QStringLiteral("0")}});
    // The version is in the window as soon as the rig is built, with no request made and no events
    // run.
    QCOMPARE(rig.version.getLineEdit(1)->text(), QStringLiteral("V1.0.9"));
    QCOMPARE(rig.road->promptSwitch(), QStringLiteral("0"));
    // What is written later applies from the next start.
    rig.store.insert(QStringLiteral("isTip"), QStringLiteral("1"));
    QCOMPARE(rig.road->promptSwitch(), QStringLiteral("0"));
}

void UpdateRoadTest::versionCheck_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("prompt");
    const auto data = [](const QString& number) {
        return QJsonObject {{QStringLiteral("data"), QJsonObject {{QStringLiteral("versionNumber"), number}}}};
    };
    // The prompt depends on the number being different from the running one, not on its being
    // higher. Both fixed numbers must therefore differ from Version::RunningVersion().
    QTest::newRow("newer") << data(QStringLiteral("V1.2.0")) << QStringLiteral("V1.2.0") << true;
    QTest::newRow("older still prompts") << data(QStringLiteral("V1.0.0")) << QStringLiteral("V1.0.0") << true;
    QTest::newRow("the running one") << data(Version::RunningVersion()) << Version::RunningVersion() << false;
    // A reply lacking the object or the number writes nothing, so the stored version and the
    // window's line stay empty.
    QTest::newRow("no data") << QJsonObject {{QStringLiteral("msg"), QStringLiteral("ok")}} << QString() << false;
    QTest::newRow("no number") << QJsonObject {{QStringLiteral("data"), QJsonObject {}}} << QString() << false;
}

void UpdateRoadTest::versionCheck()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, stored);
    QFETCH(bool, prompt);
    RoadRig rig;
    rig.road->GetCurrentVersion();
    const QJsonObject body {{QStringLiteral("clientType"), QStringLiteral("debian")}};
    QCOMPARE(rig.bodies, QList<QJsonObject> {body});
    QVERIFY(rig.sentHooks.isBound());
    QCOMPARE(rig.sentHooks.context(), rig.road.get());
    // The reply is delivered by hand through both hooks. SendVersion is connected as queued, so
    // the window's line is still empty right after these calls.
    rig.sentHooks.result(200, reply);
    rig.sentHooks.msg(reply);
    // Queued twice: the version reaches the window, then the prompt's decision runs.
    QCOMPARE(rig.version.getLineEdit(1)->text(), QString());
    QVERIFY(RunPostedEvents(2));
    QCOMPARE(rig.store.value(QStringLiteral("Version")), stored);
    QCOMPARE(rig.version.getLineEdit(1)->text(), stored);
    QCOMPARE(rig.prompt.isVisible(), prompt);
    if (prompt)
        QCOMPARE(rig.prompt.pos(), QPoint(100 + (900 - rig.prompt.width()) / 2, 50 + (601 - rig.prompt.height()) / 2));
    QCOMPARE(rig.boxes.count(), 0);
}

void UpdateRoadTest::offlineAsksNothing()
{
    RoadRig rig;
    rig.online = false;
    rig.road->GetCurrentVersion();
    // versionCheck finds its body directly after the same call, so an empty list here means no
    // request was made, not that it is still to come.
    QVERIFY(rig.bodies.isEmpty());
}

void UpdateRoadTest::quietDays_data()
{
    QTest::addColumn<QString>("isTip");
    QTest::addColumn<QString>("tipTime");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("shown");
    // tipTime is the last day without a prompt, itself included: with 2024-03-03 stored, the
    // prompt stays away on the 3rd and returns on the 4th.
    QTest::newRow("never declined") << QString() << QString() << QDate(2024, 3, 3) << true;
    QTest::newRow("last quiet day") << QStringLiteral("0") << QStringLiteral("2024-03-03") << QDate(2024, 3, 3)
                                    << false;
    QTest::newRow("the day after") << QStringLiteral("0") << QStringLiteral("2024-03-03") << QDate(2024, 3, 4) << true;
    // The quiet days count only while the switch says so.
    QTest::newRow("switch on") << QStringLiteral("1") << QStringLiteral("2024-03-03") << QDate(2024, 3, 3) << true;
}

void UpdateRoadTest::quietDays()
{
    QFETCH(QString, isTip);
    QFETCH(QString, tipTime);
    QFETCH(QDate, today);
    QFETCH(bool, shown);
    RoadRig rig({{QStringLiteral("isTip"), isTip}, {QStringLiteral("tipTime"), tipTime}});
    // Set after the road is built, which shows that the day is read when the prompt is considered.
    // With the rig's own day, 2024-03-04, the "last quiet day" row would show the prompt.
    rig.clock.setToday(today);
    rig.road->MaybeShowUpdatePrompt();
    QCOMPARE(rig.prompt.isVisible(), shown);
}

void UpdateRoadTest::promptButtons_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("isTip");
    QTest::addColumn<QString>("tipTime");
    // Declining with the box ticked stores the switch "0" and the day a week ahead: 2024-03-04
    // plus 7 days is 2024-03-11. Without the tick neither value is set, and confirming with it
    // stores "1" and no day.
    QTest::newRow("取消 ticked") << false << true << QStringLiteral("0") << QStringLiteral("2024-03-11");
    QTest::newRow("取消 not ticked") << false << false << QString() << QString();
    QTest::newRow("确定 ticked") << true << true << QStringLiteral("1") << QString();
}

void UpdateRoadTest::promptButtons()
{
    QFETCH(bool, ok);
    QFETCH(bool, ticked);
    QFETCH(QString, isTip);
    QFETCH(QString, tipTime);
    RoadRig rig;
    // The store is empty, so no quiet day holds the prompt back.
    rig.road->MaybeShowUpdatePrompt();
    QVERIFY(rig.prompt.isVisible());
    rig.prompt.quietBox()->setChecked(ticked);
    (ok ? rig.prompt.okButton() : rig.prompt.cancelButton())->click();
    QVERIFY(!rig.prompt.isVisible());
    QCOMPARE(rig.store.value(QStringLiteral("isTip")), isTip);
    QCOMPARE(rig.store.value(QStringLiteral("tipTime")), tipTime);
    // The store may hold "0" or "1" by now, but the road keeps the empty switch it read when the
    // rig was built.
    QCOMPARE(rig.road->promptSwitch(), QString());
    if (ok) {
        // The update script starts on a thread of its own; the main window hides and the program ends.
        QTRY_COMPARE_WITH_TIMEOUT(rig.ends, 1, 30000);
        QCOMPARE(rig.hidden, 1);
        // Only the update script starts here, whereas the version window's button starts
        // endWatch.sh before it.
        QCOMPARE(rig.processes.started.size(), 1);
        QVERIFY(rig.processes.started.first().arguments.join(QLatin1Char(' ')).endsWith(QStringLiteral("/update.sh")));
    } else {
        // Lets queued calls run first, so that an end or a start merely posted by the click would
        // be caught by the checks below.
        QVERIFY(RunPostedEvents(2));
        QCOMPARE(rig.ends, 0);
        QCOMPARE(rig.hidden, 0);
        QVERIFY(rig.processes.started.isEmpty());
    }
}

void UpdateRoadTest::updateFromTheVersionWindow()
{
    RoadRig rig;
    rig.version.getPushButton(0)->click();
    // Checked without waiting: on this way both scripts are started, in this order, and the
    // program's end is asked for before click() returns.
    QCOMPARE(rig.processes.started.size(), 2);
    QVERIFY(rig.processes.started.at(0).arguments.join(QLatin1Char(' ')).endsWith(QStringLiteral("/endWatch.sh")));
    QVERIFY(rig.processes.started.at(1).arguments.join(QLatin1Char(' ')).endsWith(QStringLiteral("/update.sh")));
    QCOMPARE(rig.ends, 1);
    // Neither the prompt's switch nor the main window is touched on this way.
    QVERIFY(rig.store.isEmpty());
    QCOMPARE(rig.hidden, 0);
}

void UpdateRoadTest::updateRefusedWhileBusy_data()
{
    QTest::addColumn<bool>("prompt");
    QTest::newRow("version window") << false;
    QTest::newRow("prompt") << true;
}

// Both ways to update ask archiveIdle and refuse with the same single message, leaving processes,
// store and program untouched.
void UpdateRoadTest::updateRefusedWhileBusy()
{
    QFETCH(bool, prompt);
    RoadRig rig;
    rig.idle = false;
    if (prompt) {
        rig.road->MaybeShowUpdatePrompt();
        rig.prompt.okButton()->click();
        // A refusal leaves the prompt open, so the person can confirm again once the archive work
        // is over.
        QVERIFY(rig.prompt.isVisible());
    } else {
        rig.version.getPushButton(0)->click();
    }
    QCOMPARE(rig.boxes.texts(), QStringList {QStringLiteral("请等待当前操作完成后再更新")});
    QVERIFY(RunPostedEvents(2));
    QVERIFY(rig.processes.started.isEmpty());
    QCOMPARE(rig.ends, 0);
    QVERIFY(rig.store.isEmpty());
}

// Creates the application object that the rig's widgets need before any test runs.
QTEST_MAIN(UpdateRoadTest)
#include "tst_update_road.moc"
