// The whole road of an update, with real programs: the release tool makes a key and signs a new version, the service
// publishes it, update.sh starts the updater in a program folder of its own, and the updater installs the package -
// its own running executable and the engine library it has loaded included - and starts the new program.
#include "ServiceProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString builtFile(const QString& name)
{
    return qEnvironmentVariable("VARNIX_PROGRAM_DIR") + QLatin1Char('/') + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
}

// Processes whose executable is (or was, before it was replaced) the updater of this program folder.
int updatersRunningFrom(const QString& programDir)
{
    int count = 0;
    const QString updater = programDir + QStringLiteral("/Varnixup");
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
        if (exe == updater || exe == updater + QStringLiteral(" (deleted)"))
            ++count;
    }
    return count;
}

// The environment of the started programs: the test's, without the overrides that point at the build folder.
QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VARNIX_PROGRAM_DIR"));
    env.remove(QStringLiteral("VARNIX_SETTINGS"));
    return env;
}

} // namespace

class TestUpdaterEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_work;
    ServiceProcess m_service;
    QString m_program;
    QString m_publicKey;

    // Runs the release tool; its standard output, or a failed check.
    QByteArray release(const QStringList& args)
    {
        QProcess tool;
        tool.start(builtFile(QStringLiteral("varnix-release")), args);
        if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            qWarning() << "varnix-release" << args << tool.readAllStandardError();
            return QByteArray();
        }
        return tool.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.output()));
        m_program = m_work.filePath(QStringLiteral("program folder"));

        // The installed version: the updater, the engine, the scripts, an old program and the user's picture.
        for (const char* name : {"Varnixup", "libVarnixCore.so", "update.sh", "startNew.sh"}) {
            QDir().mkpath(m_program);
            QVERIFY2(QFile::copy(builtFile(QString::fromLatin1(name)),
                                 m_program + QLatin1Char('/') + QString::fromLatin1(name)),
                     name);
        }
        QVERIFY(writeAll(m_program + QStringLiteral("/Varnix"), "#!/bin/sh\necho old > \"$(dirname \"$0\")/marker\"\n",
                         true));
        QVERIFY(writeAll(m_program + QStringLiteral("/image/mine.png"), "the user's picture", false));

        const QByteArray keygen
            = release({QStringLiteral("keygen"), QStringLiteral("--secret"), m_work.filePath(QStringLiteral("key"))});
        const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("^updatePublicKey = ([0-9a-f]{64})$"),
                                                               QRegularExpression::MultilineOption)
                                                .match(QString::fromLatin1(keygen));
        QVERIFY2(key.hasMatch(), keygen.constData());
        m_publicKey = key.captured(1);
        QVERIFY(QFileInfo(m_work.filePath(QStringLiteral("key"))).permissions()
                == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
        QVERIFY(writeAll(m_program + QStringLiteral("/varnix.ini"),
                         QStringLiteral("[deployment]\nserviceBase = %1\ncaFile = %2\nupdatePublicKey = %3\n")
                             .arg(m_service.baseUrl(), m_service.caFile(), m_publicKey)
                             .toUtf8(),
                         false));

        // The new version: a program that leaves a marker where it was started, and new builds of the updater and
        // the engine (the same code with bytes appended, so the installed files can be told apart).
        const QString folder = m_work.filePath(QStringLiteral("release"));
        QVERIFY(writeAll(folder + QStringLiteral("/Varnix"), "#!/bin/sh\npwd > \"$(dirname \"$0\")/marker\"\n", true));
        QVERIFY(
            writeAll(folder + QStringLiteral("/Varnixup"), readAll(builtFile("Varnixup")) + "\nnew updater\n", true));
        QVERIFY(writeAll(folder + QStringLiteral("/libVarnixCore.so"),
                         readAll(builtFile("libVarnixCore.so")) + "\nnew engine\n", true));
        QVERIFY(writeAll(folder + QStringLiteral("/image/skin.png"), "a new skin", false));
        const QString package = m_work.filePath(QStringLiteral("Varnix-V2.0.vnx"));
        QVERIFY(!release({"pack", "--secret", m_work.filePath("key"), "--version", "V2.0", "--from", folder, "--out",
                          package})
                     .isEmpty());
        QVERIFY(m_service.publishVersion(QStringLiteral("V2.0"), package));
    }

    void updateScriptInstallsAndRestarts()
    {
        const QByteArray settings = readAll(m_program + QStringLiteral("/varnix.ini"));
        QProcess script;
        script.setProcessEnvironment(programEnvironment());
        script.setWorkingDirectory(m_work.path());
        script.start(QStringLiteral("/bin/sh"), {m_program + QStringLiteral("/update.sh")});
        QVERIFY(script.waitForFinished(30000));
        QCOMPARE(script.exitCode(), 0);

        // The new program was started from the program folder by startNew.sh, and the updater ended.
        const QString marker = m_program + QStringLiteral("/marker");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(marker), QFileInfo(m_program).canonicalFilePath().toUtf8() + "\n", 30000);
        QTRY_COMPARE_WITH_TIMEOUT(updatersRunningFrom(m_program), 0, 30000);

        const QString folder = m_work.filePath(QStringLiteral("release"));
        for (const char* name : {"Varnix", "Varnixup", "libVarnixCore.so", "image/skin.png"})
            QCOMPARE(readAll(m_program + QLatin1Char('/') + QString::fromLatin1(name)),
                     readAll(folder + QLatin1Char('/') + QString::fromLatin1(name)));
        QCOMPARE(readAll(m_program + QStringLiteral("/image/mine.png")), QByteArray("the user's picture"));
        QCOMPARE(readAll(m_program + QStringLiteral("/varnix.ini")), settings);
        QStringList entries = QDir(m_program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.sort();
        QCOMPARE(entries,
                 QStringList({"Varnix", "Varnixup", "image", "libVarnixCore.so", "marker", "startNew.sh", "update.sh",
                              "varnix.ini"}));
    }

    // The installed updater runs too, replaces itself once more and ends with exit code 0.
    void updaterEndsWithCodeZero()
    {
        const QString marker = m_program + QStringLiteral("/marker");
        QFile::remove(marker);
        QProcess updater;
        updater.setProcessEnvironment(programEnvironment());
        updater.start(m_program + QStringLiteral("/Varnixup"), QStringList());
        QVERIFY(updater.waitForFinished(60000));
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
        QVERIFY(!QFileInfo::exists(m_program + QStringLiteral("/silentPack")));
        QVERIFY(!QFileInfo::exists(m_program + QStringLiteral("/silentPack.vnx")));
    }
};

QTEST_GUILESS_MAIN(TestUpdaterEndToEnd)
#include "tst_updater_end_to_end.moc"
