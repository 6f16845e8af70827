/*
 * Exercises ConfigStore end to end on real files in temporary folders, mostly by writing through
 * the store and then reading the same INI file with plain QSettings to see what reached the disk.
 * The token cases also go through the real engine library and the key file, so the whole run is
 * skipped when that library is absent. Before each test or data row new folders are made, the
 * engine path is set again and the remembered store key is forgotten. No test therefore relies on
 * files or keys left by an earlier one.
 */
#include "core/config/ConfigStore.h"
#include "core/config/DataFolders.h"
#include "core/config/StoreKey.h"
#include "core/engine/CryptoWorkers.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeploymentSettings.h"

#include "TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <memory>

using namespace varnix;

namespace {

// Reads the stored text as it is, with no deciphering. An absent key and an empty value both come
// back as the empty text, so this helper cannot tell them apart.
QString rawValue(const QString& store, const QString& key)
{
    QSettings settings(store, QSettings::IniFormat);
    return settings.value(QStringLiteral("config/") + key).toString();
}

void setRawValue(const QString& store, const QString& key, const QString& value)
{
    QSettings settings(store, QSettings::IniFormat);
    // The value reaches the disk when the local QSettings is destroyed at the end of this
    // function, so a ConfigStore used afterwards finds it in the file.
    settings.setValue(QStringLiteral("config/") + key, value);
}

QStringList rawKeys(const QString& store)
{
    QSettings settings(store, QSettings::IniFormat);
    return settings.allKeys();
}

// True when the owner can read and write and no group or other bit is set: mode 0600 passes, 0640
// fails on ReadGroup. The owner's execute bit is not looked at. A missing file has no permissions
// and gives false, so a true result also shows that the file exists.
bool ownerOnly(const QString& path)
{
    const auto perms = QFileInfo(path).permissions();
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner)
        && int(perms & others) == 0;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data supplies the
// rows for the slot of the same name. init() and cleanup() surround every row, but a _data slot
// runs before the init() of its first row.
class TestConfigStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartLayout();
    void valuesReadAndWritten_data();
    void valuesReadAndWritten();
    void missingFileReadsEmpty();
    void tokenIsStoredEnciphered();
    void plainTokenReadOnceAndStoredEnciphered();
    void undecipherableTokenIsDropped_data();
    void undecipherableTokenIsDropped();
    void tokenWithoutEngineIsNeverStoredInClear();
    void keyLivesInConfigurationFolder();
    void writersOnSeveralThreadsKeepEveryKey();

private:
    // Valid only between init() and cleanup(), while m_folders is set.
    QString store() const { return QDir(m_folders->dataDir()).filePath(ConfigStore::FileName()); }

    // Found once in initTestCase() and put back into the deployment settings by every init().
    QString m_engine;
    std::unique_ptr<test::TempFolders> m_folders;
};

void TestConfigStore::initTestCase()
{
    // The real engine, found beside the program before the test's own folders replace the program folder.
    m_engine = SystemAppPaths().programFile(QStringLiteral("libVarnixCore.so"));
    // A skip in initTestCase() skips every test of the class, so the later tests can count on the
    // library file being present.
    if (!QFileInfo::exists(m_engine))
        QSKIP("the engine library is not built");
    DeploymentSettings settings;
    settings.engineLibrary = m_engine;
    // The data slot for undecipherable tokens enciphers a text before any init() of its own; when
    // that test is run alone, this is the setting it relies on.
    DeploymentSettings::setCurrent(settings);
}

void TestConfigStore::init()
{
    m_folders = std::make_unique<test::TempFolders>();
    // Set again for every test because tokenWithoutEngineIsNeverStoredInClear() leaves the
    // settings pointing to a library that does not exist.
    DeploymentSettings settings;
    settings.engineLibrary = m_engine;
    DeploymentSettings::setCurrent(settings);
    ForgetStoreKeyForTests();
}

void TestConfigStore::cleanup()
{
    m_folders.reset();
    ForgetStoreKeyForTests();
}

void TestConfigStore::firstStartLayout()
{
    const QString data = m_folders->dataDir();
    // The temporary folders start without a data folder, so everything listed below was made by
    // PrepareFolders() and createIfMissing().
    QVERIFY(!QFileInfo::exists(data));
    const FolderPreparation prepared = PrepareFolders(data, m_folders->programDir());
    QVERIFY(prepared.dataFolderCleaned);
    QVERIFY(prepared.imageFolderReady);
    QCOMPARE(ConfigStore(store()).createIfMissing(), ConfigStore::Creation::Created);

    // Hidden entries are included, so any extra file, even a dot file, makes the comparison fail.
    QDir dir(data);
    // The mark says the folder is the program's own; "image" holds the user's own pictures.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({DataFolderMarkName(), QStringLiteral("CompressPath.txt"), QStringLiteral("image"),
                          QStringLiteral("mycfg.cof"), QStringLiteral("pdf"), QStringLiteral("tempfile_0.ys")}));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("CompressPath.txt"))).size(), 0);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("tempfile_0.ys"))).size(), 0);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("pdf"))).isDir());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("image"))).isDir());
    // Nothing is made in the program folder, which an installation keeps read-only.
    QCOMPARE(QDir(m_folders->programDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    // The store holds exactly its three first keys; a fresh store has no token.
    QStringList keys = rawKeys(store());
    keys.sort();
    QCOMPARE(keys,
             QStringList({QStringLiteral("config/loginstate"), QStringLiteral("config/password"),
                          QStringLiteral("config/username")}));
    QCOMPARE(rawValue(store(), QStringLiteral("loginstate")), QStringLiteral("0"));
    QCOMPARE(rawValue(store(), QStringLiteral("username")), ConfigStore::Placeholder());
    QCOMPARE(rawValue(store(), QStringLiteral("password")), ConfigStore::Placeholder());
    QCOMPARE(ConfigStore::Placeholder().size(), 150);
    // The placeholder has the enciphered form without being a decipherable token. The form alone
    // therefore proves nothing, which is why it is also a row of undecipherableTokenIsDropped().
    QVERIFY(LooksEnciphered(ConfigStore::Placeholder()));
    QCOMPARE(ConfigStore(store()).read(QStringLiteral("Token")), QString());

    // Private folder, private store.
    const auto dataPerms = QFileInfo(data).permissions();
    // On a folder the execute bit is what lets the owner reach the files inside.
    QVERIFY(dataPerms.testFlag(QFileDevice::ExeOwner));
    QCOMPARE(int(dataPerms & (QFileDevice::ReadOther | QFileDevice::ReadGroup)), 0);
    QVERIFY(ownerOnly(store()));

    // A second start finds the store and leaves it alone.
    ConfigStore(store()).write(QStringLiteral("Version"), QStringLiteral("2.0"));
    QCOMPARE(ConfigStore(store()).createIfMissing(), ConfigStore::Creation::Existed);
    QCOMPARE(ConfigStore(store()).read(QStringLiteral("Version")), QStringLiteral("2.0"));
}

void TestConfigStore::valuesReadAndWritten_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain key") << "Version"
                               << "1.2.3";
    QTest::newRow("chinese value") << "nickName"
                                   << "演示用户";
    QTest::newRow("path with spaces and equals") << "backgroundpath"
                                                 << "/home/u/my pics/a=b;c.png";
    // An unquoted comma in an INI file makes QSettings return a list, whose toString() is empty
    // for several items. This row passes only if the comma survives as part of one text.
    QTest::newRow("value with comma") << "tipTime"
                                      << "2026-01-08,extra";
    QTest::newRow("empty value") << "noticeId"
                                 << "";
    QTest::newRow("login values pass unchanged") << "username"
                                                 << "0123abcd";
}

void TestConfigStore::valuesReadAndWritten()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const ConfigStore config(store());
    // The store file does not exist yet and createIfMissing() is not called, so write() has to
    // create it, with private permissions too.
    QVERIFY(config.write(key, value));
    QCOMPARE(config.read(key), value);
    QCOMPARE(rawValue(store(), key), value);
    QVERIFY(ownerOnly(store()));
    // Another key never written reads as the empty text.
    QCOMPARE(config.read(QStringLiteral("neverWritten")), QString());
}

void TestConfigStore::missingFileReadsEmpty()
{
    const ConfigStore config(store());
    QCOMPARE(config.read(QStringLiteral("Version")), QString());
    // The token takes its own path through read(), so it is checked apart from an ordinary key.
    QCOMPARE(config.read(QStringLiteral("Token")), QString());
    QVERIFY(!QFileInfo::exists(store())); // reading creates nothing
}

void TestConfigStore::tokenIsStoredEnciphered()
{
    const ConfigStore config(store());
    const QString token = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    QVERIFY(config.write(QStringLiteral("Token"), token));
    const QString raw = rawValue(store(), QStringLiteral("Token"));
    QVERIFY(LooksEnciphered(raw));
    QVERIFY(!raw.contains(token));
    QCOMPARE(config.read(QStringLiteral("Token")), token);
    // Enciphering draws a fresh nonce every time.
    QVERIFY(config.write(QStringLiteral("Token"), token));
    // The same token written twice gives two different texts, and both must decipher to it.
    QVERIFY(rawValue(store(), QStringLiteral("Token")) != raw);
    QCOMPARE(config.read(QStringLiteral("Token")), token);

    // The empty token (no login) is stored unchanged.
    QVERIFY(config.write(QStringLiteral("Token"), QString()));
    QCOMPARE(rawValue(store(), QStringLiteral("Token")), QString());
    QCOMPARE(config.read(QStringLiteral("Token")), QString());
    QVERIFY(ownerOnly(store()));
    QVERIFY(ownerOnly(StoreKeyPath()));
}

void TestConfigStore::plainTokenReadOnceAndStoredEnciphered()
{
    const QString plain = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9");
    QVERIFY(ConfigStore(store()).write(QStringLiteral("Version"), QStringLiteral("1")));
    setRawValue(store(), QStringLiteral("Token"), plain);

    const ConfigStore config(store());
    // This first read does two things: it returns the plain text and replaces the stored value
    // with the enciphered one. The second read below then goes through deciphering.
    QCOMPARE(config.read(QStringLiteral("Token")), plain);
    const QString raw = rawValue(store(), QStringLiteral("Token"));
    QVERIFY2(LooksEnciphered(raw), qPrintable(raw));
    QCOMPARE(config.read(QStringLiteral("Token")), plain);
}

void TestConfigStore::undecipherableTokenIsDropped_data()
{
    QTest::addColumn<QString>("stored");
    // Under another install's key: the form is right, the tag fails.
    const EngineTextResult foreign = EncipherText(QStringLiteral("secret-token"), QString(64, QLatin1Char('7')));
    QTest::newRow("another key") << foreign.text;
    QTest::newRow("placeholder") << ConfigStore::Placeholder();
    QString flipped = foreign.text;
    // The last character always changes: '0' becomes '1' and anything else becomes '0', so the
    // text keeps its length and form but never equals the original.
    flipped[flipped.size() - 1]
        = flipped.at(flipped.size() - 1) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QTest::newRow("damaged tag") << flipped;
}

void TestConfigStore::undecipherableTokenIsDropped()
{
    QFETCH(QString, stored);
    // Guards the meaning of the row: a text without the enciphered form would be handled as a
    // plain token, which is the case tested above.
    QVERIFY(LooksEnciphered(stored));
    QVERIFY(ConfigStore(store()).write(QStringLiteral("Version"), QStringLiteral("1")));
    setRawValue(store(), QStringLiteral("Token"), stored);
    const ConfigStore config(store());
    QCOMPARE(config.read(QStringLiteral("Token")), QString());
    // Nothing is rewritten: the value stays as it was, never taken for a plain token.
    QCOMPARE(rawValue(store(), QStringLiteral("Token")), stored);
}

void TestConfigStore::tokenWithoutEngineIsNeverStoredInClear()
{
    const ConfigStore config(store());
    QVERIFY(config.write(QStringLiteral("Token"), QStringLiteral("abcdef")));
    const QString enciphered = rawValue(store(), QStringLiteral("Token"));

    DeploymentSettings missing;
    missing.engineLibrary = QDir(m_folders->path(QStringLiteral("nowhere"))).filePath(QStringLiteral("libX.so"));
    // The config object was made before this switch and is used again after it, so its calls have
    // to follow the current settings.
    DeploymentSettings::setCurrent(missing);
    // A stored token that cannot be deciphered now is not used, and a new one is not written in the clear.
    QCOMPARE(config.read(QStringLiteral("Token")), QString());
    // The write reports success although the token is not kept: the stored value becomes empty and
    // replaces the earlier enciphered one, so the old login is not left behind.
    QVERIFY(config.write(QStringLiteral("Token"), QStringLiteral("new-token")));
    QCOMPARE(rawValue(store(), QStringLiteral("Token")), QString());
    QVERIFY(!enciphered.isEmpty());
}

void TestConfigStore::keyLivesInConfigurationFolder()
{
    QVERIFY(ConfigStore(store()).write(QStringLiteral("Token"), QStringLiteral("t1")));
    const QString keyPath = StoreKeyPath();
    QCOMPARE(QFileInfo(keyPath).absolutePath(), QDir::cleanPath(m_folders->configDir()));
    QVERIFY(QFileInfo::exists(keyPath));
    QVERIFY(!keyPath.startsWith(m_folders->dataDir()));
    QVERIFY(ownerOnly(keyPath));
    const auto folderPerms = QFileInfo(m_folders->configDir()).permissions();
    QCOMPARE(int(folderPerms & (QFileDevice::ReadOther | QFileDevice::ReadGroup)), 0);

    // Cleaning the data folder (every start) does not lose the key: the token still deciphers.
    QVERIFY(ClaimDataFolder(m_folders->dataDir()));
    QVERIFY(ClearDataFolder(m_folders->dataDir()));
    // Forgetting the key held in the process makes the next read depend on the key file, as after
    // a restart. The read also shows that the store file itself survived the cleaning.
    ForgetStoreKeyForTests();
    QCOMPARE(ConfigStore(store()).read(QStringLiteral("Token")), QStringLiteral("t1"));

    // A new install (a new key) cannot read the old token, and does not take its text for a plain token.
    QVERIFY(QFile::remove(keyPath));
    ForgetStoreKeyForTests();
    QCOMPARE(ConfigStore(store()).read(QStringLiteral("Token")), QString());
}

void TestConfigStore::writersOnSeveralThreadsKeepEveryKey()
{
    const QString path = store();
    QVERIFY(ConfigStore(path).createIfMissing() == ConfigStore::Creation::Created);
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread builds its own ConfigStore on the same path, so keeping the writes apart
        // cannot depend on sharing one object. A write that saved an outdated copy of the file
        // would lose another thread's keys.
        threads.append(QThread::create([path, t]() {
            const ConfigStore config(path);
            for (int i = 0; i < 10; ++i)
                config.write(QStringLiteral("k%1_%2").arg(t).arg(i), QString::number(t * 100 + i));
        }));
    }
    // All threads exist before the first one starts, which lets their writes overlap.
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        // A QThread must have finished before it is deleted, so the wait comes first; its limit is
        // 60 seconds.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    const ConfigStore config(path);
    for (int t = 0; t < 4; ++t) {
        // All 40 keys must be there with their own values: thread 3 at step 9 wrote "309" under
        // k3_9. Since i stays below 100, no two keys share a value, and a mix-up would show.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(config.read(QStringLiteral("k%1_%2").arg(t).arg(i)), QString::number(t * 100 + i));
    }
    // The key made by createIfMissing() before the threads started must survive their writes as
    // well.
    QCOMPARE(config.read(QStringLiteral("loginstate")), QStringLiteral("0"));
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestConfigStore)
#include "tst_config_store.moc"
