// The program's store with its start-up values: where locate() puts the store for the forms a data folder path
// comes in, a store created only in a data folder of the program's own (and never over an existing one), and a
// store without a place that reads nothing and writes nowhere.
#include "core/config/ConfigStore.h"
#include "core/config/ProgramStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;

class TestProgramStore : public QObject
{
    Q_OBJECT

private slots:
    void locate_data();
    void locate();
    void createdOnlyInOwnFolder_data();
    void createdOnlyInOwnFolder();
    void withoutPlaceNothingIsReadOrWritten();
    void valuesGoThroughTheLocatedFile();
};

void TestProgramStore::locate_data()
{
    QTest::addColumn<QString>("relative"); // the data folder as handed over, under a temporary root
    QTest::addColumn<QString>("folder"); // the cleaned folder, under the same root

    QTest::newRow("plain") << QStringLiteral("data") << QStringLiteral("data");
    QTest::newRow("trailing slash") << QStringLiteral("data/") << QStringLiteral("data");
    QTest::newRow("doubled and dotted") << QStringLiteral("./a//data/.") << QStringLiteral("a/data");
    QTest::newRow("parent step") << QStringLiteral("a/../data") << QStringLiteral("data");
}

void TestProgramStore::locate()
{
    QFETCH(QString, relative);
    QFETCH(QString, folder);
    const QString root = QStringLiteral("/srv/varnix-root");
    ProgramStore store;
    QCOMPARE(store.configPath(), QString());
    store.locate(root + QLatin1Char('/') + relative);
    QCOMPARE(store.configPath(), root + QLatin1Char('/') + folder + QStringLiteral("/mycfg.cof"));
    QCOMPARE(store.appDataDir(), root + QLatin1Char('/') + folder + QLatin1Char('/'));
}

void TestProgramStore::createdOnlyInOwnFolder_data()
{
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("existing"); // a store with one key of its own is there before
    QTest::addColumn<bool>("result");

    QTest::newRow("own folder, no store") << true << false << true;
    QTest::newRow("own folder, store there") << true << true << true;
    QTest::newRow("foreign folder, no store") << false << false << false;
    QTest::newRow("foreign folder, store there") << false << true << false;
}

void TestProgramStore::createdOnlyInOwnFolder()
{
    QFETCH(bool, owned);
    QFETCH(bool, existing);
    QFETCH(bool, result);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString data = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    const QString file = data + QStringLiteral("/mycfg.cof");
    if (existing) {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("config/own"), QStringLiteral("kept"));
    }

    ProgramStore store;
    store.setDataFolderOwned(owned);
    store.locate(data);
    QCOMPARE(store.createIfMissing(), result);

    // A store that was there keeps its key and gets none of the first keys; a new one has them.
    QSettings settings(file, QSettings::IniFormat);
    if (existing) {
        QCOMPARE(settings.value(QStringLiteral("config/own")).toString(), QStringLiteral("kept"));
        QVERIFY(!settings.contains(QStringLiteral("config/loginstate")));
    } else {
        QCOMPARE(QFileInfo::exists(file), result);
        if (result)
            QCOMPARE(settings.value(QStringLiteral("config/loginstate")).toString(), QStringLiteral("0"));
    }
}

void TestProgramStore::withoutPlaceNothingIsReadOrWritten()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // A store in the working folder is what an empty path would reach: it must stay untouched.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    ProgramStore store;
    store.setDataFolderOwned(true);
    QVERIFY(!store.write(QStringLiteral("key"), QStringLiteral("value")));
    QCOMPARE(store.read(QStringLiteral("key")), QString());
    QVERIFY(!store.createIfMissing());
    const QStringList left = QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(left, QStringList());
}

void TestProgramStore::valuesGoThroughTheLocatedFile()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    ProgramStore store;
    store.setDataFolderOwned(true);
    store.locate(root.path());
    QVERIFY(store.createIfMissing());
    QVERIFY(store.write(QStringLiteral("backgroundpath"), QStringLiteral("/pictures/sky.png")));
    QCOMPARE(store.read(QStringLiteral("backgroundpath")), QStringLiteral("/pictures/sky.png"));
    // The same file as the configuration store reads: the program's other readers see the value.
    QCOMPARE(ConfigStore(store.configPath()).read(QStringLiteral("backgroundpath")),
             QStringLiteral("/pictures/sky.png"));
    QCOMPARE(store.read(QStringLiteral("missing")), QString());
}

QTEST_GUILESS_MAIN(TestProgramStore)
#include "tst_program_store.moc"
