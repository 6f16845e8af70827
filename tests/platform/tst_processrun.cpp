// Running a helper program to its end with a time limit, and the recording double that tests shorten it with.
#include "core/platform/ProcessControl.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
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
    QTest::addColumn<bool>("notFound");
    const QString sh = QStringLiteral("/bin/sh");
    QTest::newRow("ends with its code") << sh << QStringList {QStringLiteral("-c"), QStringLiteral("echo hi; exit 3")}
                                        << 20000 << true << true << 3 << QByteArray("hi\n") << false;
    // An argument is one argument, never read by a shell.
    QTest::newRow("argument list") << QStringLiteral("/bin/echo") << QStringList {QStringLiteral("a b; exit 7")}
                                   << 20000 << true << true << 0 << QByteArray("a b; exit 7\n") << false;
    // Long enough for the shell to start on a busy machine, far shorter than its sleep.
    QTest::newRow("ended after the time") << sh << QStringList {QStringLiteral("-c"), QStringLiteral("sleep 60")}
                                          << 5000 << true << false << -1 << QByteArray() << false;
    QTest::newRow("missing program") << QStringLiteral("/nonexistent/varnix-helper") << QStringList() << 20000 << false
                                     << false << -1 << QByteArray() << true;
    // A file that nobody may run cannot be started either.
    QTest::newRow("not a program") << QStringLiteral("@plain") << QStringList() << 20000 << false << false << -1
                                   << QByteArray() << true;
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
    QFETCH(bool, notFound);
    QTemporaryDir folder;
    if (program == QLatin1String("@plain")) {
        program = folder.filePath(QStringLiteral("plain"));
        QFile plain(program);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("#!/bin/sh\nexit 0\n");
        plain.close();
        QVERIFY(plain.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    SystemProcessControl control;
    QElapsedTimer clock;
    clock.start();
    const ProcessRun run = control.runAndWait(program, arguments, timeoutMs);
    QCOMPARE(run.started, started);
    QCOMPARE(run.finishedInTime, inTime);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.output, output);
    QCOMPARE(run.notFound, notFound);
    // A program that runs on is ended, not waited for (it would sleep for a minute).
    QVERIFY(clock.elapsed() < 50000);
}

void TestProcessRun::recordingDoubleRunsOnlyWhatItIsTold()
{
    RecordingProcessControl control;
    control.realPrograms.insert(QStringLiteral("/bin/sh"));
    // Long enough for the shell to start on a busy machine, far shorter than its sleep.
    control.runTimeoutMs = 5000;
    control.runResult = ProcessRun {true, true, 5, QByteArray("scripted"), false};

    QElapsedTimer clock;
    clock.start();
    // Run for real, with the shortened time: a program that would take a minute is ended.
    const ProcessRun real
        = control.runAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60")}, 30000);
    QVERIFY(real.started);
    QVERIFY(!real.finishedInTime);
    QVERIFY(clock.elapsed() < 50000);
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
