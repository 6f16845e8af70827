// Running a helper program to its end with a time limit, and the recording double that tests shorten it with.
#include "core/platform/ProcessControl.h"

#include <QElapsedTimer>
#include <QTest>

using namespace varnix;

class TestProcessRun : public QObject
{
    Q_OBJECT
private slots:
    void runsToItsEnd_data();
    void runsToItsEnd();
    void recordingDoubleRunsOnlyWhatItIsTold();
};

void TestProcessRun::runsToItsEnd_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("inTime");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    const QString sh = QStringLiteral("/bin/sh");
    QTest::newRow("ends with its code") << sh << QStringList {QStringLiteral("-c"), QStringLiteral("echo hi; exit 3")}
                                        << 20000 << true << true << 3 << QByteArray("hi\n");
    // An argument is one argument, never read by a shell.
    QTest::newRow("argument list") << QStringLiteral("/bin/echo") << QStringList {QStringLiteral("a b; exit 7")}
                                   << 20000 << true << true << 0 << QByteArray("a b; exit 7\n");
    QTest::newRow("ended after the time") << sh << QStringList {QStringLiteral("-c"), QStringLiteral("sleep 60")}
                                          << 300 << true << false << -1 << QByteArray();
    QTest::newRow("missing program") << QStringLiteral("/nonexistent/varnix-helper") << QStringList() << 20000
                                     << false << false << -1 << QByteArray();
}

void TestProcessRun::runsToItsEnd()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, timeoutMs);
    QFETCH(bool, started);
    QFETCH(bool, inTime);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    SystemProcessControl control;
    QElapsedTimer clock;
    clock.start();
    const ProcessRun run = control.runAndWait(program, arguments, timeoutMs);
    QCOMPARE(run.started, started);
    QCOMPARE(run.finishedInTime, inTime);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.output, output);
    // A program that runs on is ended, not waited for.
    QVERIFY(clock.elapsed() < 15000);
}

void TestProcessRun::recordingDoubleRunsOnlyWhatItIsTold()
{
    RecordingProcessControl control;
    control.realPrograms.insert(QStringLiteral("/bin/sh"));
    control.runTimeoutMs = 300;
    control.runResult = ProcessRun {true, true, 5, QByteArray("scripted")};

    QElapsedTimer clock;
    clock.start();
    // Run for real, with the shortened time: a program that would take a minute is ended.
    const ProcessRun real
        = control.runAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60")}, 30000);
    QVERIFY(real.started);
    QVERIFY(!real.finishedInTime);
    QVERIFY(clock.elapsed() < 15000);
    // Any other program only answers.
    const ProcessRun scripted = control.runAndWait(QStringLiteral("viewer"), {QStringLiteral("x")}, 1000);
    QCOMPARE(scripted.exitCode, 5);
    QCOMPARE(scripted.output, QByteArray("scripted"));

    const QList<RecordingProcessControl::Run> runs = control.runs();
    QCOMPARE(runs.size(), 2);
    QCOMPARE(runs.at(0).program, QStringLiteral("/bin/sh"));
    QCOMPARE(runs.at(0).timeoutMs, 30000);
    QCOMPARE(runs.at(1).program, QStringLiteral("viewer"));
    QCOMPARE(runs.at(1).arguments, QStringList {QStringLiteral("x")});
}

QTEST_GUILESS_MAIN(TestProcessRun)
#include "tst_processrun.moc"
