// The pack road end to end: the real engine and the real varnix-service over HTTPS. A logged-in user picks two
// allowed users at the service (one by a remark holding a bracket), types a device and a time window, and packs; the
// service then judges unpacks of that archive by its record, refuses a second record for its mark, lists the two
// users as recent, and the archive opens with its password.
#include "PackRig.h"
#include "ServiceProcess.h"

#include "core/engine/ArchiveOperation.h"
#include "core/engine/ArchiveWorkers.h"
#include "core/engine/CryptoWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressUI.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/DropDownList.h"
#include "flows/PackRoad.h"
#include "flows/ServiceRecords.h"
#include "mainwindow/Widget.h"
#include "widgets/TitleBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace varnix;
using namespace varnix::test;

namespace {

struct Reply
{
    QMutex mutex;
    int code = -1;
    QJsonObject body;
    bool done = false;
};

RequestHooks Collect(Reply* reply)
{
    RequestHooks hooks;
    hooks.result = [reply](int code, const QJsonObject& body) {
        QMutexLocker lock(&reply->mutex);
        reply->code = code;
        reply->body = body;
    };
    hooks.done = [reply]() {
        QMutexLocker lock(&reply->mutex);
        reply->done = true;
    };
    return hooks;
}

bool WaitDone(Reply* reply)
{
    return QTest::qWaitFor(
        [reply]() {
            QMutexLocker lock(&reply->mutex);
            return reply->done;
        },
        30000);
}

// The rule and file mark an archive carries, read by the engine.
bool ReadRule(const QString& archive, const QString& password, int* rule, QString* mark)
{
    auto* worker = new GetRule;
    QMutex mutex;
    bool read = false;
    QObject::connect(
        worker, &GetRule::SendRuleAndFileId, worker,
        [&](int value, const QString& text) {
            QMutexLocker lock(&mutex);
            *rule = value;
            *mark = text;
            read = true;
        },
        Qt::DirectConnection);
    QThread* thread = PrepareWorkerThread(worker, &GetRule::EndGetRule, [archive, password](GetRule* w) {
        w->Run(archive, QFileInfo(archive).path(), password);
    });
    QPointer<QThread> watched(thread);
    thread->start();
    const bool ended = QTest::qWaitFor([&]() { return watched.isNull() || watched->isFinished(); }, 30000);
    QMutexLocker lock(&mutex);
    return ended && read;
}

} // namespace

class TestPackService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void packWithPermissionsThenJudge();

private:
    // Logs `user` in at the service through the window's pipeline; returns the token, empty when refused.
    QString LogIn(const QString& user, const QString& password);
    // Judges an unpack of `mark` from `mac` with `token`; returns the reply code.
    int Judge(const QString& mark, const QString& mac, const QString& token, QString* data = nullptr);
    // Types into the picker's search and double-clicks the suggestion row that reads `row`.
    bool PickSuggestion(const QString& search, const QString& row);

    ServiceProcess m_service {{QStringLiteral("--pwhash-cost"), QStringLiteral("min")}};
    QMap<QString, int> m_ids;
    std::unique_ptr<PackRig> m_rig;
    Widget* w = nullptr;
};

void TestPackService::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    m_ids["alice"] = m_service.addUser("alice", "alice-pw-1", "Alice", "A-001", "Alice");
    m_ids["bob"] = m_service.addUser("bob", "bob-pw-22", "Bob", "B-002", "Sales (east");
    m_ids["carol"] = m_service.addUser("carol", "carol-pw-3", "Carol", "C-003", "Carol");
    m_ids["dave"] = m_service.addUser("dave", "dave-pw-4", "Dave", "D-004", "Dave");
    for (int id : m_ids)
        QVERIFY(id > 0);
}

void TestPackService::init()
{
    m_rig = std::make_unique<PackRig>(WidgetFixture::Engine::Real, m_service.baseUrl(), m_service.caFile());
    QVERIFY(m_rig->ready);
    w = m_rig->window;
}

void TestPackService::cleanup()
{
    QVERIFY(m_rig->waitIdle());
    m_rig.reset();
}

QString TestPackService::LogIn(const QString& user, const QString& password)
{
    const EngineTextResult enciphered = EncipherText(password, DeploymentSettings::current().cipherKey);
    if (enciphered.status != EngineCallStatus::Ok)
        return QString();
    QMutex mutex;
    QString token;
    bool done = false;
    RequestHooks hooks;
    hooks.token = [&](const QString& value) {
        QMutexLocker lock(&mutex);
        token = value;
    };
    hooks.done = [&]() {
        QMutexLocker lock(&mutex);
        done = true;
    };
    const QJsonObject body {{"userName", user}, {"password", enciphered.text}};
    if (!w->pipeline()->SendLogin(body, user, hooks))
        return QString();
    const bool answered = QTest::qWaitFor(
        [&]() {
            QMutexLocker lock(&mutex);
            return done;
        },
        30000);
    if (!answered || !QTest::qWaitFor([]() { return RunningRequestThreads() == 0; }, 30000))
        return QString();
    QMutexLocker lock(&mutex);
    return token;
}

int TestPackService::Judge(const QString& mark, const QString& mac, const QString& token, QString* data)
{
    w->session()->setToken(token);
    Reply reply;
    if (!w->records()->JudgmentDecrypt(mark, mac, Collect(&reply)) || !WaitDone(&reply))
        return -1;
    QMutexLocker lock(&reply.mutex);
    if (data)
        *data = reply.body.value("data").toString();
    return reply.code;
}

bool TestPackService::PickSuggestion(const QString& search, const QString& row)
{
    w->packRoad()->userPicker()->getLineEdit(0)->setText(search);
    QListWidget* suggestions = w->packRoad()->userSuggestions()->getListWidget(0);
    QListWidgetItem* found = nullptr;
    const bool listed = QTest::qWaitFor(
        [&]() {
            const QList<QListWidgetItem*> rows = suggestions->findItems(row, Qt::MatchExactly);
            found = rows.isEmpty() ? nullptr : rows.first();
            return found != nullptr;
        },
        30000);
    if (!listed)
        return false;
    emit suggestions->itemDoubleClicked(found);
    return true;
}

void TestPackService::packWithPermissionsThenJudge()
{
    TempFolders& folders = m_rig->fx.folders;
    const QByteArray content = QByteArray("traced content ").repeated(4096);
    folders.writeFile("src/report/a.txt", content);
    folders.writeFile("src/report/sub/b.txt", "b");
    const QString source = folders.path("src/report");

    // Logged in as the packer: the token from the service, the title bar and the user-id field as a login leaves
    // them.
    const QString aliceToken = LogIn("alice", "alice-pw-1");
    QVERIFY2(!aliceToken.isEmpty(), qPrintable(m_rig->fx.boxes.texts().join('|')));
    w->session()->setToken(aliceToken);
    w->session()->setLoggedIn(true);
    w->store()->write("Token", aliceToken);
    w->titleBar()->getPushButton(0)->setText("Alice");
    w->packRoad()->dialog()->getLineedit(6)->setText(QString::number(m_ids["alice"]));

    m_rig->select({m_rig->addRow(source)}, folders.path("src"));
    m_rig->openDialog();
    QCOMPARE(m_rig->proposedName(), folders.path("src/report.vnx"));

    // Two users found at the service; the remark of the first holds a "(".
    w->packRoad()->dialog()->getPushButton(4)->click();
    QVERIFY(w->packRoad()->userPicker()->isVisible());
    QVERIFY(PickSuggestion("Sales", "Sales (east(B-002)"));
    QVERIFY(PickSuggestion("C-003", "Carol(C-003)"));
    w->packRoad()->userPicker()->close();
    QCOMPARE(w->packRoad()->allowedUsers()->AllowedUserIds(), (QList<int> {m_ids["bob"], m_ids["carol"]}));

    // A device typed with colons, and a time window around now.
    w->packRoad()->dialog()->getPushButton(6)->click();
    w->packRoad()->dialog()->getListWidget(Maclist)->item(0)->setText("aa:bb:cc:dd:ee:ff");
    const QDateTime now = QDateTime::currentDateTime();
    m_rig->setTimeWindow(now.addSecs(-3600), now.addSecs(3600));
    m_rig->confirm("secret12", "secret12");
    QVERIFY(m_rig->waitIdle());
    QTRY_COMPARE_WITH_TIMEOUT(m_service.stats().value("pack_records"), qint64(1), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(RunningRequestThreads() == 0, 30000);
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {});

    const QString archive = folders.path("src/report.vnx");
    int rule = 0;
    QString mark;
    QVERIFY(ReadRule(archive, "secret12", &rule, &mark));
    QCOMPARE(rule, 1001);
    QCOMPARE(mark.size(), 64);

    // The service judges by the record: an allowed user on the allowed device.
    const QString bobToken = LogIn("bob", "bob-pw-22");
    const QString daveToken = LogIn("dave", "dave-pw-4");
    QVERIFY(!bobToken.isEmpty() && !daveToken.isEmpty());
    QString data;
    QCOMPARE(Judge(mark, "AA-BB-CC-DD-EE-FF", bobToken, &data), 200);
    QCOMPARE(data, QString("1001"));
    QCOMPARE(Judge(mark, "aa:bb:cc:dd:ee:ff", bobToken), 200);
    QCOMPARE(Judge(mark, "AA-BB-CC-DD-EE-FF", daveToken), 500);
    QCOMPARE(Judge(mark, "11:22:33:44:55:66", bobToken), 500);
    // Each refusal says why, in the service's words.
    QVERIFY(m_rig->fx.boxes.waitForBoxes(2, 30000));
    QCOMPARE(m_rig->fx.boxes.texts(), (QStringList {"当前用户没有解压此文件的权限", "当前设备不允许解压此文件"}));
    m_rig->fx.boxes.clear();

    // A second pack record for the same mark is refused, and the first one stays.
    w->session()->setToken(aliceToken);
    PackRecord::PackPermissions open;
    w->records()->AddSecretLog(PackRecord::PackFields(open, "report.vnx", "100", mark, QString(), QString()));
    QVERIFY(m_rig->fx.boxes.waitForBoxes(1, 30000));
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {"该文件已登记，不能重复登记"});
    QCOMPARE(m_service.stats().value("pack_records"), qint64(1));
    QCOMPARE(Judge(mark, "aa-bb-cc-dd-ee-ff", daveToken), 500);
    QVERIFY(m_rig->fx.boxes.waitForBoxes(2, 30000));
    m_rig->fx.boxes.clear();

    // The two users are the packer's recent ones now.
    w->session()->setToken(aliceToken);
    w->packRoad()->dialog()->getPushButton(4)->click();
    QTreeWidget* recent = w->packRoad()->userPicker()->getTreeWidget(0);
    QTRY_COMPARE_WITH_TIMEOUT(recent->topLevelItemCount(), 2, 30000);
    QStringList nickNames {recent->topLevelItem(0)->text(0), recent->topLevelItem(1)->text(0)};
    nickNames.sort();
    QCOMPARE(nickNames, (QStringList {"Bob", "Carol"}));
    w->packRoad()->userPicker()->close();

    // The archive opens with its password, and not with another.
    const QString out = folders.path("out");
    QVERIFY(QDir().mkpath(out));
    ArchiveOutcome unpacked;
    bool ended = false;
    ArchiveCallbacks callbacks;
    callbacks.finished = [&](const ArchiveOutcome& outcome) {
        unpacked = outcome;
        ended = true;
    };
    QVERIFY(StartArchiveOperation(ArchiveRequest::unpack(archive, out, "secret12", {0}), w, callbacks));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QCOMPARE(unpacked.error, 0);
    QFile extracted(out + "/report/a.txt");
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QCOMPARE(extracted.readAll(), content);
    ended = false;
    QVERIFY(
        StartArchiveOperation(ArchiveRequest::unpack(archive, folders.path("out2"), "wrong-pw", {0}), w, callbacks));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QCOMPARE(unpacked.error, 3);
}

QTEST_MAIN(TestPackService)
#include "tst_pack_service.moc"
