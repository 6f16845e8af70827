// The updater's window and its steps against the canned server and the fake engine: the exact request, the package
// address, downloads that must and must not count as complete, the progress display, the engine's failures, closing
// the window and the restart.
#include "UpdaterRig.h"
#include "UpdaterTestUtil.h"
#include "core/platform/Logging.h"

#include "FakeEngineControl.h"
#include "LookChecks.h"
#include "Screenshot.h"

#include "PackageDownload.h"
#include "VersionRequest.h"
#include "Widget.h"

#include "core/platform/HelperScripts.h"

#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

using namespace varnixup;
using namespace varnixup::test;
using varnix::test::CannedReply;
using varnix::test::FakeEngine;

// Lets CannedReply travel in a QVariant, which the "answer" column of download_data() and its
// QFETCH depend on. The macro has to stand outside the anonymous namespace and before that column
// is added.
Q_DECLARE_METATYPE(varnix::test::CannedReply)

namespace {

// Far above the pauses of the replies that must complete: the steady trickle of download_data()
// pauses for 250. The shortened limits in download() are 400 and 1000.
const StallIntervals GenerousStallIntervals {10000, 20000};

// `code` goes into the JSON without quotes, so the caller chooses its type: "200" becomes a
// number, "\"200\"" a JSON string. `fileUrl` is put between quotes but not escaped, so it must not
// hold a quote or a backslash.
QByteArray reply(const QByteArray& fileUrl, const QByteArray& code = "200")
{
    // reply("/p.vnx", "500") gives code 500 and still carries a data object with fileUrl "/p.vnx",
    // which is how a row can combine a failing code with a usable address.
    return "{\"code\":" + code + ",\"msg\":\"查询成功\",\"data\":{\"versionNumber\":\"V2\",\"fileUrl\":\"" + fileUrl
        + "\"}}";
}

// Bytes that differ from position to position, so a lost or repeated piece shows.
QByteArray packageBytes(int size)
{
    // Left uninitialised because the loop below writes all `size` bytes.
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 131 alone would repeat after 256 bytes; adding i / 251 shifts the pattern. Byte 0 is 0
    // and byte 256 is (33536 + 1) & 0xFF = 1, so a piece moved by 256 bytes does not compare
    // equal.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// Builds a raw response head for replies that CannedReply::status() would not produce. Each entry
// in `lines` must bring its own "\r\n", since the blank line that ends the head is added here.
// With "Connection: close" and no Content-Length, the end of the connection is the sole sign that
// the body is over.
QByteArray header(const QByteArray& status, const QByteArray& lines)
{
    return "HTTP/1.1 " + status + "\r\n" + lines + "Connection: close\r\n\r\n";
}

} // namespace

// The tests share the fake engine and the static stall limits, and init() resets both. Server,
// program folder, message boxes and process recorder belong to the UpdaterRig that a test makes
// for itself. Replies are used in the order they were queued, so they are queued before
// rig.start(). A test that needs an idle window answers with an empty fileUrl, which ends the run
// without a download.
class TestUpdaterSequence : public QObject
{
    Q_OBJECT

private:
    // Empty until initTestCase() has run. It outlives the single tests, so a script or a recorded
    // call would carry over into the next one without init().
    std::unique_ptr<FakeEngine> m_fake;

private slots:
    // Qt Test runs this once before the first init(), which already dereferences m_fake.
    void initTestCase()
    {
        m_fake = std::make_unique<FakeEngine>();
        // Downloads that must complete get generous stall limits, so a slow or busy machine never counts as a
        // stall; the rows about stalls shorten them (ten times faster than in production, same ratio).
        startDownLaod::setStallIntervals(GenerousStallIntervals);
    }

    // Runs before each test function and again before each data row. Rows of download() shorten
    // the static stall limits and do not put them back, and checks such as "one Varnix_Unpack
    // call" count from the clearCalls() here.
    void init()
    {
        startDownLaod::setStallIntervals(GenerousStallIntervals);
        m_fake->setScript({});
        m_fake->clearCalls();
    }

    void requestCarriesOnlyTheBody()
    {
        UpdaterRig rig(FakeEngine::libraryPath());
        // The data object has no fileUrl, so the run ends after this one request and the count at
        // the end can be exact.
        rig.server.enqueue(CannedReply::json(R"({"code":200,"msg":"ok","data":{}})"));
        rig.start();
        QVERIFY(rig.server.waitForRequests(1));
        const auto request = rig.server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/varnix/server/version/getCurrentVersion"));
        // The body is compared as literal bytes, line breaks and indentation included, and then
        // with VersionRequestBody(). The literal catches a change in that function, which a
        // comparison with its own result would miss.
        QCOMPARE(request.body, QByteArray("{\n    \"clientType\": \"windows\"\n}\n"));
        QCOMPARE(request.body, VersionRequestBody());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Counted as well as read, because a header set twice could still return the expected
        // value.
        QCOMPARE(request.headerCount("Content-Type"), 1);
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("hash"));
        QVERIFY(rig.waitStopped());
        QCOMPARE(rig.status(), StatusText::Downloading);
        // Checked after the window has stopped, so a download request that followed the answer
        // would be counted here.
        QCOMPARE(rig.server.requestCount(), 1);
    }

    // The rows show that fileUrl is appended to the service base as it stands: "/varnix" +
    // "pkg.vnx" asks for "/varnixpkg.vnx", with no slash put in between. An empty downloadPath
    // means that the version request must remain the only one.
    void packageAddress_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("downloadPath"); // empty: no download
        QTest::addColumn<QString>("box");
        QTest::newRow("path") << reply("/a/b/pkg.vnx") << 200 << QByteArray("/varnix/a/b/pkg.vnx") << QString();
        QTest::newRow("bare name") << reply("pkg.vnx") << 200 << QByteArray("/varnixpkg.vnx") << QString();
        // The number 500 does not stop the download, while the text "200" in the next row does:
        // what counts is that code is a number, not which of these values it has.
        QTest::newRow("code 500 still downloads")
            << reply("/packages/p.vnx", "500") << 200 << QByteArray("/varnix/packages/p.vnx") << QString();
        QTest::newRow("code as text") << reply("/p.vnx", "\"200\"") << 200 << QByteArray() << QString();
        QTest::newRow("empty fileUrl") << reply("") << 200 << QByteArray() << QString();
        QTest::newRow("no data") << QByteArray(R"({"code":500,"msg":"no version"})") << 200 << QByteArray()
                                 << QString();
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200 << QByteArray() << QString();
        // The "@" lands behind "/varnix", inside the path, so the text before it is not read as
        // user information and the request still reaches the canned server.
        QTest::newRow("fileUrl cannot change the host")
            << reply("@10.0.0.1/p.vnx") << 200 << QByteArray("/varnix@10.0.0.1/p.vnx") << QString();
        QTest::newRow("HTTP error") << reply("/p.vnx") << 503 << QByteArray()
                                    << QStringLiteral("服务器连接失败，请联系相关人员解决！");
    }

    void packageAddress()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, downloadPath);
        QFETCH(QString, box);
        UpdaterRig rig(FakeEngine::libraryPath());
        rig.server.enqueue(CannedReply::status(httpStatus, answer));
        // Queued for all rows. A row with a download gets this 404 and ends there; in a row
        // without one it stays unused, and the request count shows that nobody asked for it.
        rig.server.enqueue(CannedReply::status(404, "not here"));
        rig.start();
        QVERIFY(rig.waitStopped());
        if (downloadPath.isEmpty()) {
            QCOMPARE(rig.server.requestCount(), 1);
        } else {
            QVERIFY(rig.server.waitForRequests(2));
            const auto get = rig.server.requests().at(1);
            QCOMPARE(get.method, QByteArray("GET"));
            QCOMPARE(get.path, downloadPath);
            QVERIFY(!get.hasHeader("Authorization"));
            QVERIFY(!get.hasHeader("hash"));
        }
        // Holds with and without a download: a run that ends before a complete package leaves the
        // first status text standing, and only the HTTP error of the version request adds a box.
        QCOMPARE(rig.status(), StatusText::Downloading);
        // Whatever the service calls its package, nothing of a failed download stays in the program folder.
        QCOMPARE(rig.programEntries(), QStringList());
        if (box.isEmpty()) {
            QCOMPARE(rig.boxes.count(), 0);
        } else {
            QVERIFY(rig.boxes.waitForBoxes(1));
            QCOMPARE(rig.boxes.texts(), QStringList {box});
        }
    }

    void download_data()
    {
        const QByteArray body = packageBytes(96 * 1024);
        // For the raw replies, which must state a size themselves. The "short body" row promises
        // 98304 bytes with it and sends 49152.
        const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        QTest::addColumn<CannedReply>("answer");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("shortStallLimits");
        QTest::newRow("whole") << CannedReply::status(200, body) << true << false;
        QTest::newRow("steady trickle") << CannedReply::status(200, body).trickled(8, 250) << true << false;
        // With the shortened limits of 400 and 1000, a first byte after 900 is past the smaller
        // one only, and the gap of 1600 in the next row is past both. Under the generous limits
        // neither would count as a stall.
        QTest::newRow("late first byte") << CannedReply::status(200, body).withDelay(900) << false << true;
        QTest::newRow("gap too long") << CannedReply::status(200, body).trickled(3, 1600) << false << true;
        // Without a Content-Length a body cut off by a closed connection looks just like a whole
        // one, so even the full bytes must not count as complete.
        QTest::newRow("no size") << CannedReply::rawBytes(header("200 OK", "") + body) << false << false;
        QTest::newRow("redirect") << CannedReply::rawBytes(
            header("302 Found", "Location: /varnix/packages/other.vnx\r\nContent-Length: 0\r\n"))
                                  << false << false;
        QTest::newRow("not found") << CannedReply::status(404, "gone") << false << false;
        QTest::newRow("partial content") << CannedReply::rawBytes(header("206 Partial Content", length) + body) << false
                                         << false;
        QTest::newRow("short body") << CannedReply::rawBytes(header("200 OK", length) + body.left(body.size() / 2))
                                    << false << false;
    }

    void download()
    {
        QFETCH(CannedReply, answer);
        QFETCH(bool, complete);
        QFETCH(bool, shortStallLimits);
        // Has to come before rig.start(), which begins the run. init() restores the generous
        // limits for the next row.
        if (shortStallLimits)
            startDownLaod::setStallIntervals({400, 1000});
        // The engine refuses the package, so a complete download stays where it was written.
        m_fake->setScript({{"errors", QJsonObject {{"Varnix_Unpack", 7}}}});
        UpdaterRig rig(FakeEngine::libraryPath());
        // A package of an earlier run is never taken for this one.
        rig.server.enqueue(CannedReply::json(reply("/packages/Varnix-V2.vnx")));
        rig.server.enqueue(answer);
        // The planted file makes both outcomes telling: a complete download must have replaced its
        // content, and a failed one must leave no package at all, not even this older one.
        QFile old(rig.programFile(Widget::PackageFileName));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older package");
        old.close();

        rig.start();
        QVERIFY(rig.waitStopped());
        // One version request and one download. In the redirect row this also shows that the
        // Location was not followed, and in the failing rows that there was no second try.
        QCOMPARE(rig.server.requestCount(), 2);
        if (complete) {
            QCOMPARE(rig.status(), StatusText::UnpackFailed);
            QCOMPARE(Read(rig.programFile(Widget::PackageFileName)), packageBytes(96 * 1024));
            // The package alone: a refused unpacking leaves no staging folder beside it.
            QCOMPARE(rig.programEntries(), QStringList {Widget::PackageFileName});
            QCOMPARE(m_fake->calls(QStringLiteral("Varnix_Unpack")).size(), 1);
            QVERIFY(rig.boxes.waitForBoxes(1));
            QCOMPARE(rig.boxes.texts(),
                     QStringList {QStringLiteral("解压失败,请检查压缩包资源是否完整！错误编号:7\n已存在同名文件")});
        } else {
            // An incomplete download ends quietly, with the status unchanged, no box and no call
            // of the engine.
            QCOMPARE(rig.status(), StatusText::Downloading);
            QCOMPARE(rig.programEntries(), QStringList());
            QVERIFY(m_fake->calls(QStringLiteral("Varnix_Unpack")).isEmpty());
            QCOMPARE(rig.boxes.count(), 0);
        }
    }

    // Every status the window can show shows whole, the longest with the backup folder of an installed program.
    void statusTextsShowWhole()
    {
        UpdaterRig rig(FakeEngine::libraryPath());
        // Stops the run early, so that no step of the updater overwrites the texts set in the
        // loop.
        rig.server.enqueue(CannedReply::json(reply("")));
        Widget* window = rig.start();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(rig.waitStopped());
        auto* status = window->findChild<QLabel*>(QStringLiteral("statusLabel"));
        const QString backup = QStringLiteral("/usr/local/lib/varnix/.varnixup-backup-2");
        // Collects the findings of all texts, so one failure lists every cut text and not just the
        // first.
        QStringList cut;
        for (const QString& text :
             {StatusText::Downloading, StatusText::Downloaded, StatusText::Unpacking, StatusText::UnpackFailed,
              StatusText::Installing, StatusText::PackageRefused, StatusText::InstallRestored,
              StatusText::InstallNotRestored + backup, StatusText::Installed, StatusText::StartFailed}) {
            status->setText(text);
            // The layouts settle in posted events.
            QCoreApplication::processEvents();
            // A second pass for layout events that are posted while the first ones are handled;
            // measuring earlier could use the old geometry.
            QCoreApplication::processEvents();
            for (const varnix::test::CutText& found : varnix::test::FindCutTexts(window))
                cut << found.describe();
            if (text.startsWith(StatusText::InstallNotRestored))
                varnix::test::Screenshot(window, QStringLiteral("updater-not-restored"));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void progressShowsTruncatedPercent()
    {
        UpdaterRig rig(FakeEngine::libraryPath());
        rig.server.enqueue(CannedReply::json(reply("")));
        Widget* window = rig.start();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(rig.waitStopped());
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        auto* percent = window->findChild<QLabel*>(QStringLiteral("percentLabel"));
        QCOMPARE(window->size(), QSize(400, 300));
        QCOMPARE(bar->width(), 360);
        QCOMPARE(percent->text(), QStringLiteral("0%"));
        // Attached after the run has stopped at 0%, so it counts only the changes made by the
        // calls below.
        QSignalSpy changes(bar, &QProgressBar::valueChanged);

        // 37.9 must show as 37, where rounding would give 38. 37.2 and 37.99 truncate to 37 as
        // well, and QProgressBar emits valueChanged only for a new value, so the three calls make
        // one change.
        window->OnProgress(37.9);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 37, 30000);
        QCOMPARE(percent->text(), QStringLiteral("37%"));
        window->OnProgress(37.2);
        window->OnProgress(37.99);
        // Gives a late update the chance to arrive before the changes are counted.
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), 1);

        // The percent label is drawn inside the window, right of the bar, with its text on it, once the layouts have
        // given the longer text its room (the row and its parent lay out in separate events).
        const auto settled = [&]() {
            return percent->width() >= percent->sizeHint().width()
                && percent->mapTo(window, QPoint(0, 0)).x() >= bar->mapTo(window, QPoint(bar->width(), 0)).x();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
        const QImage shot = window->grab().toImage();
        QVERIFY(shot.save(QDir::current().filePath(QStringLiteral("updater-37.png"))));
        // The label's rectangle in window coordinates, the same ones the grabbed image uses, so it
        // serves for the position checks and for cutting out the label.
        const QRect area(percent->mapTo(window, QPoint(0, 0)), percent->size());
        QVERIFY(window->rect().contains(area));
        QVERIFY(area.left() >= bar->mapTo(window, QPoint(bar->width(), 0)).x());
        QVERIFY(area.width() >= percent->fontMetrics().horizontalAdvance(QStringLiteral("37%")));
        const QImage label = shot.copy(area);
        QSet<QRgb> colours;
        for (int y = 0; y < label.height(); ++y) {
            for (int x = 0; x < label.width(); ++x)
                colours.insert(label.pixel(x, y));
        }
        // A label without visible text would show its plain background, perhaps with one more
        // colour; the smoothed edges of drawn digits add further shades.
        QVERIFY(colours.size() > 2);
    }

    // One row for each stage at which unpacking can fail: loading the library, finding its export,
    // and the call itself. The three have different box texts but the same status.
    void engineFailures_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("box");
        QTest::newRow("no library") << FakeEngine::missingLibraryPath()
                                    << QStringLiteral("解压失败，请检查dll文件是否存在！");
        QTest::newRow("no unpack export") << FakeEngine::libraryWithout(QStringLiteral("Varnix_Unpack"))
                                          << QStringLiteral("解压失败,请检查dll文件是否完整！");
        QTest::newRow("engine result 7") << FakeEngine::libraryPath()
                                         << QStringLiteral(
                                                "解压失败,请检查压缩包资源是否完整！错误编号:7\n已存在同名文件");
    }

    void engineFailures()
    {
        QFETCH(QString, library);
        QFETCH(QString, box);
        m_fake->setScript({{"errors", QJsonObject {{"Varnix_Unpack", 7}}}});
        // Verbose logging makes the check at the end stricter. The capture is declared before the
        // rig, so it also records what the rig's construction and run write.
        varnix::EnableVerboseLogging();
        LogCapture log;
        UpdaterRig rig(library);
        rig.server.enqueue(CannedReply::json(reply("/packages/p.vnx")));
        rig.server.enqueue(CannedReply::status(200, packageBytes(1000)));
        rig.start();
        QVERIFY(rig.waitStopped());
        QCOMPARE(rig.status(), StatusText::UnpackFailed);
        QVERIFY(rig.boxes.waitForBoxes(1));
        QCOMPARE(rig.boxes.texts(), QStringList {box});
        // The program folder is as the download left it, and nothing was started.
        QCOMPARE(rig.programEntries(), QStringList {Widget::PackageFileName});
        QVERIFY(rig.processes.started.isEmpty());
        // -1 is what the recorder holds as long as the program was not asked to end; a finished
        // update gives 0.
        QCOMPARE(rig.processes.exitCode, -1);

        // The script asks for error 7 in all rows, but only the row with the complete library may
        // reach the call.
        const QList<QJsonObject> calls = m_fake->calls(QStringLiteral("Varnix_Unpack"));
        if (library == FakeEngine::libraryPath()) {
            QCOMPARE(calls.size(), 1);
            const QJsonObject call = calls.first();
            QCOMPARE(call.value("ids").toArray(), QJsonArray {0});
            QCOMPARE(call.value("pathListSize").toInt(), 1);
            // The paths are compared as raw UTF-8 bytes, taken from the hex form in which the fake
            // engine records them.
            QCOMPARE(FakeEngine::hexField(call.value("paths").toArray().first()),
                     rig.programFile(Widget::StagingFolderName).toUtf8());
            QCOMPARE(FakeEngine::hexField(call.value("vnxFileUrl")), rig.programFile(Widget::PackageFileName).toUtf8());
            // The length 14 is one more than the 13 characters, so the terminating zero byte
            // belongs to the expected value; without the length the comparison would fail.
            QCOMPARE(FakeEngine::hexField(call.value("passwords")), QByteArray("tarquoBelmizu", 14));
        } else {
            QVERIFY(calls.isEmpty());
        }
        // The package password must reach the engine but not the log, even at the most talkative
        // level and when the unpacking fails.
        QVERIFY(!log.text().contains(QStringLiteral("tarquoBelmizu")));
    }

    void closingAbortsTheDownloadAndLeavesNothing()
    {
        UpdaterRig rig(FakeEngine::libraryPath());
        rig.server.enqueue(CannedReply::json(reply("/packages/p.vnx")));
        // Sent slowly so that the download is still running when the window is closed.
        rig.server.enqueue(CannedReply::status(200, packageBytes(256 * 1024)).trickled(60, 200));
        Widget* window = rig.start();
        window->show();
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        // Waits for real progress, so the close meets a download that has already received bytes,
        // not one that is about to start.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 30000);
        QCOMPARE(window->phase(), Widget::Phase::Downloading);
        QVERIFY(window->close());
        QVERIFY(rig.waitStopped(30000));
        // Polled, since the partial package may be removed a moment after the window has stopped.
        QTRY_COMPARE_WITH_TIMEOUT(rig.programEntries(), QStringList(), 30000);
        QVERIFY(m_fake->calls(QStringLiteral("Varnix_Unpack")).isEmpty());
    }

    void closingIsRefusedWhileUnpacking()
    {
        // The unpacking is held in the engine until the close has been tried.
        m_fake->setScript({{"waitForFile", m_fake->gate()}});
        UpdaterRig rig(FakeEngine::libraryPath());
        rig.server.enqueue(CannedReply::json(reply("/packages/p.vnx")));
        rig.server.enqueue(CannedReply::status(200, packageBytes(1000)));
        Widget* window = rig.start();
        window->show();
        // Phase and label are awaited separately, because the label may follow the phase a little
        // later.
        QTRY_COMPARE_WITH_TIMEOUT(window->phase(), Widget::Phase::Unpacking, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.status(), StatusText::Unpacking, 30000);
        // QWidget::close() returns false when the window ignores the close event. The gate is
        // opened after this check, so the unpacking cannot have finished before the close was
        // tried.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        m_fake->openGate();
        // The fake engine writes nothing: an unsigned package installs nothing and leaves nothing.
        QVERIFY(rig.waitStopped());
        QCOMPARE(rig.status(), StatusText::PackageRefused);
        QCOMPARE(rig.programEntries(), QStringList());
        QVERIFY(rig.processes.started.isEmpty());
        // The refusal lasts only as long as the work: once stopped, the same window accepts the
        // close.
        QVERIFY(window->close());
    }

    // The scripts of the program folder start through /bin/sh with the script's path as one argument, whatever the
    // folder's name holds, and without a working directory of their own.
    void helperScripts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("startWorks");
        QTest::newRow("update") << "update" << true;
        QTest::newRow("startNew") << "startNew" << true;
        QTest::newRow("endWatch, start fails") << "endWatch" << false;
    }

    void helperScripts()
    {
        QFETCH(QString, name);
        QFETCH(bool, startWorks);
        UpdaterRig rig(FakeEngine::libraryPath());
        // Sets what the recorder answers to a start. A refused start is recorded too, so the row
        // with false still finds one entry.
        rig.processes.startResult = startWorks;
        // No script file is put into the folder, yet the start is made: StartHelperScript() leaves
        // a missing script to its caller, and restart() shows RunStartNew() handling that case.
        QCOMPARE(varnix::StartHelperScript(name), startWorks);
        QCOMPARE(rig.processes.started.size(), 1);
        const auto started = rig.processes.started.first();
        QCOMPARE(started.program, QStringLiteral("/bin/sh"));
        QCOMPARE(started.arguments, QStringList {rig.programFile(name + QStringLiteral(".sh"))});
        QVERIFY(started.workingDirectory.isEmpty());
        QCOMPARE(varnix::HelperScriptLaunch(rig.programDir(), name).scriptFile, started.arguments.first());
    }

    void restart_data()
    {
        QTest::addColumn<bool>("scriptPresent");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<bool>("ends");
        QTest::newRow("started") << true << true << true;
        // startWorks stays true here, so the failure can come from nothing but the missing file.
        QTest::newRow("script missing") << false << true << false;
        QTest::newRow("start fails") << true << false << false;
    }

    void restart()
    {
        QFETCH(bool, scriptPresent);
        QFETCH(bool, startWorks);
        QFETCH(bool, ends);
        UpdaterRig rig(FakeEngine::libraryPath());
        rig.server.enqueue(CannedReply::json(reply("")));
        rig.processes.startResult = startWorks;
        const QString script = rig.programFile(QStringLiteral("startNew.sh"));
        // Without the file RunStartNew() must give up before it starts a process, which is why the
        // number of starts below depends on scriptPresent and not on startWorks.
        if (scriptPresent)
            Put(script, "#!/bin/sh\n", true);
        Widget* window = rig.start();
        QVERIFY(rig.waitStopped());

        QCOMPARE(window->RunStartNew(), ends);
        // Lets a posted request to end the program arrive before the exit code is read.
        QCoreApplication::processEvents();
        QCOMPARE(rig.processes.exitCode, ends ? 0 : -1);
        QCOMPARE(rig.processes.started.size(), scriptPresent ? 1 : 0);
        if (scriptPresent) {
            QCOMPARE(rig.processes.started.first().program, QStringLiteral("/bin/sh"));
            QCOMPARE(rig.processes.started.first().arguments, QStringList {script});
        }
        // After a failed start the updater stays open and says so; ending here would leave the
        // user with neither program running.
        if (!ends) {
            QCOMPARE(rig.status(), StatusText::StartFailed);
            QCOMPARE(window->phase(), Widget::Phase::Stopped);
        }
    }
};

// Creates the QApplication that the widgets need. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUpdaterSequence)
#include "tst_updater_sequence.moc"
