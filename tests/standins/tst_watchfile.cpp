// The file watcher stand-in and endWatch.sh: started detached without arguments it writes its pid file in the
// runtime folder; a second start leaves the first alone; the script ends it by the id in that file, never another
// program that happens to hold the id, and does nothing when no watcher runs.
#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace varnix;

namespace {

bool alive(qint64 pid)
{
    // A zombie still answers kill(0): look at its state too.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return ::kill(static_cast<pid_t>(pid), 0) == 0;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace

class TestWatchFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOncePerUserAndWritesItsPid();
    void endWatchEndsItByItsPid();
    void endWatchSparesAnotherProgram();
    void endWatchWithoutWatcher();

private:
    qint64 startWatcher();
    int runEndWatch();
    qint64 pidInFile() const;
    QString pidFile() const { return QDir(m_runtime->path()).filePath(QStringLiteral("watchFile.pid")); }

    std::unique_ptr<QTemporaryDir> m_runtime;
    QList<qint64> m_started;
};

void TestWatchFile::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    m_started.clear();
}

void TestWatchFile::cleanup()
{
    // Whatever a failed check left running goes.
    const qint64 pid = pidInFile();
    if (pid > 0)
        m_started.append(pid);
    for (qint64 started : m_started) {
        if (alive(started))
            ::kill(static_cast<pid_t>(started), SIGKILL);
    }
    m_runtime.reset();
}

qint64 TestWatchFile::startWatcher()
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNIX_RUNTIME_DIR"), m_runtime->path());
    process.setProcessEnvironment(env);
    process.setProgram(SystemAppPaths().programFile(QStringLiteral("watchFile/watchFile")));
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return -1;
    m_started.append(pid);
    return pid;
}

int TestWatchFile::runEndWatch()
{
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNIX_RUNTIME_DIR"), m_runtime->path());
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("/bin/sh"), {SystemAppPaths().programFile(QStringLiteral("endWatch.sh"))});
    if (!script.waitForFinished(30000))
        return -1;
    return script.exitCode();
}

qint64 TestWatchFile::pidInFile() const
{
    if (!m_runtime)
        return -1;
    QFile file(pidFile());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pid = file.readLine().trimmed().toLongLong(&ok);
    return ok ? pid : -1;
}

void TestWatchFile::startsOncePerUserAndWritesItsPid()
{
    const qint64 first = startWatcher();
    QVERIFY(first > 0);
    QTRY_COMPARE_WITH_TIMEOUT(pidInFile(), first, 30000);
    const auto perms = QFileInfo(pidFile()).permissions();
    QVERIFY(!perms.testFlag(QFileDevice::WriteOther) && !perms.testFlag(QFileDevice::WriteGroup));

    const qint64 second = startWatcher();
    QVERIFY(second > 0);
    // The second sees the first running and ends; the pid file still names the first.
    QTRY_VERIFY_WITH_TIMEOUT(!alive(second), 30000);
    QVERIFY(alive(first));
    QCOMPARE(pidInFile(), first);
}

void TestWatchFile::endWatchEndsItByItsPid()
{
    const qint64 watcher = startWatcher();
    QTRY_COMPARE_WITH_TIMEOUT(pidInFile(), watcher, 30000);
    QCOMPARE(runEndWatch(), 0);
    QVERIFY(!alive(watcher));
    QVERIFY(!QFile::exists(pidFile()));
    // A new start after the end runs again.
    const qint64 next = startWatcher();
    QTRY_COMPARE_WITH_TIMEOUT(pidInFile(), next, 30000);
    QVERIFY(alive(next));
}

void TestWatchFile::endWatchSparesAnotherProgram()
{
    // The pid file names a process that is not the watcher (its id taken by another program).
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(other.waitForStarted(30000));
    QFile file(pidFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(other.processId()) + '\n');
    file.close();
    QCOMPARE(runEndWatch(), 0);
    QCOMPARE(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished(30000);
}

void TestWatchFile::endWatchWithoutWatcher()
{
    QCOMPARE(runEndWatch(), 0); // no pid file
    QFile file(pidFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a number\n");
    file.close();
    QCOMPARE(runEndWatch(), 0);
}

QTEST_GUILESS_MAIN(TestWatchFile)
#include "tst_watchfile.moc"
