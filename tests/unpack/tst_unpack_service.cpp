// The unpack road end to end: the main window with the real engine asks the real varnix-service whether it may
// unpack real archives whose pack records carry allowed users, devices, time windows or the view-only mark, and acts
// on each answer; two questions in flight each act on their own archive; an expired login empties the stored token.
#include "RealArchives.h"
#include "ServiceProcess.h"
#include "UnpackRig.h"

#include "core/engine/CryptoWorkers.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "core/platform/DeploymentSettings.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/PackRecord.h"
#include "mainwindow/Widget.h"
#include "widgets/TitleBar.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace varnix;
using namespace varnix::test;

// Drives the main window against a running service process and compares the message boxes, the
// files on disk and the service's counters with what each case expects. One service with alice and
// bob lasts for the whole run, while each test gets its own rig and temporary folder. Logins and
// pack records go through the window's own pipeline, and Collect and WaitDone turn its callbacks
// into blocking calls. A pack has to be recorded before its archive is confirmed, since the answer
// rests on that record. After each test the rig must fall idle before it and the folder are taken
// down.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// The same password packs and unpacks, so a wrong password can never be the reason an archive
// stays closed.
const QString Password = QStringLiteral("unpack-pw1");
const QString ThisDevice = QStringLiteral("00-1A-2B-3C-4D-5E"); // the fixture's address
// Compared as a whole box text, not as a fragment, so a change of wording in the window breaks the
// refusal rows.
const QString Refused = QStringLiteral("您暂时没有此文件的解压权限！");

// What one request reported. The hooks write it while the test polls it, so both sides take the
// mutex for every access.
struct Outcome
{
    QMutex mutex;
    // Stays -1 if the request ends without a result, which cannot be taken for 200 or 501.
    int code = -1;
    QString token;
    bool done = false;
};

// Waits for a request sent with `hooks` built by Collect.
bool WaitDone(Outcome& outcome, int timeoutMs = 30000)
{
    // qWaitFor runs the event loop between checks, so work queued to this thread still gets done.
    // The lock is held only for one look at the flag, which leaves the hooks free to write. A
    // timeout gives false.
    return QTest::qWaitFor(
        [&]() {
            QMutexLocker lock(&outcome.mutex);
            return outcome.done;
        },
        timeoutMs);
}

// Builds hooks that copy a reply into the outcome. WaitDone looks only at the done flag, so a code
// or token counts only if its hook ran before the done hook.
RequestHooks Collect(Outcome* outcome)
{
    RequestHooks hooks;
    hooks.result = [outcome](int code, const QJsonObject&) {
        QMutexLocker lock(&outcome->mutex);
        outcome->code = code;
    };
    hooks.token = [outcome](const QString& token) {
        QMutexLocker lock(&outcome->mutex);
        outcome->token = token;
    };
    hooks.done = [outcome]() {
        QMutexLocker lock(&outcome->mutex);
        outcome->done = true;
    };
    return hooks;
}

// Logs a user in at the service through the window's own request pipeline; the token, or empty.
QString LogIn(RequestPipeline* pipeline, const QString& user, const QString& password)
{
    // The login carries the password enciphered with the deployment's key, not the plain text. If
    // the engine cannot encipher it, nothing is sent and the caller sees an empty token.
    const EngineTextResult cipher = EncipherText(password, DeploymentSettings::current().cipherKey);
    if (cipher.status != EngineCallStatus::Ok)
        return QString();
    Outcome outcome;
    // A request that could not be sent returns at once instead of waiting out the 30 seconds. This
    // only fetches a token: the window itself counts as logged in after the rig's logIn.
    if (!pipeline->SendLogin(QJsonObject {{"userName", user}, {"password", cipher.text}}, user, Collect(&outcome)))
        return QString();
    if (!WaitDone(outcome))
        return QString();
    QMutexLocker lock(&outcome.mutex);
    return outcome.token;
}

// The permissions a pack recorded.
struct Permissions
{
    // Mirrors the rule packed into the archive: 1001 for the restricted rows, and 1002 set by the
    // view-only row alone.
    QString permission = QStringLiteral("1001");
    QList<int> userIds;
    QStringList macs;
    QString beginTime;
    QString endTime;
};

// Records the pack of an archive at the service as the packer's program does; the reply's code.
int RecordPack(RequestPipeline* pipeline, const QString& token, const QString& archive, const QString& mark,
               const Permissions& permissions)
{
    // Copies the permissions next to facts read from the archive on disk, so the archive has to
    // exist before it is recorded.
    PackRecord::Fields fields;
    fields.type = PackRecord::PackType;
    fields.beginTime = permissions.beginTime;
    fields.endTime = permissions.endTime;
    fields.macs = permissions.macs;
    fields.userIds = permissions.userIds;
    fields.permission = permissions.permission;
    fields.fileName = QFileInfo(archive).fileName();
    fields.fileSize = QString::number(QFileInfo(archive).size());
    // Ties the record to the archive: this is the mark MakeArchive returned, and the later
    // question about the archive carries it too.
    fields.fileId = mark;
    fields.cpuid = QStringLiteral("user");
    fields.mac = ThisDevice;
    fields.userIdRow = QStringLiteral("user");
    Outcome outcome;
    // The wait is skipped when sending fails. Both a failed send and a timeout give -1, so a
    // caller comparing with 200 needs no separate check.
    if (!pipeline->SendSecretLogAdd(PackRecord::Body(fields), token, Collect(&outcome)) || !WaitDone(outcome))
        return -1;
    QMutexLocker lock(&outcome.mutex);
    return outcome.code;
}

// Writes whole seconds without a time zone, so the text means the zone of the given time. The
// callers pass local times.
QString Local(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test and each row of the
// table. The rows therefore share the service and its users but no files and no window.
class TestUnpackService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void permissionTable_data();
    void permissionTable();
    void twoQuestionsEachActOnTheirOwnArchive();
    void anExpiredLoginEmptiesTheStoredToken();

private:
    // A rig talking to `service`, with the token of the packer at hand.
    std::unique_ptr<UnpackRig> makeRig(const ServiceProcess& service);
    // Returns the archive's path, or an empty string if the source or the archive could not be
    // made. The mark is handed out separately because only recording the pack needs it.
    QString makeArchive(const QString& name, int rule, int size = 100 * 1024, quint32 volume = 0,
                        QString* mark = nullptr);

    // Its counters keep growing from row to row, so the tests compare differences and not totals.
    ServiceProcess m_service {{QStringLiteral("--pwhash-cost"), QStringLiteral("min")}};
    int m_alice = -1;
    int m_bob = -1;
    std::unique_ptr<UnpackRig> m_rig;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUnpackService::initTestCase()
{
    // An empty text means the real engine is there. Skipping here skips every test of the class,
    // since none can run without it.
    const QString missing = RealEngineMissing();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY2(m_service.start(), qPrintable(m_service.output()));
    m_alice = m_service.addUser(QStringLiteral("alice"), QStringLiteral("alice-pw-1"), QStringLiteral("Alice"),
                                QStringLiteral("A-001"));
    m_bob = m_service.addUser(QStringLiteral("bob"), QStringLiteral("bob-pw-22"), QStringLiteral("Bob"),
                              QStringLiteral("B-002"));
    // Checked here because the ids start as -1 and would otherwise go into a record's user list
    // unnoticed.
    QVERIFY(m_alice > 0 && m_bob > 0);
}

void TestUnpackService::init()
{
    // A new folder for each row lets every test reuse fixed names such as "a" and "out" without
    // meeting files of an earlier row.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestUnpackService::cleanup()
{
    // The rig is null when a test stopped before making one, and after the expired-login test,
    // which drops its own.
    if (m_rig)
        QVERIFY(m_rig->waitIdle());
    // The rig goes before the folder, so that no window is still working on files that are being
    // removed.
    m_rig.reset();
    m_dir.reset();
}

std::unique_ptr<UnpackRig> TestUnpackService::makeRig(const ServiceProcess& service)
{
    auto rig = std::make_unique<UnpackRig>(WidgetFixture::Engine::Real, service.baseUrl(), service.caFile());
    // Boxes shown while the window started are dropped, because the tests compare exact counts,
    // often zero.
    rig->fx.boxes.clear();
    return rig;
}

QString TestUnpackService::makeArchive(const QString& name, int rule, int size, quint32 volume, QString* mark)
{
    // Each source has its own folder but the same file name, so every archive unpacks to data.bin
    // and only size and target tell two archives apart.
    const QString source = m_dir->filePath(QStringLiteral("sources/") + name + QStringLiteral("/data.bin"));
    if (!WriteNoise(source, size))
        return QString();
    const QString archive = m_dir->filePath(QStringLiteral("archives/") + name + QStringLiteral(".vnx"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    const QString made = MakeArchive(archive, {source}, Password, static_cast<qint16>(rule), volume);
    // Set even when packing failed, and then empty. The returned path is the value to test.
    if (mark)
        *mark = made;
    return made.isEmpty() ? QString() : archive;
}

void TestUnpackService::permissionTable_data()
{
    // The rule is stored in the archive itself, while the restriction is what the service has on
    // record. A row needs both, because the rule makes the window ask and the record decides the
    // answer.
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("restriction");
    QTest::addColumn<QString>("user"); // who is logged in at the unpacking window
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("boxes"); // empty: the archive is unpacked
    QTest::addColumn<bool>("refusal"); // the service keeps its refusals

    // The star stands for the service's own reason, whose wording is left open. It still counts as
    // a box, so a refusal must show exactly two.
    const QStringList refused {QStringLiteral("*"), Refused};
    QTest::newRow("no rule, offline") << 0 << "none"
                                      << "" << false << QStringList {} << false;
    // Offline, a restricted archive is stopped by the window's own box. No question is judged, so
    // this row expects no refusal at the service.
    QTest::newRow("restricted, offline") << 1001 << "users"
                                         << "alice" << false
                                         << QStringList {QStringLiteral("当前文件解压需要登录账号经服务器验证！")}
                                         << false;
    QTest::newRow("allowed user") << 1001 << "users"
                                  << "alice" << true << QStringList {} << false;
    QTest::newRow("refused user") << 1001 << "users"
                                  << "bob" << true << refused << true;
    // No user is logged in here: the device alone must be enough.
    QTest::newRow("allowed device") << 1001 << "this device"
                                    << "" << true << QStringList {} << false;
    QTest::newRow("another device") << 1001 << "other device"
                                    << "" << true << refused << true;
    QTest::newRow("inside the time window") << 1001 << "window now"
                                            << "" << true << QStringList {} << false;
    QTest::newRow("outside the time window") << 1001 << "window later"
                                             << "" << true << refused << true;
    // Bob is not kept out by a user list. The view-only mark stops the unpacking without a refusal
    // being stored, so there is one box and no new judgment.
    QTest::newRow("view only") << 1002 << "view only"
                               << "bob" << true << QStringList {QStringLiteral("您只有查看目录的权限!")} << false;
}

void TestUnpackService::permissionTable()
{
    QFETCH(int, rule);
    QFETCH(QString, restriction);
    QFETCH(QString, user);
    QFETCH(bool, online);
    QFETCH(QStringList, boxes);
    QFETCH(bool, refusal);

    m_rig = makeRig(m_service);
    QVERIFY(m_rig->ready);
    Widget* window = m_rig->window;
    QString mark;
    const QString archive = makeArchive(QStringLiteral("a"), rule, 100 * 1024, 0, &mark);
    QVERIFY(!archive.isEmpty());

    // The packer (alice) recorded the pack with its permissions.
    const QString aliceToken = LogIn(window->pipeline(), QStringLiteral("alice"), QStringLiteral("alice-pw-1"));
    QVERIFY(!aliceToken.isEmpty());
    if (restriction != QLatin1String("none")) {
        Permissions permissions;
        // Taken once, so both ends of a window are counted from the same moment. The nearest end
        // is an hour away, which a slow run does not reach.
        const QDateTime now = QDateTime::currentDateTime();
        if (restriction == QLatin1String("users"))
            permissions.userIds = {m_alice};
        else if (restriction == QLatin1String("this device"))
            permissions.macs = QStringList {ThisDevice};
        else if (restriction == QLatin1String("other device"))
            permissions.macs = QStringList {QStringLiteral("AA-BB-CC-DD-EE-FF")};
        else if (restriction == QLatin1String("window now"))
            permissions.beginTime = Local(now.addSecs(-3600)), permissions.endTime = Local(now.addSecs(3600));
        else if (restriction == QLatin1String("window later"))
            permissions.beginTime = Local(now.addSecs(3600)), permissions.endTime = Local(now.addSecs(7200));
        else if (restriction == QLatin1String("view only"))
            permissions.permission = QStringLiteral("1002");
        QCOMPARE(RecordPack(window->pipeline(), aliceToken, archive, mark, permissions), 200);
    }
    // Rows without a user leave the window logged out, although alice's token was used to record
    // the pack.
    if (user == QLatin1String("alice"))
        m_rig->logIn(aliceToken);
    else if (user == QLatin1String("bob"))
        m_rig->logIn(LogIn(window->pipeline(), QStringLiteral("bob"), QStringLiteral("bob-pw-22")));
    // Only now, because the logins and the record above still have to reach the service.
    if (!online)
        window->session()->setNetworkOnline(false);
    // Read after the logins and the record, so the differences below come from the unpacking
    // alone.
    const QMap<QString, qint64> before = m_service.stats();

    const QString target = m_dir->filePath(QStringLiteral("out"));
    m_rig->chooseArchive(archive);
    m_rig->confirm(target, Password);

    if (boxes.isEmpty()) {
        // Waits for the full 102400 bytes and not for the file to exist, since it may appear
        // before it is completely written.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + QStringLiteral("/data.bin")).size() == 100 * 1024, 30000);
        QVERIFY(m_rig->waitIdle());
        QCOMPARE(m_rig->fx.boxes.count(), 0);
    } else {
        QVERIFY(m_rig->fx.boxes.waitForBoxes(boxes.size(), 30000));
        // Letting the window fall idle before counting catches a box that comes one too many.
        QVERIFY(m_rig->waitIdle());
        QStringList texts = m_rig->fx.boxes.texts();
        QCOMPARE(texts.size(), boxes.size());
        // A refusal shows the service's reason (any text) beside the flow's own box.
        for (const QString& expected : boxes) {
            if (expected != QLatin1String("*"))
                QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1Char('\n'))));
        }
        // A stopped archive must not even leave an empty target folder.
        QVERIFY(!QFileInfo::exists(target));
    }
    const QMap<QString, qint64> after = m_service.stats();
    // For the refused user the count rises by 1. The offline and view-only rows show a box too but
    // must leave it unchanged.
    QCOMPARE(after.value("judgments") - before.value("judgments"), refusal ? 1 : 0);
    // Each unpacked archive adds one record, the offline row included: the session is only marked
    // offline while the service keeps running.
    QCOMPARE(after.value("unpack_records") - before.value("unpack_records"), boxes.isEmpty() ? 1 : 0);
    QVERIFY(QFile::exists(archive));
}

void TestUnpackService::twoQuestionsEachActOnTheirOwnArchive()
{
    m_rig = makeRig(m_service);
    QVERIFY(m_rig->ready);
    Widget* window = m_rig->window;
    // Two archives of several volumes in one folder, each restricted to this device.
    QString markA;
    QString markB;
    // With volumes of 64 KiB, 200 KiB of noise needs about four and 150 KiB about three. The
    // different sizes also show later whether the two archives were swapped.
    const QString a = makeArchive(QStringLiteral("a"), 1001, 200 * 1024, 64 * 1024, &markA);
    const QString b = makeArchive(QStringLiteral("b"), 1001, 150 * 1024, 64 * 1024, &markB);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const QString folder = QFileInfo(a).absolutePath();
    // The star may match nothing, so the pattern finds a.vnx as well as names with a volume part
    // before the ending.
    const QStringList volumesA = QDir(folder).entryList({QStringLiteral("a.*vnx")}, QDir::Files);
    const QStringList volumesB = QDir(folder).entryList({QStringLiteral("b.*vnx")}, QDir::Files);
    QVERIFY(volumesA.size() >= 3 && volumesB.size() >= 3);
    const QString token = LogIn(window->pipeline(), QStringLiteral("alice"), QStringLiteral("alice-pw-1"));
    Permissions permissions;
    permissions.macs = QStringList {ThisDevice};
    QCOMPARE(RecordPack(window->pipeline(), token, a, markA, permissions), 200);
    QCOMPARE(RecordPack(window->pipeline(), token, b, markB, permissions), 200);

    // The question about a waits until b has been unpacked and its volumes deleted: a's answer comes last.
    QStringList aVolumesWhenBWasDone;
    // Holds back the request whose data has both a's mark and the hash field, so other requests
    // pass at once. It has to run off the window's thread, which must unpack b in the meantime.
    window->pipeline()->setHashFunction([&, folder, markA, volumesB](const QByteArray& data) {
        if (data.contains(markA.toUtf8()) && data.contains("vnxHash")) {
            // The deadline keeps a failed unpacking of b from blocking this request for good.
            QDeadlineTimer deadline(30000);
            while (!deadline.hasExpired() && !QDir(folder).entryList({QStringLiteral("b.*vnx")}, QDir::Files).isEmpty())
                QThread::msleep(20);
            // Listed before a's question goes out, so a's own deletion cannot have started and any
            // gap would be b's doing.
            aVolumesWhenBWasDone = QDir(folder).entryList({QStringLiteral("a.*vnx")}, QDir::Files);
        }
        // The real hash is still returned, so the request differs from a normal one only in its
        // timing.
        return RequestPipeline::DefaultHashFunction()(data);
    });

    const QString targetA = m_dir->filePath(QStringLiteral("out-a"));
    const QString targetB = m_dir->filePath(QStringLiteral("out-b"));
    m_rig->chooseArchive(a);
    m_rig->confirm(targetA, Password, true);
    // Chosen while the question about a is still open. An answer that acted on the window's
    // current choice would unpack or delete b in place of a.
    m_rig->chooseArchive(b);
    m_rig->confirm(targetB, Password, true);

    // An empty folder means that both archives were deleted with all their volumes. The limit is
    // longer here because a may be held back for up to 30 seconds first.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(targetA + QStringLiteral("/data.bin")).size() == 200 * 1024, 30000);
    QVERIFY(m_rig->waitIdle());
    // b's deletion left every volume of a alone; each archive went to its own folder.
    QCOMPARE(aVolumesWhenBWasDone, volumesA);
    // The size shows which archive landed here: 150 KiB is b, 200 KiB would be a.
    QCOMPARE(QFileInfo(targetB + QStringLiteral("/data.bin")).size(), 150 * 1024);
    QCOMPARE(QDir(targetA).entryList(QDir::Files), QStringList {QStringLiteral("data.bin")});
    QCOMPARE(QDir(targetB).entryList(QDir::Files), QStringList {QStringLiteral("data.bin")});
    QCOMPARE(m_rig->fx.boxes.count(), 0);
}

void TestUnpackService::anExpiredLoginEmptiesTheStoredToken()
{
    // A service of its own, because the token lifetime of two seconds would break the other tests.
    ServiceProcess shortLived {
        {QStringLiteral("--pwhash-cost"), QStringLiteral("min"), QStringLiteral("--token-ttl"), QStringLiteral("2")}};
    QVERIFY2(shortLived.start(), qPrintable(shortLived.output()));
    const int alice = shortLived.addUser(QStringLiteral("alice"), QStringLiteral("alice-pw-1"));
    QVERIFY(alice > 0);
    m_rig = makeRig(shortLived);
    QVERIFY(m_rig->ready);
    Widget* window = m_rig->window;
    QString mark;
    const QString archive = makeArchive(QStringLiteral("a"), 1001, 100 * 1024, 0, &mark);
    QVERIFY(!archive.isEmpty());

    const QString token = LogIn(window->pipeline(), QStringLiteral("alice"), QStringLiteral("alice-pw-1"));
    QVERIFY(!token.isEmpty());
    // Counted from the answer: the token was issued before it, so however long the login took, it has run out then.
    QDeadlineTimer expired(2500);
    Permissions permissions;
    // The id comes from this service. The one in m_alice belongs to the shared service and may
    // differ.
    permissions.userIds = {alice};
    // The record is kept even when the token has run out meanwhile (the reply then says so with 501).
    const int recorded = RecordPack(window->pipeline(), token, archive, mark, permissions);
    QVERIFY(recorded == 200 || recorded == 501);
    // Recording may already have met the expired token, so boxes shown up to here must not count
    // towards the single one expected below.
    m_rig->fx.boxes.clear();
    m_rig->logIn(token);
    // The token's lifetime runs out.
    while (!expired.hasExpired())
        QTest::qWait(50);

    const QString target = m_dir->filePath(QStringLiteral("out"));
    m_rig->chooseArchive(archive);
    m_rig->confirm(target, Password);
    QVERIFY(m_rig->fx.boxes.waitForBoxes(1, 30000));
    QVERIFY(m_rig->waitIdle());
    QCOMPARE(m_rig->fx.boxes.texts(), QStringList {QStringLiteral("与服务器断开连接，请重新登录!")});
    QVERIFY(m_rig->storedToken().isEmpty());
    QVERIFY(!window->session()->isLoggedIn());
    // Logging out empties the stored token and the logged-in state, but the session object still
    // holds the old token text.
    QCOMPARE(window->session()->token(), token);
    // The button text may change after the box appears, so this waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(window->titleBar()->getPushButton(0)->text(), QStringLiteral("登录"), 30000);
    QVERIFY(!QFileInfo::exists(target));
    m_rig->waitIdle();
    // Dropped here and not left to cleanup, because shortLived ends with this function and the
    // window must not outlive its service.
    m_rig.reset();
}

QTEST_MAIN(TestUnpackService)
#include "tst_unpack_service.moc"
