// One Varnix per user: the decision a later start makes (in-process, boxes recorded), and with real processes: a
// second start without arguments brings the first one's window up and ends with 0, and a start after the first was
// killed takes over its lock.
#include "MessageRecorder.h"

#include "app/SingleInstance.h"

#include "core/platform/AppPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace varnix;
using namespace varnix::test;

namespace {

// Reads the process's output into `seen` until it holds `text`; false when the process ends or time runs out.
bool waitForOutput(QProcess* process, QByteArray& seen, const char* text, int timeoutMs = 180000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!seen.contains(text)) {
        if (deadline.hasExpired())
            return false;
        if (process->state() == QProcess::NotRunning && process->bytesAvailable() == 0) {
            qWarning().noquote() << "process ended:" << seen.right(2000);
            return false;
        }
        process->waitForReadyRead(200);
        seen += process->readAll();
    }
    return true;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceIsRefused();
    void laterStartWhileTheFirstRuns_data();
    void laterStartWhileTheFirstRuns();
    void noWindowToShow_data();
    void noWindowToShow();
    void lockIsReleasedWithTheInstance();
    void leftoverSocketFileIsReplaced();
    void runtimeFolderMustBeTheUsersAlone_data();
    void runtimeFolderMustBeTheUsersAlone();

    void secondProcessWithoutArgumentsShowsTheFirst();
    void startAfterKillTakesOver();

private:
    // A Varnix process with folders of its own under `root`, pointed at a service that does not answer.
    QProcess* startVarnix(const QString& root, const QStringList& arguments);
};

void TestSingleInstance::secondInstanceIsRefused()
{
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    QVERIFY(first.acquire());
    QVERIFY(first.isPrimary());
    SingleInstance second(runtime.path());
    QVERIFY(!second.acquire());
    QVERIFY(!second.isPrimary());
    QCOMPARE(second.folderProblem(), QString());
    // The lock and the socket live in the runtime folder given, nowhere else.
    QVERIFY(QFile::exists(QDir(runtime.path()).filePath(QStringLiteral("varnix.lock"))));
    QVERIFY(QFile::exists(QDir(runtime.path()).filePath(QStringLiteral("varnix.sock"))));
}

void TestSingleInstance::laterStartWhileTheFirstRuns_data()
{
    QTest::addColumn<bool>("withArguments");
    QTest::addColumn<int>("shown"); // how often the first was asked to show its window
    QTest::addColumn<QString>("box"); // the later start's box, empty for none
    QTest::newRow("with arguments: a warning only") << true << 0 << QStringLiteral("当前程序正在运行！");
    QTest::newRow("without arguments: the first shows its window") << false << 1 << QString();
}

void TestSingleInstance::laterStartWhileTheFirstRuns()
{
    QFETCH(bool, withArguments);
    QFETCH(int, shown);
    QFETCH(QString, box);
    QTemporaryDir runtime;
    MessageRecorder boxes;
    SingleInstance first(runtime.path());
    QVERIFY(first.acquire());
    int asked = 0;
    first.setShowHandler([&asked]() {
        ++asked;
        return true;
    });
    SingleInstance later(runtime.path());
    QVERIFY(!later.acquire());
    QCOMPARE(HandOverToRunningInstance(later, withArguments), 0);
    QCOMPARE(asked, shown);
    QCOMPARE(boxes.texts(), box.isEmpty() ? QStringList() : QStringList({box}));
    if (!box.isEmpty()) {
        QCOMPARE(boxes.boxes().first().title, QString());
        QCOMPARE(boxes.boxes().first().icon, MessageBoxRequest::Warning);
    }
}

void TestSingleInstance::noWindowToShow_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("its window is kept hidden by a command-line task") << "hidden";
    QTest::newRow("it has no window yet") << "no handler";
    QTest::newRow("nobody listens") << "not listening";
}

void TestSingleInstance::noWindowToShow()
{
    QFETCH(QString, first);
    QTemporaryDir runtime;
    MessageRecorder boxes;
    SingleInstance running(runtime.path());
    QVERIFY(running.acquire());
    if (first == QLatin1String("hidden"))
        running.setShowHandler([]() { return false; });
    if (first == QLatin1String("not listening"))
        QVERIFY(QFile::remove(running.socketPath()));
    SingleInstance later(runtime.path());
    QVERIFY(!later.acquire());
    QCOMPARE(HandOverToRunningInstance(later, false), 0);
    QCOMPARE(boxes.count(), 1);
    const MessageBoxRequest box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.text, QStringLiteral("未找到应用程序窗口"));
    QCOMPARE(box.icon, MessageBoxRequest::Critical);
}

void TestSingleInstance::lockIsReleasedWithTheInstance()
{
    QTemporaryDir runtime;
    {
        SingleInstance first(runtime.path());
        QVERIFY(first.acquire());
    }
    SingleInstance next(runtime.path());
    QVERIFY(next.acquire());
}

void TestSingleInstance::leftoverSocketFileIsReplaced()
{
    QTemporaryDir runtime;
    QFile leftover(QDir(runtime.path()).filePath(QStringLiteral("varnix.sock")));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    MessageRecorder boxes;
    SingleInstance first(runtime.path());
    QVERIFY(first.acquire());
    first.setShowHandler([]() { return true; });
    SingleInstance later(runtime.path());
    QVERIFY(!later.acquire());
    QVERIFY(later.askToShow());
}

void TestSingleInstance::runtimeFolderMustBeTheUsersAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("needsRoot"); // the folder of another user is made with chown
    QTest::newRow("the user's own, open to all before") << "own open" << true << false;
    QTest::newRow("missing") << "missing" << true << false;
    QTest::newRow("another user's, open to all") << "other open" << false << true;
    QTest::newRow("another user's, closed") << "other closed" << false << true;
    QTest::newRow("another user's link to the user's folder") << "other link" << false << true;
    QTest::newRow("a file in its place") << "file" << false << false;
    QTest::newRow("cannot be created") << "under a file" << false << false;
}

void TestSingleInstance::runtimeFolderMustBeTheUsersAlone()
{
    QFETCH(QString, kind);
    QFETCH(bool, usable);
    QFETCH(bool, needsRoot);
#ifdef Q_OS_WIN
    QSKIP("owners and modes of folders are not checked on Windows");
#else
    if (needsRoot && ::getuid() != 0)
        QSKIP("a folder of another user is made with chown, which needs root");
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("varnix-1000"));
    const QByteArray native = QFile::encodeName(folder);
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    if (kind == QLatin1String("own open") || kind.startsWith(QLatin1String("other "))) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, open));
    }
    if (kind == QLatin1String("other open") || kind == QLatin1String("other closed")) {
        QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
        if (kind == QLatin1String("other closed"))
            QVERIFY(QFile::setPermissions(folder,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    if (kind == QLatin1String("other link")) {
        QVERIFY(
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString link = root.filePath(QStringLiteral("varnix-link"));
        QVERIFY(QFile::link(folder, link));
        QVERIFY(::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0);
        folder = link;
    }
    if (kind == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (kind == QLatin1String("under a file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        folder += QStringLiteral("/runtime");
    }

    MessageRecorder boxes;
    SingleInstance instance(folder);
    QCOMPARE(instance.acquire(), usable);
    QCOMPARE(instance.isPrimary(), usable);
    QCOMPARE(instance.folderProblem().isEmpty(), usable);
    if (usable) {
        // The folder is the user's alone from now on.
        QCOMPARE(int(QFileInfo(folder).permissions()
                     & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                         | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)),
                 0);
        QVERIFY(QFile::exists(instance.lockPath()));
        return;
    }
    // Nothing is left in a folder that is not the user's, and the start ends with a word and a non-zero code.
    QVERIFY(!QFileInfo::exists(instance.lockPath()));
    QVERIFY(!QFileInfo::exists(instance.socketPath()));
    QCOMPARE(ReportUnusableRuntimeFolder(instance), 1);
    QCOMPARE(boxes.count(), 1);
    const MessageBoxRequest box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.icon, MessageBoxRequest::Critical);
    QCOMPARE(box.text,
             QStringLiteral("运行文件夹") + folder
                 + QStringLiteral("无法使用：它必须属于当前用户，且其他用户不能写入，程序无法启动"));
#endif
}

QProcess* TestSingleInstance::startVarnix(const QString& root, const QStringList& arguments)
{
    const QString program = SystemAppPaths().programFile(QStringLiteral("Varnix"));
    QDir().mkpath(root + QStringLiteral("/program"));
    QFile ini(root + QStringLiteral("/varnix.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[deployment]\nserviceBase=http://127.0.0.1:9/varnix/\n");
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNIX_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("VARNIX_DATA_DIR"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("VARNIX_CONFIG_DIR"), root + QStringLiteral("/config"));
    // A program folder of its own: no watcher, no engine, nothing of the build's folder touched.
    env.insert(QStringLiteral("VARNIX_PROGRAM_DIR"), root + QStringLiteral("/program"));
    env.insert(QStringLiteral("VARNIX_SETTINGS"), root + QStringLiteral("/varnix.ini"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    auto* process = new QProcess(this);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The start's debug lines tell how far it got. The flag is no argument of the command line: a start with it
    // alone is a start without arguments.
    process->start(program, QStringList(arguments) << QStringLiteral("--verbose"));
    return process;
}

void TestSingleInstance::secondProcessWithoutArgumentsShowsTheFirst()
{
    QTemporaryDir root;
    QByteArray firstOutput;
    QProcess* first = startVarnix(root.path(), {});
    // The window is being built once the scale is logged: the lock is taken by then.
    QVERIFY(waitForOutput(first, firstOutput, "缩放比"));

    QProcess* second = startVarnix(root.path(), {});
    QVERIFY(second->waitForFinished(180000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The second built no window of its own; the first was asked and showed its window, and runs on.
    QVERIFY(!second->readAll().contains("缩放比"));
    QVERIFY(waitForOutput(first, firstOutput, "main window shown for a later start"));
    QCOMPARE(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(30000);
}

void TestSingleInstance::startAfterKillTakesOver()
{
    QTemporaryDir root;
    QByteArray firstOutput;
    QProcess* first = startVarnix(root.path(), {});
    QVERIFY(waitForOutput(first, firstOutput, "缩放比"));
    first->kill(); // SIGKILL: the lock file and the socket file stay behind
    QVERIFY(first->waitForFinished(30000));
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("runtime/varnix.lock"))));

    // A new start takes the lock over, builds its window and serves later starts.
    QByteArray renewedOutput;
    QProcess* renewed = startVarnix(root.path(), {});
    QVERIFY(waitForOutput(renewed, renewedOutput, "缩放比"));
    QProcess* later = startVarnix(root.path(), {});
    QVERIFY(later->waitForFinished(180000));
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(waitForOutput(renewed, renewedOutput, "main window shown for a later start"));
    QCOMPARE(renewed->state(), QProcess::Running);
    renewed->kill();
    renewed->waitForFinished(30000);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
