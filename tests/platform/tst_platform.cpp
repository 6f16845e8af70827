/*
 * Tests folder lookup, free space, hardware facts, deployment settings, posted message boxes and
 * size scaling against real temporary folders, real threads and small doubles. Much of this code
 * reads process-wide state: environment variables, and instances that setInstance replaces. The
 * folder tests therefore unset their overrides when they are done, and a local double passed to
 * setInstance is taken out again with nullptr. The tests with a worker thread let it end first and
 * run the event loop afterwards, which tells a posted box from one shown at once.
 */
#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"
#include "core/platform/DeviceFacts.h"
#include "core/platform/FreeSpace.h"
#include "core/platform/MessageSink.h"
#include "core/platform/ProcessControl.h"
#include "core/platform/UiScale.h"

#include "MessageRecorder.h"
#include "TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace varnix;

// Makes the type known to QVariant, so that a list of it can be a column in macChoice_data. The
// macro has to stand outside every namespace, hence the qualified name.
Q_DECLARE_METATYPE(varnix::InterfaceFacts)

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void dataFolderIsPerUserAndPrivate();
    void storeFileIsOwnerOnly();
    void programFolderFollowsEnvironment();
    void runtimeAndConfigurationFolders();

    void nearestExistingFolder();
    void freeSpaceOfMissingTarget();

    void processorIdHas32HexDigits();
    void processorIdFormat();
    // Qt Test pairs this slot with macChoice by its name and runs macChoice once for each row
    // added here; renaming one of the two without the other breaks the link.
    void macChoice_data();
    void macChoice();
    void macDashForm();

    void deploymentDefaults();
    void deploymentFromFile();

    void postedBoxArrivesOnGuiThread();
    void askAnswersScripted();
    void askOffTheGuiThreadIsPostedInstead();

    void scaleTruncatesPerValue_data();
    void scaleTruncatesPerValue();
};

void TestPlatform::dataFolderIsPerUserAndPrivate()
{
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("nested/Varnix"));
    qputenv("VARNIX_DATA_DIR", data.toLocal8Bit());
    SystemAppPaths paths;
    QCOMPARE(paths.dataDir(), QDir::cleanPath(data));
    QVERIFY(paths.ensureDataDir());
    const QFileInfo info(data);
    QVERIFY(info.isDir());
    const auto perms = info.permissions();
    QVERIFY(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner)
            && perms.testFlag(QFileDevice::ExeOwner));
    // The group and others get nothing at all.
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masking keeps the six group and other bits: mode 0700 gives 0, while 0750 would leave two
    // bits set and fail.
    QCOMPARE(int(perms & groupOrOther), 0);
    QCOMPARE(paths.dataFile(QStringLiteral("mycfg.cof")), QDir::cleanPath(data) + QStringLiteral("/mycfg.cof"));

    // Without the override the folder is the user's application data folder, under the home folder.
    qunsetenv("VARNIX_DATA_DIR");
    // The same object answers differently once the variable is gone, so dataDir has to read the
    // environment on each call and must not keep the path found at first.
    const QString fallback = paths.dataDir();
    QVERIFY2(fallback.endsWith(QStringLiteral("/Varnix")), qPrintable(fallback));
    QVERIFY2(fallback.startsWith(QDir::homePath()), qPrintable(fallback));
}

void TestPlatform::storeFileIsOwnerOnly()
{
    test::TempFolders folders;
    QVERIFY(AppPaths::instance().ensureDataDir());
    const QString store = AppPaths::instance().dataFile(QStringLiteral("mycfg.cof"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[config]\n");
    file.close();
    QVERIFY(restrictToOwner(store));
    const auto perms = QFileInfo(store).permissions();
    QVERIFY(perms.testFlag(QFileDevice::ReadOwner));
    QVERIFY(perms.testFlag(QFileDevice::WriteOwner));
    QVERIFY(!perms.testFlag(QFileDevice::ReadGroup));
    QVERIFY(!perms.testFlag(QFileDevice::ReadOther));
    // A folder needs the owner's execute bit to be entered, a data file does not; so the bit that
    // dataFolderIsPerUserAndPrivate demands must be absent here.
    QVERIFY(!perms.testFlag(QFileDevice::ExeOwner));
}

void TestPlatform::programFolderFollowsEnvironment()
{
    QTemporaryDir dir;
    qputenv("VARNIX_PROGRAM_DIR", dir.path().toLocal8Bit());
    SystemAppPaths paths;
    QCOMPARE(paths.programDir(), QDir::cleanPath(dir.path()));
    qunsetenv("VARNIX_PROGRAM_DIR");
    QCOMPARE(paths.programDir(), QCoreApplication::applicationDirPath());
}

void TestPlatform::runtimeAndConfigurationFolders()
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("run/v"));
    const QString config = dir.filePath(QStringLiteral("conf/v"));
    qputenv("VARNIX_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("VARNIX_CONFIG_DIR", config.toLocal8Bit());
    SystemAppPaths paths;
    QCOMPARE(paths.runtimeDir(), runtime);
    QCOMPARE(paths.configDir(), config);
    QVERIFY(paths.ensureRuntimeDir());
    QVERIFY(paths.ensureConfigDir());
    for (const QString& folder : {runtime, config}) {
        const auto perms = QFileInfo(folder).permissions();
        QVERIFY(perms.testFlag(QFileDevice::ExeOwner));
        QCOMPARE(int(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)), 0);
    }

    // Without the overrides: the session's runtime folder, else a per-user folder in the temporary folder; the
    // configuration folder lies in the user's configuration folder. Neither is the data folder.
    qunsetenv("VARNIX_RUNTIME_DIR");
    qunsetenv("VARNIX_CONFIG_DIR");
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    QCOMPARE(paths.runtimeDir(), QDir::cleanPath(dir.path()) + QStringLiteral("/varnix"));
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY2(paths.runtimeDir().startsWith(QDir::tempPath() + QStringLiteral("/varnix-")),
             qPrintable(paths.runtimeDir()));
    QVERIFY(paths.runtimeDir() != paths.dataDir());
    QVERIFY2(paths.configDir().startsWith(QDir::homePath()), qPrintable(paths.configDir()));
    QVERIFY(paths.configDir() != paths.dataDir());
    qputenv("XDG_RUNTIME_DIR", xdg);

    // The test double keeps its own folders.
    FixedAppPaths fixed(QStringLiteral("/d"), QStringLiteral("/p"), QStringLiteral("/r"), QStringLiteral("/c"));
    QCOMPARE(fixed.runtimeDir(), QStringLiteral("/r"));
    QCOMPARE(fixed.configDir(), QStringLiteral("/c"));
}

// The function climbs from the path to the nearest ancestor that is a folder, so the space for a
// target can be asked for before the target is created.
void TestPlatform::nearestExistingFolder()
{
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a")));
    QFile file(root + QStringLiteral("/a/file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QCOMPARE(NearestExistingFolder(root + QStringLiteral("/a")), root + QStringLiteral("/a"));
    // Traced: d.vnx, c and b do not exist, so three steps up lead to a.
    QCOMPARE(NearestExistingFolder(root + QStringLiteral("/a/b/c/d.vnx")), root + QStringLiteral("/a"));
    // A file is not a folder: its folder is measured.
    QCOMPARE(NearestExistingFolder(root + QStringLiteral("/a/file.txt")), root + QStringLiteral("/a"));
    QCOMPARE(NearestExistingFolder(QString()), QString());
    QCOMPARE(NearestExistingFolder(QStringLiteral("/no-such-folder-xyz/deeper")), QStringLiteral("/"));
}

void TestPlatform::freeSpaceOfMissingTarget()
{
    QTemporaryDir dir;
    SystemFreeSpace space;
    const qint64 missing = space.freeBytes(dir.filePath(QStringLiteral("not/yet/there/archive.vnx")));
    const qint64 existing = space.freeBytes(dir.path());
    QVERIFY2(missing > 0, qPrintable(QString::number(missing)));
    // Same volume: the same measurement, give or take what other processes write meanwhile.
    QVERIFY(qAbs(missing - existing) < 64 * 1024 * 1024);
    // -1 marks a path that cannot be measured, which differs from 0 for a full volume.
    QCOMPARE(space.freeBytes(QString()), qint64(-1));

    FixedFreeSpace fixed(5242879);
    FreeSpace::setInstance(&fixed);
    QCOMPARE(FreeSpace::instance().freeBytes(QStringLiteral("/anything")), qint64(5242879));
    // The double is a local variable, so the seam must let go of it before the function returns;
    // the last check shows that real measuring is back.
    FreeSpace::setInstance(nullptr);
    QVERIFY(FreeSpace::instance().freeBytes(dir.path()) > 0);
}

void TestPlatform::processorIdHas32HexDigits()
{
    // Four registers of 32 bits at eight hexadecimal digits each give 32 characters. The pattern
    // is anchored at both ends and admits upper case alone, so a prefix such as 0x or a separator
    // fails.
    const QString id = SystemDeviceFacts().processorId();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch(), qPrintable(id));
}

// The values arrive in the order EAX, EBX, ECX, EDX and are printed in that order. ECX holds
// "ntel" and EDX "ineI", so the vendor name does not come out in reading order; reordering the
// registers to make it readable would change the identifier.
void TestPlatform::processorIdFormat()
{
    // Leaf 0 of an Intel processor: highest leaf 0x16, vendor "GenuineIntel" in EBX, EDX, ECX.
    QCOMPARE(FormatProcessorId({0x16, 0x756E6547, 0x6C65746E, 0x49656E69}),
             QStringLiteral("00000016756E65476C65746E49656E69"));
    // Each value is padded to eight digits: 0xF becomes 0000000F. Without the padding the length
    // would vary with the values.
    QCOMPARE(FormatProcessorId({0, 0, 0, 0xF}), QStringLiteral("0000000000000000000000000000000F"));
}

void TestPlatform::macChoice_data()
{
    QTest::addColumn<QList<InterfaceFacts>>("interfaces");
    QTest::addColumn<QString>("expected");
    // The second flag says whether the interface is running, the third whether it is the loopback.
    // Of the three flags, unplugged differs from wireless in the second alone, so its row tests
    // that flag by itself.
    const InterfaceFacts loopback {true, true, true, QStringLiteral("00:00:00:00:00:00")};
    const InterfaceFacts unplugged {true, false, false, QStringLiteral("AA:BB:CC:00:00:01")};
    const InterfaceFacts wireless {true, true, false, QStringLiteral("AA:BB:CC:00:00:02")};
    const InterfaceFacts tunnel {true, true, false, QString()};
    QTest::newRow("empty list") << QList<InterfaceFacts> {} << QString();
    QTest::newRow("loopback only") << QList<InterfaceFacts> {loopback} << QString();
    QTest::newRow("skips loopback and unplugged")
        << QList<InterfaceFacts> {loopback, unplugged, wireless} << wireless.hardwareAddress;
    // The first running interface that is not the loopback decides, even without an address:
    // tunnel wins and the result is empty, though wireless behind it has one.
    QTest::newRow("first running has no address") << QList<InterfaceFacts> {tunnel, wireless} << QString();
}

void TestPlatform::macChoice()
{
    QFETCH(QList<InterfaceFacts>, interfaces);
    QFETCH(QString, expected);
    QCOMPARE(ChooseMacAddress(interfaces), expected);
}

void TestPlatform::macDashForm()
{
    QCOMPARE(MacDashForm(QStringLiteral("00:1A:2B:3C:4D:5E")), QStringLiteral("00-1A-2B-3C-4D-5E"));
    QCOMPARE(MacDashForm(QString()), QString());
}

void TestPlatform::deploymentDefaults()
{
    test::TempFolders folders;
    qunsetenv("VARNIX_SETTINGS");
    // No varnix.ini in the program folder: the shipped values.
    const DeploymentSettings s = DeploymentSettings::fromFile(DeploymentSettings::settingsFilePath());
    QCOMPARE(DeploymentSettings::settingsFilePath(), folders.programDir() + QStringLiteral("/varnix.ini"));
    QCOMPARE(s.cipherKey, QStringLiteral("qarudelmivopesta#7315"));
    QCOMPARE(s.defaultArchivePassword, QStringLiteral("tarquoBelmizu"));
    QVERIFY(s.serviceBase.endsWith(QStringLiteral("/varnix/")));
    QCOMPARE(s.requestTimeoutMs, 30000);
    QVERIFY(s.creatorOrg.isEmpty() && s.creatorContact.isEmpty() && s.creatorPhone.isEmpty());
    QCOMPARE(s.engineLibraryPath(), folders.programDir() + QStringLiteral("/libVarnixCore.so"));
}

void TestPlatform::deploymentFromFile()
{
    test::TempFolders folders;
    const QString ini = folders.writeFile(QStringLiteral("program/varnix.ini"),
                                          "[deployment]\n"
                                          "serviceBase=https://archive.example.org/varnix\n"
                                          "requestTimeoutMs=abc\n"
                                          "caFile=/etc/varnix/ca.pem\n"
                                          "creatorOrg=\"研发部\"\n"
                                          "engineLibrary=lib/custom.so\n");
    const DeploymentSettings s = DeploymentSettings::fromFile(ini);
    // The file gives the address without a final slash and gets one here; the default base ends in
    // one too, so a name can be appended to either.
    QCOMPARE(s.serviceBase, QStringLiteral("https://archive.example.org/varnix/"));
    QCOMPARE(s.requestTimeoutMs, 30000); // not a number: the default stays
    QCOMPARE(s.caFile, QStringLiteral("/etc/varnix/ca.pem"));
    QCOMPARE(s.creatorOrg, QStringLiteral("研发部"));
    QCOMPARE(s.cipherKey, QStringLiteral("qarudelmivopesta#7315"));
    // A relative library path is joined to the program folder, not to the folder the process was
    // started in.
    QCOMPARE(s.engineLibraryPath(), folders.programDir() + QStringLiteral("/lib/custom.so"));

    DeploymentSettings::setCurrent(s);
    QCOMPARE(DeploymentSettings::current().serviceBase, s.serviceBase);
}

void TestPlatform::postedBoxArrivesOnGuiThread()
{
    test::MessageRecorder recorder;
    QThread* worker = QThread::create([] { PostWarningBox(QStringLiteral("解压失败，请检查dll文件是否存在！")); });
    worker->start();
    // wait blocks this thread without running its events, so the posted box is still in the queue
    // when it returns. Spinning an event loop here would deliver the box and spoil the check for
    // 0.
    QVERIFY(worker->wait(30000));
    delete worker;
    // Nothing is shown until the GUI thread runs its events.
    QCOMPARE(recorder.count(), 0);
    QVERIFY(recorder.waitForBoxes(1));
    const MessageBoxRequest box = recorder.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QCOMPARE(box.text, QStringLiteral("解压失败，请检查dll文件是否存在！"));
    QCOMPARE(box.buttons, int(MessageBoxRequest::Ok));
    QCOMPARE(box.icon, MessageBoxRequest::Warning);
}

void TestPlatform::askAnswersScripted()
{
    test::MessageRecorder recorder;
    MessageBoxRequest question;
    question.title = QStringLiteral("warning");
    question.text = QStringLiteral("?");
    question.buttons = MessageBoxRequest::Yes | MessageBoxRequest::No;
    question.defaultButton = MessageBoxRequest::No;
    // With no answer queued the recorder returns the question's default button, here No; a queued
    // answer takes its place for the next question.
    QCOMPARE(MessageSink::instance().ask(question), int(MessageBoxRequest::No));
    recorder.queueAnswer(MessageBoxRequest::Yes);
    QCOMPARE(MessageSink::instance().ask(question), int(MessageBoxRequest::Yes));
    QCOMPARE(recorder.count(), 2);
}

void TestPlatform::askOffTheGuiThreadIsPostedInstead()
{
    // A worker must use the queued form; a blocking box on its thread would build widgets off the GUI thread. The
    // box still reaches the person, and the worker gets no answer, never the default one.
    test::MessageRecorder recorder;
    MessageBoxRequest question;
    question.title = QStringLiteral("warning");
    question.text = QStringLiteral("删除源文件？");
    question.buttons = MessageBoxRequest::Yes | MessageBoxRequest::No;
    // With Yes as the default, a worker handed the default would be told to delete the files, and
    // the comparison with NoButton would fail.
    question.defaultButton = MessageBoxRequest::Yes;
    int answer = -1;
    QThread* worker = QThread::create([&answer, question]() { answer = MessageSink::instance().ask(question); });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;
    QCOMPARE(answer, int(MessageBoxRequest::NoButton));
    QVERIFY(recorder.waitForBoxes(1));
    QCOMPARE(recorder.texts(), QStringList {question.text});
    QCOMPARE(recorder.boxes().first().buttons, question.buttons);
}

// The product is cut, not rounded: 30 * 1.25 = 37.5 gives 37 and 7 * 1.5 = 10.5 gives 10, where
// rounding would give 38 and 11. As each value is cut on its own, two heights of 30 add up to 74
// at 1.25, not to the 75 of a scaled 60.
void TestPlatform::scaleTruncatesPerValue_data()
{
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("expected");
    QTest::newRow("96 dpi keeps base") << 30.0 << 1.0 << 30;
    QTest::newRow("title bar 30 at 1.25") << 30.0 << 1.25 << 37;
    QTest::newRow("title bar 25 at 1.25") << 25.0 << 1.25 << 31;
    QTest::newRow("font 14 at 1.5") << 14.0 << 1.5 << 21;
    QTest::newRow("odd value at 1.5") << 7.0 << 1.5 << 10;
    QTest::newRow("120 dpi from ratio") << 30.0 << 120.0 / 96.0 << 37;
    QTest::newRow("144 dpi from ratio") << 14.0 << 144.0 / 96.0 << 21;
    QTest::newRow("zero") << 0.0 << 1.25 << 0;
}

void TestPlatform::scaleTruncatesPerValue()
{
    QFETCH(double, base);
    QFETCH(double, scale);
    QFETCH(int, expected);
    QCOMPARE(Scaled(base, scale), expected);
    FixedUiScale fixed(scale);
    UiScale::setInstance(&fixed);
    QCOMPARE(Scaled(base, UiScale::instance().scale()), expected);
    UiScale::setInstance(nullptr);
}

// A QCoreApplication is enough: it gives the event loop that posted boxes need and the path behind
// applicationDirPath, without a display.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
