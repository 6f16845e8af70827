// Building the main window: the order of the start-up steps, the start values, the folders and store it prepares,
// the file watcher start, and the device identifier with its registration.
#include "WidgetFixture.h"

#include "appearance/UpdateRoad.h"
#include "core/net/Session.h"
#include "flows/ArchiveProgress.h"
#include "flows/CommandLineRun.h"
#include "flows/DragOutFlow.h"
#include "flows/PackRoad.h"
#include "flows/PreviewFlow.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"

#include "account/AccountFlows.h"
#include "account/LoginFlow.h"

#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include "core/config/ConfigStore.h"
#include "core/config/DataFolders.h"
#include "core/net/RequestPipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace varnix;
using namespace varnix::test;

namespace {

// The construction steps in the order the main window runs them. An area that adds a step adds its name here.
// clang-format off
const QStringList kStartupOrder = {
    QStringLiteral("start values"),
    QStringLiteral("progress window and request pipeline"),
    QStringLiteral("network status"),
    QStringLiteral("window geometry"),
    QStringLiteral("file watcher"),
    QStringLiteral("data folders"),
    QStringLiteral("configuration store"),
    QStringLiteral("background"),
    QStringLiteral("frame and title bar"),
    QStringLiteral("tool bar"),
    QStringLiteral("status line and settings menu"),
    QStringLiteral("skin, language and version windows"),
    QStringLiteral("account confirmations and verification"),
    QStringLiteral("feedback and login windows"),
    QStringLiteral("packing dialog and user picker"),
    QStringLiteral("unpacking dialog"),
    QStringLiteral("device information"),
    QStringLiteral("password prompt"),
    QStringLiteral("add-files chooser"),
    QStringLiteral("rename dialog"),
    QStringLiteral("update prompt"),
    QStringLiteral("update prompt switch"),
    QStringLiteral("connections"),
    QStringLiteral("version check"),
    QStringLiteral("automatic login"),
    QStringLiteral("notices"),
};
// clang-format on

QList<RecordedRequest> requestsTo(const CannedHttpServer& service, const QString& endpoint)
{
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : service.requests()) {
        if (request.path.endsWith(endpoint.toUtf8()))
            found.append(request);
    }
    return found;
}

// The engine's hash calls for the device identifier: every other hash at start is a request's, over its JSON body.
QList<QJsonObject> deviceIdHashes(FakeEngine& engine)
{
    QList<QJsonObject> found;
    for (const QJsonObject& call : engine.calls(QStringLiteral("Varnix_VNXHA"))) {
        if (!FakeEngine::hexField(call.value(QStringLiteral("data"))).startsWith('{'))
            found.append(call);
    }
    return found;
}

void writeStore(const QString& path, const QString& key, const QString& value)
{
    QVERIFY(ConfigStore(path).write(key, value));
}

} // namespace

class TestWidgetStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepsRunInOrder();
    void startValues();
    void firstStartPreparesFoldersAndStore();
    void storedValuesReadAtStart();
    void leftoversRemovedAtStart();
    void imageFolderFailureWarnsAndGoesOn();
    void storeFailureWarnsAndGoesOn();
    void barsAndDialogs();
    void deviceFieldsInTheDialogs();
    void fileWatcherStartedWithoutArguments();
    void missingFileWatcherIsIgnored();
    void deviceIdentifierFirstStart();
    void storedDeviceIdentifierWins();
    void offlineStartRegistersNothing();

private:
    std::unique_ptr<WidgetFixture> m_fx;
};

void TestWidgetStartup::init()
{
    m_fx = std::make_unique<WidgetFixture>();
}

void TestWidgetStartup::cleanup()
{
    m_fx.reset();
}

void TestWidgetStartup::stepsRunInOrder()
{
    Widget* window = m_fx->build();
    QCOMPARE(window->startupSteps(), kStartupOrder);
}

void TestWidgetStartup::startValues()
{
    Widget* window = m_fx->build();
    const QString data = QDir::cleanPath(m_fx->folders.dataDir());
    QCOMPARE(window->objectName(), QStringLiteral("Widget"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Varnix-文件管控专家"));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window->size(), QSize(1000, 620));
    QVERIFY(!window->isVisible()); // the command line decides what is shown
    QVERIFY(!window->commandLineRun()->active());
    QVERIFY(window->session()->isOnline());
    QVERIFY(!window->session()->isLoggedIn());
    QCOMPARE(window->session()->token(), QString());
    QCOMPARE(window->store()->serverBase(), m_fx->service.serviceBase());
    QCOMPARE(window->store()->configPath(), data + QStringLiteral("/mycfg.cof"));
    QCOMPARE(window->store()->appDataDir(), data + QStringLiteral("/"));
    QCOMPARE(window->openArchive()->archivePath(), QString());
    QCOMPARE(window->openArchive()->archivePassword(), QString());
    QVERIFY(window->openArchive()->folderLevels().isEmpty());
    QVERIFY(window->packRoad()->compressPaths().isEmpty());
    const LoginFlow* login = window->accountFlows()->login();
    QVERIFY(!login->userNameReady() && !login->passwordReady() && !login->loginStateReady());
    QCOMPARE(window->menuPosition().menuX(), 0);
    QCOMPARE(window->menuPosition().menuXNormal(), 0);
    QVERIFY(window->menuPosition().windowNormal());
    QCOMPARE(window->updateRoad()->promptSwitch(), QString());
    // The pipeline starts with the window's state: online, logged out, no token, the service's address.
    RequestPipeline* pipeline = window->pipeline();
    QVERIFY(pipeline->networkOnline());
    QVERIFY(!pipeline->isLoggedIn());
    QCOMPARE(pipeline->token(), QString());
    QCOMPARE(pipeline->serverBase(), m_fx->service.serviceBase());
    QCOMPARE(m_fx->boxes.count(), 0);
}

void TestWidgetStartup::firstStartPreparesFoldersAndStore()
{
    const QString data = m_fx->folders.dataDir();
    QVERIFY(!QFileInfo::exists(data));
    Widget* window = m_fx->build();
    QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({DataFolderMarkName(), QStringLiteral("CompressPath.txt"), QStringLiteral("image"),
                          QStringLiteral("mycfg.cof"), QStringLiteral("pdf"), QStringLiteral("tempfile_0.ys")}));
    // The user's pictures go into the data folder; the program folder is not written to.
    QVERIFY(QFileInfo(QDir(data).filePath(QStringLiteral("image"))).isDir());
    QVERIFY(!QFileInfo::exists(QDir(m_fx->folders.programDir()).filePath(QStringLiteral("image"))));
    QString value;
    value = window->store()->read(QStringLiteral("loginstate"));
    QCOMPARE(value, QStringLiteral("0"));
    value = window->store()->read(QStringLiteral("username"));
    QCOMPARE(value, ConfigStore::Placeholder());
}

void TestWidgetStartup::storedValuesReadAtStart()
{
    // The real engine: the stored token goes through its string cipher.
    m_fx.reset();
    m_fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
    QDir().mkpath(m_fx->folders.dataDir());
    writeStore(m_fx->storePath(), QStringLiteral("Token"), QStringLiteral("stored-token"));
    writeStore(m_fx->storePath(), QStringLiteral("isTip"), QStringLiteral("0"));
    Widget* window = m_fx->build();
    QCOMPARE(window->session()->token(), QStringLiteral("stored-token"));
    QCOMPARE(window->pipeline()->token(), QStringLiteral("stored-token"));
    QCOMPARE(window->updateRoad()->promptSwitch(), QStringLiteral("0"));
    // An existing store is not created again: it keeps no placeholder it never had.
    QString name;
    name = window->store()->read(QStringLiteral("username"));
    QCOMPARE(name, QString());
}

void TestWidgetStartup::leftoversRemovedAtStart()
{
    const QString data = m_fx->folders.dataDir();
    QVERIFY(ClaimDataFolder(data)); // the data folder of an earlier start
    // The program's own leftovers, and what a person saved there.
    m_fx->folders.writeFile(QStringLiteral("data/pdf/preview-k9J8h7/old.pdf"), "x");
    m_fx->folders.writeFile(QStringLiteral("data/mycfg.cof.lock"), "4242\n");
    m_fx->folders.writeFile(QStringLiteral("data/preview/old.docx"), "x");
    m_fx->folders.writeFile(QStringLiteral("data/extracted.txt"), "x");
    m_fx->folders.writeFile(QStringLiteral("data/CompressPath.txt"), "/kept\n");
    m_fx->folders.writeFile(QStringLiteral("program/silentPack.vnx"), "package");
    m_fx->folders.writeFile(QStringLiteral("program/silentPack/Varnix"), "new");
    m_fx->build();
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/pdf/preview-k9J8h7")));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/mycfg.cof.lock")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/preview/old.docx")));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/extracted.txt")));
    QCOMPARE(QFileInfo(data + QStringLiteral("/CompressPath.txt")).size(), 6);
    QVERIFY(!QFileInfo::exists(m_fx->folders.programDir() + QStringLiteral("/silentPack.vnx")));
    QVERIFY(!QFileInfo::exists(m_fx->folders.programDir() + QStringLiteral("/silentPack")));
}

void TestWidgetStartup::imageFolderFailureWarnsAndGoesOn()
{
    // A file where the folder of the user's pictures belongs.
    m_fx->folders.writeFile(QStringLiteral("data/image"), "a file where the folder belongs");
    Widget* window = m_fx->build();
    QCOMPARE(m_fx->boxes.count(), 1);
    QCOMPARE(m_fx->boxes.boxes().first().title, QStringLiteral("warning"));
    QCOMPARE(m_fx->boxes.texts().first(), QStringLiteral("无法在安装位置配置资源文件夹image，您或许可以更改安装路径"));
    QCOMPARE(window->startupSteps(), kStartupOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);
}

void TestWidgetStartup::storeFailureWarnsAndGoesOn()
{
    // A file where the data folder belongs: no folder, no store.
    m_fx->folders.writeFile(QStringLiteral("data"), "a file where the folder belongs");
    Widget* window = m_fx->build();
    QVERIFY(
        m_fx->boxes.texts().contains(QStringLiteral("无法在安装位置配置资源文件mycfg.cof，您或许可以更改安装路径")));
    QCOMPARE(window->startupSteps(), kStartupOrder);
    QString value = QStringLiteral("unchanged");
    value = window->store()->read(QStringLiteral("loginstate"));
    QCOMPARE(value, QString());
}

void TestWidgetStartup::barsAndDialogs()
{
    Widget* window = m_fx->build();
    // Top to bottom: title bar, tool bar, path bar, file tree, status line.
    QList<QWidget*> inLayout;
    for (int i = 0; i < window->mainLayout()->count(); ++i)
        inLayout.append(window->mainLayout()->itemAt(i)->widget());
    QCOMPARE(inLayout,
             QList<QWidget*>({window->titleBar(), window->actionBar(), window->pathBar(), window->treeWidget(),
                              window->bottomDate()}));
    QVERIFY(window->mainLayout()->alignment().testFlag(Qt::AlignTop));
    QCOMPARE(window->mainLayout()->spacing(), 0);
    // The title bar watches the window (its maximise button follows the window's state).
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(!window->menuPosition().windowNormal(), 30000);
    QCOMPARE(window->menuPosition().menuX(), window->width() - 170);
    window->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(window->menuPosition().windowNormal(), 30000);

    // Children of the window: the settings menu hidden, the status line's progress bar hidden.
    QCOMPARE(window->settingSelect()->parentWidget(), window);
    QVERIFY(window->settingSelect()->isHidden());
    QVERIFY(window->bottomDate()->getProgressBar(0)->isHidden());
    // Parentless windows, created once and hidden; the progress window idle at 100, the user picker modal.
    for (QWidget* dialog : QList<QWidget*>({window->progress()->progressWindow(), window->packRoad()->dialog(),
                                            window->packRoad()->userPicker(), window->unpackRoad()->dialog()})) {
        QVERIFY(dialog);
        QVERIFY(!dialog->parentWidget());
        QVERIFY(!dialog->isVisible());
    }
    QCOMPARE(window->progress()->progressWindow()->getProgressBar(0)->value(), 100);
    QCOMPARE(window->packRoad()->userPicker()->windowModality(), Qt::ApplicationModal);
    // The network icon shows the state the window started with.
    QVERIFY(!window->bottomDate()->getLabel(8)->pixmap(Qt::ReturnByValue).isNull());
}

void TestWidgetStartup::deviceFieldsInTheDialogs()
{
    Widget* window = m_fx->build();
    const QStringList expected = {QStringLiteral("user"), m_fx->device.os, QStringLiteral("00-1A-2B-3C-4D-5E"),
                                  m_fx->device.cpu, QStringLiteral("2026.01.01 08:00:00 Thu")};
    const int keys[] = {6, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(window->packRoad()->dialog()->getLineedit(keys[i])->text(), expected.at(i));
        // The unpacking dialog's user field starts as "user" too.
        QCOMPARE(window->unpackRoad()->dialog()->getLineedit(keys[i])->text(), expected.at(i));
    }
    // The identifier is the hash of exactly what the packing dialog shows, and both dialogs show it.
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);
    const QList<QJsonObject> hashes = deviceIdHashes(m_fx->engine);
    QCOMPARE(hashes.size(), 1);
    QCOMPARE(QString::fromUtf8(FakeEngine::hexField(hashes.first().value(QStringLiteral("data")))),
             expected.join(QString()));
    QCOMPARE(window->packRoad()->dialog()->getLineedit(5)->text(), window->session()->deviceId());
    QCOMPARE(window->unpackRoad()->dialog()->getLineedit(5)->text(), window->session()->deviceId());
}

void TestWidgetStartup::fileWatcherStartedWithoutArguments()
{
    m_fx->build();
    QCOMPARE(m_fx->processes.started.size(), 1);
    const auto& started = m_fx->processes.started.first();
    QCOMPARE(started.program, QDir(m_fx->folders.programDir()).filePath(QStringLiteral("watchFile/watchFile")));
    QVERIFY(started.arguments.isEmpty());
}

void TestWidgetStartup::missingFileWatcherIsIgnored()
{
    m_fx->processes.startResult = false;
    Widget* window = m_fx->build();
    QCOMPARE(m_fx->boxes.count(), 0);
    QCOMPARE(window->startupSteps(), kStartupOrder);
}

void TestWidgetStartup::deviceIdentifierFirstStart()
{
    Widget* window = m_fx->build();
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);
    const QString id = window->session()->deviceId();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));

    // Computed over the device fields joined: user id, OS, MAC with dashes, processor id, start time.
    const QByteArray expected = QByteArrayLiteral("user") + m_fx->device.os.toUtf8() + "00-1A-2B-3C-4D-5E"
        + m_fx->device.cpu.toUtf8() + "2026.01.01 08:00:00 Thu";
    QCOMPARE(window->session()->deviceInformation().IdentifierInput(), expected);
    const QList<QJsonObject> hashes = deviceIdHashes(m_fx->engine);
    QCOMPARE(hashes.size(), 1);
    QCOMPARE(FakeEngine::hexField(hashes.first().value(QStringLiteral("data"))), expected);

    // Stored for later starts, and registered at the service, without a login token.
    QString stored;
    stored = window->store()->read(QStringLiteral("hashValue"));
    QCOMPARE(stored, id);
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(m_fx->service, QStringLiteral("server/user/addMac")).size(), 1, 30000);
    const RecordedRequest registration = requestsTo(m_fx->service, QStringLiteral("server/user/addMac")).first();
    QCOMPARE(QJsonDocument::fromJson(registration.body).object().value(QStringLiteral("mac")).toString(), id);
    QVERIFY(!registration.hasHeader("Authorization"));
    QVERIFY(!registration.hasHeader("hash"));
}

void TestWidgetStartup::storedDeviceIdentifierWins()
{
    QDir().mkpath(m_fx->folders.dataDir());
    writeStore(m_fx->storePath(), QStringLiteral("hashValue"), QStringLiteral("an identifier kept from before"));
    Widget* window = m_fx->build();
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);
    QCOMPARE(window->session()->deviceId(), QStringLiteral("an identifier kept from before"));
    QString stored;
    stored = window->store()->read(QStringLiteral("hashValue"));
    QCOMPARE(stored, QStringLiteral("an identifier kept from before"));
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(m_fx->service, QStringLiteral("server/user/addMac")).size(), 1, 30000);
    const QByteArray body = requestsTo(m_fx->service, QStringLiteral("server/user/addMac")).first().body;
    QCOMPARE(QJsonDocument::fromJson(body).object().value(QStringLiteral("mac")).toString(),
             QStringLiteral("an identifier kept from before"));
}

void TestWidgetStartup::offlineStartRegistersNothing()
{
    m_fx->network.setOnline(false);
    Widget* window = m_fx->build();
    QVERIFY(!window->session()->isOnline());
    QVERIFY(!window->pipeline()->networkOnline());
    QTRY_VERIFY_WITH_TIMEOUT(!window->session()->deviceId().isEmpty(), 30000);
    // A request that needs no network flag goes out after the identifier; the registration never did.
    QVERIFY(window->pipeline()->SendNoticeList());
    QVERIFY(m_fx->service.waitForRequests(1, 30000));
    QCOMPARE(requestsTo(m_fx->service, QStringLiteral("server/user/addMac")).size(), 0);
    QCOMPARE(m_fx->boxes.count(), 0); // starting offline shows nothing: only a change to offline does
}

QTEST_MAIN(TestWidgetStartup)
#include "tst_widget_startup.moc"
