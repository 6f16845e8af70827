// The viewer stand-in pdfdll/bin/untitled: given no path, it finds the data folder as the program does and hands
// the newest PDF of its "pdf" folder to the desktop's viewer (a recording xdg-open here), so a document previewed
// again in a new folder of its own is the one shown.
#include "ChangeTimes.h"

#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix::test;

class TestViewer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void opensTheNewestDocument_data();
    void opensTheNewestDocument();
    void withoutDesktopViewer();

private:
    QString file(const QString& relative) const; // makes the file under the data folder's "pdf"
    int runViewer(bool withOpener) const;
    QString opened() const;

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestViewer::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QDir(m_root->path()).mkpath(QStringLiteral("data"));
    QDir(m_root->path()).mkpath(QStringLiteral("bin"));
    QDir(m_root->path()).mkpath(QStringLiteral("empty"));
    const QString opener = QDir(m_root->path()).filePath(QStringLiteral("bin/xdg-open"));
    QFile script(opener);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$*\" > '%1.tmp' && /bin/mv '%1.tmp' '%1'\n")
                     .arg(QDir(m_root->path()).filePath(QStringLiteral("opened")))
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

QString TestViewer::file(const QString& relative) const
{
    const QString path = QDir(m_root->path()).filePath(QStringLiteral("data/pdf/") + relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write("%PDF-1.4\n");
    return path;
}

int TestViewer::runViewer(bool withOpener) const
{
    QProcess viewer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNIX_DATA_DIR"), QDir(m_root->path()).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("PATH"),
                       QDir(m_root->path()).filePath(withOpener ? QStringLiteral("bin") : QStringLiteral("empty")));
    viewer.setProcessEnvironment(environment);
    viewer.start(varnix::SystemAppPaths().programFile(QStringLiteral("pdfdll/bin/untitled")), QStringList());
    if (!viewer.waitForFinished(30000))
        return -1;
    return viewer.exitCode();
}

QString TestViewer::opened() const
{
    QFile record(QDir(m_root->path()).filePath(QStringLiteral("opened")));
    return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
}

void TestViewer::opensTheNewestDocument_data()
{
    // Files made in this order, each one fresher than the one before; `expected` is the one handed over.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing to show") << QStringList() << QString();
    QTest::newRow("the same name previewed twice")
        << QStringList {QStringLiteral("preview-b/plan.pdf"), QStringLiteral("preview-a/plan.pdf")}
        << QStringLiteral("preview-a/plan.pdf");
    QTest::newRow("a document in the folder itself")
        << QStringList {QStringLiteral("preview-a/old.pdf"), QStringLiteral("scan.pdf")} << QStringLiteral("scan.pdf");
    QTest::newRow("other files do not count")
        << QStringList {QStringLiteral("preview-a/report.pdf"), QStringLiteral("preview-b/report.docx")}
        << QStringLiteral("preview-a/report.pdf");
    QTest::newRow("two levels down is too deep")
        << QStringList {QStringLiteral("preview-a/a.pdf"), QStringLiteral("preview-b/deeper/b.pdf")}
        << QStringLiteral("preview-a/a.pdf");
}

void TestViewer::opensTheNewestDocument()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QString previous;
    for (const QString& each : qAsConst(files)) {
        const QString made = file(each);
        if (!previous.isEmpty())
            QVERIFY(MakeFresher(made, previous));
        previous = made;
    }
    const int code = runViewer(true);
    if (expected.isEmpty()) {
        QCOMPARE(code, 1);
        QVERIFY(opened().isEmpty());
        return;
    }
    QCOMPARE(code, 0);
    // The desktop's viewer is started detached: its record comes when it has run.
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QDir(m_root->path()).filePath(QStringLiteral("data/pdf/") + expected), 30000);
}

void TestViewer::withoutDesktopViewer()
{
    file(QStringLiteral("preview-a/plan.pdf"));
    QCOMPARE(runViewer(false), 2);
}

QTEST_GUILESS_MAIN(TestViewer)
#include "tst_viewer.moc"
