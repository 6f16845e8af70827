// The update package's checks and its installation: what a signed package must look like before a single program
// file moves, and an installation that is complete or undone, whichever step fails.
#include "UpdaterTestUtil.h"

#include "FileOps.h"
#include "Installer.h"
#include "UpdateManifest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace varnixup;
using namespace varnixup::test;

namespace {

// Checks an update package from its path rules to its installation, with real files in temporary
// folders. Nearly every test starts from this one set of files, which is written out, signed,
// scanned or installed and then compared with itself. The verification test spoils one staged
// package in a single way per row and expects the matching reason. The installation tests put the
// package beside an older program, and compare the folder before and after while a counting double
// makes chosen file operations fail.
const PackageFiles kPackage {
    {QStringLiteral("Varnix"), {"#!/bin/sh\necho new\n", true}},
    {QStringLiteral("libVarnixCore.so"), {"new engine", false}},
    {QStringLiteral("pdfdll/bin/viewer"), {"new viewer", true}},
    {QStringLiteral("image/a.png"), {"package a", false}},
    {QStringLiteral("image/skins/s1.png"), {"package s1", false}},
    {QStringLiteral("shared/readme.txt"), {"package readme", false}},
    {QStringLiteral("with blank name.txt"), {"new file", false}},
};

} // namespace

// The tests share only the key pair and the outside folder. Program folders and packages are made
// anew for each use, so one test's damage does not reach another.
class TestUpdatePackage : public QObject
{
    Q_OBJECT

private:
    // Made once for the test object. The secret half signs the packages and the public half is
    // what verification is given as hex text.
    SigningKeys m_keys = SigningKeys::make();
    QTemporaryDir m_outside; // a folder outside the program folder that a link points to

    // A program folder of an older version, with the user's pictures, a hidden file, a link to an outside folder and
    // the deployment settings.
    void writeOldProgram(const QString& program)
    {
        // Entries that the package also has get different bytes here, so an old file left in place
        // is told apart from a new one.
        Put(program + QStringLiteral("/Varnix"), "#!/bin/sh\necho old\n", true);
        Put(program + QStringLiteral("/libVarnixCore.so"), "old engine");
        Put(program + QStringLiteral("/pdfdll/bin/viewer"), "old viewer", true);
        // Its folder comes with the package but the file does not. It must be gone after the
        // installation, because such a folder is replaced and not merged.
        Put(program + QStringLiteral("/pdfdll/bin/old-only.dll"), "dropped with its folder");
        Put(program + QStringLiteral("/image/a.png"), "user a");
        // The opposite case: the package brings an image folder too, yet this picture must survive
        // because that folder is merged.
        Put(program + QStringLiteral("/image/b.png"), "user b");
        Put(program + QStringLiteral("/image/skins/mine.png"), "user skin");
        Put(program + QStringLiteral("/varnix.ini"), "[deployment]\n");
        Put(program + QStringLiteral("/.hidden"), "hidden");
        Put(program + QStringLiteral("/keep.txt"), "not in the package");
        // Written again for every program folder, so the outside folder starts with this one file
        // each time.
        Put(m_outside.filePath(QStringLiteral("outside.txt")), "outside");
        // The link takes the name of a folder in the package. An installation that followed it
        // would write readme.txt into the outside folder.
        QFile::link(m_outside.path(), program + QStringLiteral("/shared"));
    }

    // A fresh old program folder (its name holds a blank) with the package unpacked into its staging folder.
    struct Folders
    {
        // Has to stay the first member, since the two paths are built from it in order of
        // declaration. It also owns the folder on disk, which goes when the struct does, so
        // callers keep the struct while they use the paths.
        std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
        QString program = dir->filePath(QStringLiteral("program folder"));
        // Staging lies inside the program folder, so a snapshot of the program also lists the
        // staged files.
        QString staging = program + QStringLiteral("/silentPack");
    };
    // Returns the folders ready for an installation, with the package signed but not yet verified.
    Folders prepare()
    {
        Folders f;
        writeOldProgram(f.program);
        WriteStagedPackage(f.staging, kPackage, m_keys.secretKey);
        return f;
    }

private slots:
    void acceptedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file") << "Varnix" << true;
        QTest::newRow("nested") << "pdfdll/bin/viewer.so" << true;
        // Blanks and characters outside ASCII are ordinary parts of a name and must not be turned
        // away.
        QTest::newRow("blank and CJK") << "图片/a b.png" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("parent") << "../evil" << false;
        // Starts inside the folder, but the second step up leaves it, so checking only how a path
        // begins would not be enough.
        QTest::newRow("parent inside") << "a/../../evil" << false;
        QTest::newRow("dot") << "./a" << false;
        QTest::newRow("double slash") << "a//b" << false;
        QTest::newRow("trailing slash") << "a/" << false;
        // A hidden part is refused at any depth. The scan and the verification skip hidden
        // entries, so a listed one could not be matched.
        QTest::newRow("hidden") << "a/.b" << false;
        // Refused for the backslash itself, although on some systems it is a plain character in a
        // file name.
        QTest::newRow("backslash") << "a\\..\\b" << false;
        QTest::newRow("settings") << "varnix.ini" << false;
        QTest::newRow("staging folder") << "silentPack/x" << false;
        QTest::newRow("package file") << "silentPack.vnx" << false;
        QTest::newRow("manifest") << "update.manifest" << false;
        // Reserved names count only at the top of the package: the same file name inside docs is
        // accepted.
        QTest::newRow("settings name below top") << "docs/varnix.ini" << true;
    }

    void acceptedPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QString why;
        QCOMPARE(IsAcceptedPackagePath(path, &why), accepted);
        // The reason must be filled exactly when the path is refused, so a caller can rely on
        // finding a text after a false result.
        QCOMPARE(why.isEmpty(), accepted);
    }

    void manifestRoundTripAndStrictReading()
    {
        const UpdateManifest manifest = ManifestOf(kPackage);
        UpdateManifest parsed;
        QString why;
        QVERIFY2(UpdateManifest::parse(manifest.toJson(), &parsed, &why), qPrintable(why));
        // Comparing the written text covers every field the manifest stores, including the order
        // of the files.
        QCOMPARE(parsed.toJson(), manifest.toJson());
        // Seven files give six names, because image/a.png and image/skins/s1.png share one folder.
        // Capital letters sort first, which puts Varnix at the front.
        QCOMPARE(parsed.topLevelNames(),
                 QStringList({"Varnix", "image", "libVarnixCore.so", "pdfdll", "shared", "with blank name.txt"}));

        const QByteArray good = manifest.toJson();
        // The edited copies depend on the exact spacing that toJson writes. If that changed, the
        // replacement would find nothing, the text would stay valid and the loop below would fail.
        // A size of 10 occurs in three files, "new engine" being one of them, so the negative and
        // the fractional size both reach the parser.
        const QList<QByteArray> bad {
            "",
            "[]",
            QByteArray(good).replace("\"format\": 1", "\"format\": 2"),
            QByteArray(good).replace("\"exec\": true", "\"exec\": \"yes\""),
            QByteArray(good).replace("\"size\": 10", "\"size\": -10"),
            QByteArray(good).replace("\"size\": 10", "\"size\": 10.5"),
            R"({"format":1,"version":"v","files":[]})",
            R"({"format":1,"version":"v","files":[{"path":"a","size":0,"sha256":"00","exec":false}]})",
        };
        for (const QByteArray& json : bad)
            QVERIFY2(!UpdateManifest::parse(json, &parsed, &why), json.constData());

        // The same path twice, and a path that is also another path's folder.
        PackageFiles twice = kPackage;
        UpdateManifest dup = ManifestOf(twice);
        // Added to the manifest directly, because the map of package files cannot hold the same
        // path twice.
        dup.files.append(dup.files.first());
        QVERIFY(!UpdateManifest::parse(dup.toJson(), &parsed, &why));
        // The path would have to be a file and, for pdfdll/bin/viewer, also a folder. No disk
        // could hold both, so reading must refuse it.
        twice.insert(QStringLiteral("pdfdll/bin"), {"file where a folder is", false});
        QVERIFY(!UpdateManifest::parse(ManifestOf(twice).toJson(), &parsed, &why));
    }

    void releaseFolder_data()
    {
        // Either a keyword for a special case or, for the other rows, the path of one more file to
        // create.
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("reason"); // empty: the folder is packed
        QTest::newRow("plain") << ""
                               << "";
        QTest::newRow("hidden entries") << "hidden"
                                        << "";
        QTest::newRow("settings") << "varnix.ini"
                                  << "reserved name";
        QTest::newRow("staging folder") << "silentPack/x"
                                        << "reserved name";
        QTest::newRow("link") << "link"
                              << "only regular files and folders";
        QTest::newRow("empty folder") << "empty"
                                      << "a folder without files";
    }

    // What the release tool packs: every file that is not hidden, with its hash and exec bit; never the settings,
    // a link or a folder the manifest could not name.
    void releaseFolder()
    {
        QFETCH(QString, extra);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        for (auto it = kPackage.cbegin(); it != kPackage.cend(); ++it)
            Put(dir.filePath(it.key()), it->content, it->executable);
        if (extra == QLatin1String("hidden")) {
            Put(dir.filePath(QStringLiteral(".git/config")), "top-level hidden: not packed");
            Put(dir.filePath(QStringLiteral("pdfdll/.cache")), "hidden inside a folder");
        } else if (extra == QLatin1String("link")) {
            // The link's target is a packed file in the same folder, so the refusal is for being a
            // link and not for where it leads.
            QFile::link(dir.filePath(QStringLiteral("Varnix")), dir.filePath(QStringLiteral("pdfdll/bin/alias")));
        } else if (extra == QLatin1String("empty")) {
            QDir().mkpath(dir.filePath(QStringLiteral("image/empty")));
        } else if (!extra.isEmpty()) {
            // Reached by the rows whose value is a path, such as varnix.ini and silentPack/x.
            Put(dir.filePath(extra), "x");
        }
        UpdateManifest manifest;
        QStringList ignored;
        QString why;
        // The result is true only for the rows without a reason, and only these go on to compare
        // the manifest.
        QCOMPARE(ScanReleaseFolder(dir.path(), QStringLiteral("V9.9.9"), &manifest, &ignored, &why), reason.isEmpty());
        if (!reason.isEmpty()) {
            QVERIFY2(why.contains(reason), qPrintable(why));
            return;
        }
        // Also proves that the scan lists files in sorted order, since ManifestOf takes them from
        // a sorted map.
        QCOMPARE(manifest.toJson(), ManifestOf(kPackage).toJson());
        // Only the plain and the hidden row get this far. The hidden file inside a folder is
        // reported as left out, while the top-level .git is skipped without being reported.
        QCOMPARE(ignored, extra.isEmpty() ? QStringList() : QStringList {"pdfdll/.cache"});
    }

    void verification_data()
    {
        // Names the damage. Three of the values act before the package is signed and the rest
        // after it, which decides whether the signature still matches.
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("good") << "good" << true << "";
        QTest::newRow("hidden entries are ignored") << "hidden" << true << "";
        QTest::newRow("flipped byte in a file") << "flip-file" << false << "SHA-256 differs";
        QTest::newRow("byte added to a file") << "grow-file" << false << "size differs";
        QTest::newRow("flipped byte in the manifest") << "flip-manifest" << false << "signature does not verify";
        QTest::newRow("no signature") << "no-signature" << false << "signature missing";
        QTest::newRow("short signature") << "short-signature" << false << "signature does not verify";
        QTest::newRow("no manifest") << "no-manifest" << false << "manifest missing";
        QTest::newRow("signed with another key") << "other-key" << false << "signature does not verify";
        QTest::newRow("no key in the settings") << "empty-key" << false << "updatePublicKey";
        QTest::newRow("extra file") << "extra-file" << false << "file not in manifest";
        QTest::newRow("extra folder") << "extra-folder" << false << "folder not in manifest";
        QTest::newRow("listed file missing") << "missing-file" << false << "listed file missing";
        QTest::newRow("listed file is a link") << "file-link" << false << "link in package";
        QTest::newRow("link to a folder") << "folder-link" << false << "link in package";
        QTest::newRow("manifest lists ../") << "dotdot" << false << "leaves its folder";
        QTest::newRow("manifest lists varnix.ini") << "settings" << false << "reserved name";
    }

    void verification()
    {
        QFETCH(QString, tamper);
        QFETCH(bool, accepted);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString staging = dir.filePath(QStringLiteral("silentPack"));
        PackageFiles files = kPackage;
        QByteArray secret = m_keys.secretKey;
        // Added before signing, so the signature is good and the path rule alone has to refuse the
        // package. The varnix.ini row works in the same way.
        if (tamper == QLatin1String("dotdot"))
            files.insert(QStringLiteral("../evil"), {"x", false});
        if (tamper == QLatin1String("settings"))
            files.insert(QStringLiteral("varnix.ini"), {"[deployment]\nserviceBase = https://elsewhere/\n", false});
        // The package is signed correctly, only by a pair whose public half is not the one given
        // to the check.
        if (tamper == QLatin1String("other-key"))
            secret = SigningKeys::make().secretKey;
        WriteStagedPackage(staging, files, secret);
        // Writing the package really created this file one level above the staging folder. It is
        // removed so that only the manifest still names it.
        if (tamper == QLatin1String("dotdot"))
            QFile::remove(dir.filePath(QStringLiteral("evil")));

        auto path = [&](const char* name) { return staging + QLatin1Char('/') + QString::fromUtf8(name); };
        QString key = m_keys.publicHex();
        // Hidden entries are accepted even when one is a link out of the package. The installation
        // test shows that such entries are not installed.
        if (tamper == QLatin1String("hidden")) {
            Put(path(".unlisted"), "hidden at the top");
            Put(path("pdfdll/.cache/x"), "hidden folder");
            QFile::link(QStringLiteral("/etc"), path("image/.link"));
        } else if (tamper == QLatin1String("flip-file") || tamper == QLatin1String("grow-file")) {
            // Ten bytes, "new engine". The flip turns the blank at index 3 into an exclamation
            // mark and keeps the length, so only the hash can notice it. The other case makes it
            // eleven bytes, which the size already shows.
            QByteArray bytes = Read(path("libVarnixCore.so"));
            if (tamper == QLatin1String("flip-file"))
                bytes[3] = char(bytes[3] ^ 0x01);
            else
                bytes.append('!');
            Put(path("libVarnixCore.so"), bytes);
        } else if (tamper == QLatin1String("flip-manifest")) {
            QByteArray bytes = Read(path("update.manifest"));
            // The new version has the same length and the manifest stays well-formed, so nothing
            // but the signature can give the change away.
            bytes.replace("V9.9.9", "V9.9.8");
            Put(path("update.manifest"), bytes);
        } else if (tamper == QLatin1String("no-signature")) {
            QFile::remove(path("update.manifest.sig"));
        } else if (tamper == QLatin1String("short-signature")) {
            // A signature cut to its first 63 bytes counts as one that does not verify, not as a
            // missing one.
            Put(path("update.manifest.sig"), Read(path("update.manifest.sig")).left(63));
        } else if (tamper == QLatin1String("no-manifest")) {
            QFile::remove(path("update.manifest"));
        } else if (tamper == QLatin1String("empty-key")) {
            // Without a key nothing can be verified, so the package is refused and the reason
            // names the setting to fill in.
            key.clear();
        } else if (tamper == QLatin1String("extra-file")) {
            Put(path("pdfdll/bin/extra.so"), "not listed");
        } else if (tamper == QLatin1String("extra-folder")) {
            // An unlisted folder is refused even when it holds no file.
            QDir().mkpath(path("empty"));
        } else if (tamper == QLatin1String("missing-file")) {
            QFile::remove(path("image/a.png"));
        } else if (tamper == QLatin1String("file-link")) {
            // The file is moved out and linked back, so reading through the link gives the right
            // size and hash. Only a test for the link itself can refuse it.
            QFile::rename(path("libVarnixCore.so"), dir.filePath(QStringLiteral("elsewhere")));
            QFile::link(dir.filePath(QStringLiteral("elsewhere")), path("libVarnixCore.so"));
        } else if (tamper == QLatin1String("folder-link")) {
            // The link leads to the parent of the staging folder. A walk that followed it would
            // come back to the package again and again.
            QFile::link(dir.path(), path("pdfdll/up"));
        }

        UpdateManifest manifest;
        QString why;
        QCOMPARE(VerifyStagedPackage(staging, key, &manifest, &why), accepted);
        if (accepted) {
            QVERIFY(why.isEmpty());
            // All seven files must be handed over, and the hidden extras must not be among them.
            QCOMPARE(manifest.files.size(), kPackage.size());
        } else {
            // Looks for a fragment, so the reason may also name the file or add details.
            QVERIFY2(why.contains(reason), qPrintable(why));
        }
    }

    void installReplacesMergesAndKeeps()
    {
        const Folders f = prepare();
        const QString& program = f.program;
        const QString& staging = f.staging;
        // Passes verification because hidden entries are ignored there. The check further down
        // makes sure it does not reach the program folder.
        Put(staging + QStringLiteral("/.unlisted"), "hidden in the package");
        UpdateManifest manifest;
        QString why;
        // The installation uses the manifest that verification filled in, so it has to come first.
        QVERIFY2(VerifyStagedPackage(staging, m_keys.publicHex(), &manifest, &why), qPrintable(why));

        Installer installer(staging, program);
        QCOMPARE(installer.install(manifest), Installer::Result::Installed);

        for (auto it = kPackage.cbegin(); it != kPackage.cend(); ++it) {
            const QString file = program + QLatin1Char('/') + it.key();
            QCOMPARE(Read(file), it->content);
            // The content check alone would miss a program that arrives without its exec bit and
            // cannot be started.
            QCOMPARE(bool(QFileInfo(file).permissions() & QFileDevice::ExeOwner), it->executable);
        }
        // A replaced folder holds only the package's files; the merged "image" keeps the user's pictures.
        QVERIFY(!QFileInfo::exists(program + QStringLiteral("/pdfdll/bin/old-only.dll")));
        QCOMPARE(Read(program + QStringLiteral("/image/b.png")), QByteArray("user b"));
        QCOMPARE(Read(program + QStringLiteral("/image/skins/mine.png")), QByteArray("user skin"));
        // The link to an outside folder went as a link: the outside folder is untouched.
        QVERIFY(!QFileInfo(program + QStringLiteral("/shared")).isSymLink());
        QCOMPARE(Read(m_outside.filePath(QStringLiteral("outside.txt"))), QByteArray("outside"));
        // Exactly one file may be here. A readme.txt beside it would mean the installation had
        // written through the old link.
        QCOMPARE(QDir(m_outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"outside.txt"});
        // Entries the package does not name, hidden ones included, stay as they were.
        QCOMPARE(Read(program + QStringLiteral("/keep.txt")), QByteArray("not in the package"));
        QCOMPARE(Read(program + QStringLiteral("/varnix.ini")), QByteArray("[deployment]\n"));
        QCOMPARE(Read(program + QStringLiteral("/.hidden")), QByteArray("hidden"));
        QVERIFY(!QFileInfo::exists(program + QStringLiteral("/.unlisted")));
        // No backup is left behind.
        QCOMPARE(QDir(program).entryList({".varnixup-backup*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    }

    // Breaks the installation at every one of its file operations in turn: each time the program folder ends
    // exactly as it was, links and the user's pictures included.
    void failureAtEveryStepRestoresAll()
    {
        // The number of file operations is measured and not written down, so the loop still covers
        // every step when the installer changes.
        int total = 0;
        {
            const Folders f = prepare();
            // With failAt left at 0 nothing fails and only the calls are counted.
            FailingFileOps counting;
            QCOMPARE(Installer(f.staging, f.program, counting).install(ManifestOf(kPackage)),
                     Installer::Result::Installed);
            total = counting.calls;
        }
        // Guards the loop below: a count that is too small would let it pass while testing almost
        // nothing.
        QVERIFY(total > kPackage.size());
        for (int n = 1; n <= total; ++n) {
            const Folders f = prepare();
            const QString& program = f.program;
            const QString& staging = f.staging;
            QMap<QString, QString> before = Snapshot(program);
            // Kept apart because the staging folder is held to a weaker rule than the rest of the
            // program folder.
            const QMap<QString, QString> stagedBefore = Snapshot(staging);
            FailingFileOps failing;
            // Only this one operation fails, and it fails without touching the disk. With n = 3,
            // the first two are done, the third is refused and those that undo the work succeed
            // again.
            failing.failAt = n;
            Installer installer(staging, program, failing);
            const Installer::Result result = installer.install(ManifestOf(kPackage));
            if (n == total) {
                // The last operation removes the backup: the installation itself is complete.
                QCOMPARE(result, Installer::Result::Installed);
                continue;
            }
            // Names the step, since the same check runs once for every operation.
            QVERIFY2(result == Installer::Result::RolledBack, qPrintable(QStringLiteral("step %1").arg(n)));
            QVERIFY(!installer.failure().isEmpty());
            QMap<QString, QString> after = Snapshot(program);
            // The staging folder is the updater's to remove; the modes of staged files may have been set.
            for (auto* map : {&before, &after}) {
                // The keys are a copy of the list, so entries can be removed from the map during
                // the loop.
                for (const QString& key : map->keys()) {
                    if (key.startsWith(QLatin1String("silentPack")))
                        map->remove(key);
                }
            }
            QCOMPARE(after, before);
            // Compares names only: every staged file must be back in its place, whatever its mode
            // is now.
            QCOMPARE(Snapshot(staging).keys(), stagedBefore.keys());
            QCOMPARE(QFileInfo(program + QStringLiteral("/shared")).symLinkTarget(), m_outside.path());
        }
    }

    void rollbackThatFailsKeepsTheBackup()
    {
        const Folders f = prepare();
        FailingFileOps failing;
        // With seven files this is the 13th operation. The first twelve succeed, and from there on
        // everything fails, including each attempt to move an old entry back.
        failing.failAt = kPackage.size() + 6; // some entries are in, and nothing can be moved back
        failing.failAfter = true;
        Installer installer(f.staging, f.program, failing);
        QCOMPARE(installer.install(ManifestOf(kPackage)), Installer::Result::RollbackIncomplete);
        // The old entries that could not be moved back are still in the backup, so it must stay on
        // disk as a real folder and not be cleared away.
        QVERIFY(IsRealDir(installer.backupDir()));
        // Hidden entries are counted too, since the backup may hold nothing else that would show.
        QVERIFY(!QDir(installer.backupDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
};

// Runs without a graphical application, so these tests need no display.
QTEST_GUILESS_MAIN(TestUpdatePackage)
#include "tst_update_package.moc"
