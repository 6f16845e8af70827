// The updater's window with the real engine: packages made by the release code are downloaded, unpacked, checked
// and installed, or refused with the program folder left exactly as it was.
#include "UpdaterRig.h"
#include "UpdaterTestUtil.h"

#include "FileOps.h"
#include "ReleasePackage.h"
#include "Widget.h"

#include "core/platform/Seam.h"

#include <QTemporaryDir>

using namespace varnixup;
using namespace varnixup::test;
using varnix::test::CannedReply;

namespace {

QString engineLibrary()
{
    return qEnvironmentVariable("VARNIX_PROGRAM_DIR") + QStringLiteral("/libVarnixCore.so");
}

// The old program: the user's picture, the settings and a file the package does not name.
void writeOldProgram(const QString& program)
{
    Put(program + QStringLiteral("/Varnix"), "#!/bin/sh\necho old\n", true);
    Put(program + QStringLiteral("/image/a.png"), "old a");
    Put(program + QStringLiteral("/image/b.png"), "the user's picture");
    Put(program + QStringLiteral("/varnix.ini"), "[deployment]\n");
    Put(program + QStringLiteral("/startNew.sh"), "#!/bin/sh\n", true);
}

} // namespace

class TestUpdaterInstall : public QObject
{
    Q_OBJECT

private:
    SigningKeys m_keys = SigningKeys::make();
    QTemporaryDir m_work;

    // A package of a new version, signed with `secret`, as bytes.
    QByteArray makePackage(const QByteArray& secret, const QString& name)
    {
        const QString release = m_work.filePath(name);
        Put(release + QStringLiteral("/Varnix"), "#!/bin/sh\necho new\n", true);
        Put(release + QStringLiteral("/image/a.png"), "new a");
        Put(release + QStringLiteral("/docs/新 版本.txt"), QByteArray(300 * 1024, 'n'));
        const QString output = m_work.filePath(name + QStringLiteral(".vnx"));
        QStringList ignored;
        QString why;
        if (!PackRelease(release, QStringLiteral("V2.0"), secret, output, &ignored, &why))
            qWarning() << "packing failed:" << why;
        return Read(output);
    }

private slots:
    void install_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::newRow("signed package") << "good" << StatusText::Installed;
        QTest::newRow("signed with another key") << "other-key" << StatusText::PackageRefused;
        QTest::newRow("damaged archive") << "damaged" << StatusText::UnpackFailed;
        QTest::newRow("a file operation fails") << "fileops" << StatusText::InstallRestored;
    }

    void install()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        UpdaterRig rig(engineLibrary(), m_keys.publicHex());
        QByteArray package
            = makePackage(kind == QLatin1String("other-key") ? SigningKeys::make().secretKey : m_keys.secretKey, kind);
        QVERIFY(package.size() > 1000);
        if (kind == QLatin1String("damaged")) {
            // One byte in every 512 past the header, the two commit slots and the header's copy: both copies of the
            // catalog and the data, wherever the engine placed them, so that no spare copy stands in.
            for (int at = 9216 + 100; at < package.size(); at += 512)
                package[at] = char(package[at] ^ 0x40);
        }
        writeOldProgram(rig.programDir());
        const QMap<QString, QString> before = Snapshot(rig.programDir());
        FailingFileOps failing;
        failing.failAt = 4;
        varnix::ScopedSeam<varnix::SeamHolder<FileOps, SystemFileOps>, FileOps> seam(
            kind == QLatin1String("fileops") ? &failing : nullptr);

        rig.server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{"fileUrl":"/packages/V2.vnx"}})"));
        rig.server.enqueue(CannedReply::status(200, package));
        Widget* window = rig.start();
        if (kind == QLatin1String("good")) {
            QTRY_COMPARE_WITH_TIMEOUT(window->phase(), Widget::Phase::Restarting, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(rig.status(), status, 30000);
            QCOMPARE(rig.processes.exitCode, 0);
            QCOMPARE(rig.processes.started.size(), 1);
            QCOMPARE(rig.processes.started.first().arguments,
                     QStringList {rig.programFile(QStringLiteral("startNew.sh"))});
            QCOMPARE(Read(rig.programFile(QStringLiteral("Varnix"))), QByteArray("#!/bin/sh\necho new\n"));
            QVERIFY(QFileInfo(rig.programFile(QStringLiteral("Varnix"))).isExecutable());
            QCOMPARE(Read(rig.programFile(QStringLiteral("image/a.png"))), QByteArray("new a"));
            QCOMPARE(Read(rig.programFile(QStringLiteral("image/b.png"))), QByteArray("the user's picture"));
            QCOMPARE(Read(rig.programFile(QStringLiteral("docs/新 版本.txt"))).size(), 300 * 1024);
            QStringList entries = rig.programEntries();
            entries.sort();
            QCOMPARE(entries, QStringList({"Varnix", "docs", "image", "startNew.sh", "varnix.ini"}));
            return;
        }
        QVERIFY(rig.waitStopped(30000));
        QCOMPARE(rig.status(), status);
        QVERIFY(rig.processes.started.isEmpty());
        QCOMPARE(rig.processes.exitCode, -1);
        QMap<QString, QString> after = Snapshot(rig.programDir());
        if (kind == QLatin1String("damaged")) {
            // The package stays where the download put it, and whatever the engine wrote stays in the staging
            // folder; no program file changed.
            QVERIFY(rig.boxes.waitForBoxes(1));
            QVERIFY(
                rig.boxes.texts().first().startsWith(QStringLiteral("解压失败,请检查压缩包资源是否完整！错误编号:")));
            for (const QString& key : after.keys()) {
                if (key.startsWith(Widget::StagingFolderName))
                    after.remove(key);
            }
        }
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(TestUpdaterInstall)
#include "tst_updater_install.moc"
