// The version check against the real varnix-service: nothing published, then a newer version, then the running
// one; what the version window shows, what the store keeps and whether the update prompt comes.
#include "PostedEvents.h"
#include "ServiceProcess.h"
#include "WidgetFixture.h"

#include "appearance/UpdateRoad.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/DeploymentSettings.h"
#include "mainwindow/Widget.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace varnix;
using namespace varnix::test;

class AppearanceServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionsPublishedByTheService();

private:
    // Starts the main window against the service and waits until its start-up requests are over.
    Widget* Start();

    ServiceProcess m_service;
    std::unique_ptr<WidgetFixture> m_fx;
};

void AppearanceServiceTest::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.output()));
}

Widget* AppearanceServiceTest::Start()
{
    m_fx.reset();
    m_fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
    DeploymentSettings settings = DeploymentSettings::current();
    settings.serviceBase = m_service.baseUrl();
    settings.caFile = m_service.caFile();
    settings.requestTimeoutMs = 60000;
    DeploymentSettings::setCurrent(settings);
    Widget* w = m_fx->build();
    [&]() {
        QTRY_VERIFY_WITH_TIMEOUT(RequestPipeline::RunningHashThreads() == 0 && RunningRequestThreads() == 0, 30000);
    }();
    // The reply's hooks, the queued SendVersion and the queued prompt decision.
    [&]() { QVERIFY(RunPostedEvents(3)); }();
    return w;
}

void AppearanceServiceTest::versionsPublishedByTheService()
{
    // Nothing published yet: the window keeps what the store had (nothing), and no prompt comes.
    Widget* w = Start();
    QCOMPARE(w->updateRoad()->versionWindow()->getLineEdit(1)->text(), QString());
    QVERIFY(!w->updateRoad()->prompt()->isVisible());
    QVERIFY2(m_fx->boxes.count() == 0, qPrintable(m_fx->boxes.texts().join('|')));

    QTemporaryDir packages;
    const QString package = packages.filePath(QStringLiteral("Varnix-V1.2.0.vnx"));
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("package bytes");
    file.close();
    QVERIFY(m_service.publishVersion(QStringLiteral("V1.2.0"), package));
    w = Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->updateRoad()->versionWindow()->getLineEdit(1)->text(), QStringLiteral("V1.2.0"),
                              30000);
    QString stored;
    stored = w->store()->read(QStringLiteral("Version"));
    QCOMPARE(stored, QStringLiteral("V1.2.0"));
    QTRY_VERIFY_WITH_TIMEOUT(w->updateRoad()->prompt()->isVisible(), 30000);

    // The running version published: stored and shown, no prompt.
    QVERIFY(m_service.publishVersion(QStringLiteral("V1.1.3"), package));
    w = Start();
    QTRY_COMPARE_WITH_TIMEOUT(w->updateRoad()->versionWindow()->getLineEdit(1)->text(), QStringLiteral("V1.1.3"),
                              30000);
    QVERIFY(RunPostedEvents(1));
    QVERIFY(!w->updateRoad()->prompt()->isVisible());
    QVERIFY2(m_fx->boxes.count() == 0, qPrintable(m_fx->boxes.texts().join('|')));
}

QTEST_MAIN(AppearanceServiceTest)
#include "tst_appearance_service.moc"
