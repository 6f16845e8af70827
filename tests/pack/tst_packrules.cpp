/*
 * Pins down the decisions behind packing by calling them directly with plain values, so no dialog
 * or running pack is needed. Names, typed paths and sources are resolved against real files in a
 * temporary tree, because the answers depend on what exists there. DecideOk gets such facts
 * ready-made, as flags, counts and byte lengths. Three table tests feed it, and together they fix
 * the order of its checks as well as their results. The time checks take the current time as an
 * argument, which keeps their boundary rows exact.
 */
#include "TempFolders.h"
#include "dialogs/PackRules.h"
#include "dialogs/TimeWindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace PackRules;

// The pure decisions of the pack road: rule, volume size, proposed name, sources, and the packing dialog's OK.
class TestPackRules : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void volumeSize_data();
    void volumeSize();
    void proposedName_data();
    void proposedName();
    void freeNameAddsMarksBeforeTheLastDot();
    void typedNames_data();
    void typedNames();
    void missingFolderInTheOrder_data();
    void missingFolderInTheOrder();
    void nameAndPathLength_data();
    void nameAndPathLength();
    void limitsThatApply();
    void packableSources();
    void okDecision_data();
    void okDecision();
    void timeChecks_data();
    void timeChecks();
};

// Any user, device, start or end makes the rule 1001. View only yields 1002 when it stands alone,
// and 0 means that nothing was set.
void TestPackRules::rule_data()
{
    QTest::addColumn<int>("users");
    QTest::addColumn<bool>("end");
    QTest::addColumn<bool>("start");
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("viewOnly");
    QTest::addColumn<int>("rule");
    QTest::newRow("nothing") << 0 << false << false << 0 << false << 0;
    QTest::newRow("view only alone") << 0 << false << false << 0 << true << 1002;
    QTest::newRow("one user") << 1 << false << false << 0 << false << 1001;
    QTest::newRow("end only") << 0 << true << false << 0 << false << 1001;
    QTest::newRow("start only") << 0 << false << true << 0 << false << 1001;
    QTest::newRow("one device") << 0 << false << false << 1 << false << 1001;
    // One time bound is enough to outweigh view only: the rule is 1001, and the view-only choice
    // no longer shows in it.
    QTest::newRow("start and view only") << 0 << false << true << 0 << true << 1001;
    QTest::newRow("users and view only") << 2 << false << false << 0 << true << 1001;
    QTest::newRow("everything") << 3 << true << true << 2 << true << 1001;
}

void TestPackRules::rule()
{
    QFETCH(int, users);
    QFETCH(bool, end);
    QFETCH(bool, start);
    QFETCH(int, devices);
    QFETCH(bool, viewOnly);
    QFETCH(int, rule);
    Permissions permissions;
    permissions.userCount = users;
    permissions.endEnabled = end;
    permissions.startEnabled = start;
    permissions.deviceCount = devices;
    permissions.viewOnly = viewOnly;
    // QCOMPARE wants the same type on both sides, and the table holds the rule as int.
    QCOMPARE(int(DeriveRule(permissions)), rule);
}

// Sizes count in steps of 1024: 750M is 750 * 1024 * 1024 = 786432000. Text that is not recognised
// falls back to 3G.
void TestPackRules::volumeSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("bytes");
    QTest::newRow("750M") << "750M" << quint32(786432000u);
    QTest::newRow("1G") << "1G" << quint32(1073741824u);
    // 2^31 is one more than a signed 32-bit int can hold, so the sizes have to stay unsigned all
    // the way.
    QTest::newRow("2G") << "2G" << quint32(2147483648u);
    QTest::newRow("3G") << "3G" << quint32(3221225472u);
    // Five times 2^30 is 5368709120, beyond the 4294967295 that quint32 can hold. The text is not
    // scaled but gets the 3G fallback.
    QTest::newRow("typed 5G") << "5G" << quint32(3221225472u);
    // The match is case sensitive, so "1g" means 3G and not 1G.
    QTest::newRow("lower case 1g") << "1g" << quint32(3221225472u);
    QTest::newRow("empty") << "" << quint32(3221225472u);
}

void TestPackRules::volumeSize()
{
    QFETCH(QString, text);
    QFETCH(quint32, bytes);
    QCOMPARE(VolumeSizeBytes(text), bytes);
}

// A file loses its last suffix before ".vnx" is added, while a folder keeps its full name. The
// function has to look at the disk to tell the two apart.
void TestPackRules::proposedName_data()
{
    QTest::addColumn<QString>("source"); // relative to the fixture root; a trailing "/" makes a folder
    QTest::addColumn<QString>("name");
    QTest::newRow("file with two dots") << "d/report.final.docx"
                                        << "d/report.final.vnx";
    QTest::newRow("file without suffix") << "d/readme"
                                         << "d/readme.vnx";
    QTest::newRow("folder") << "d/photos/"
                            << "d/photos.vnx";
    // Treated as a file, this would become "d/v1.vnx" and lose part of the folder's name.
    QTest::newRow("folder with a dot") << "d/v1.2/"
                                       << "d/v1.2.vnx";
    // With nothing on disk there is no telling a suffix from a part of the name, so the whole name
    // is kept.
    QTest::newRow("nothing there") << "d/missing.txt"
                                   << "d/missing.txt.vnx";
    // The only dot leads the name, so it starts no suffix; cutting there would leave an empty base
    // name.
    QTest::newRow("hidden file") << "d/.profile"
                                 << "d/.profile.vnx";
}

void TestPackRules::proposedName()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    varnix::test::TempFolders folders;
    QString path = folders.path(source);
    if (source.endsWith('/')) {
        QVERIFY(QDir().mkpath(path));
        // The slash only marks a folder in the table. The function gets the bare path, so it
        // cannot tell a folder by its ending.
        path.chop(1);
    } else if (!source.contains("missing")) {
        folders.writeFile(source, "x");
    } else {
        // The parent folder is made and the entry itself left out, so that just the last part of
        // the path is missing.
        QVERIFY(QDir().mkpath(folders.path("d")));
    }
    QCOMPARE(ArchiveNameFor(path), folders.path(name));
}

// FreeArchiveName hands back the first name that is not taken, and WithCopyMark makes the next
// candidate from the last. The files are created between the calls on purpose, since each answer
// depends on what lies on disk at that moment.
void TestPackRules::freeNameAddsMarksBeforeTheLastDot()
{
    varnix::test::TempFolders folders;
    const QString first = folders.path("d/photos.vnx");
    QCOMPARE(FreeArchiveName(first), first);
    folders.writeFile("d/photos.vnx", "a");
    QCOMPARE(FreeArchiveName(first), folders.path("d/photos(1).vnx"));
    // A folder of the name counts as taken too.
    QVERIFY(QDir().mkpath(folders.path("d/photos(1).vnx")));
    // The mark is put on again rather than counted up: "photos(1)" becomes "photos(1)(1)", not
    // "photos(2)".
    QCOMPARE(FreeArchiveName(first), folders.path("d/photos(1)(1).vnx"));
    // The last dot is looked for in the whole text, folders included. Without any dot the mark
    // goes to the end.
    QCOMPARE(WithCopyMark("/x/a.b/name"), QString("/x/a(1).b/name"));
    QCOMPARE(WithCopyMark("noDot"), QString("noDot(1)"));
    // A dot in first place does not count as the start of a suffix; otherwise the result would be
    // "(1).vnx".
    QCOMPARE(WithCopyMark(".vnx"), QString(".vnx(1)"));
    // A link that points nowhere takes its name too.
    QVERIFY(QFile::link(folders.path("nowhere"), folders.path("d/link.vnx")));
    // QFile::exists() follows links and answers false for a dangling one, so a check by it alone
    // would hand out a name that is already in use.
    QCOMPARE(FreeArchiveName(folders.path("d/link.vnx")), folders.path("d/link(1).vnx"));
}

void TestPackRules::typedNames_data()
{
    // "@" stands for the fixture's root; the proposed name lies in "@prop".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("proposedFolder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("missingFolder");
    QTest::newRow("absolute") << "@prop/a.vnx"
                              << "@prop"
                              << "@prop/a.vnx"
                              << "";
    QTest::newRow("relative") << "b.vnx"
                              << "@prop"
                              << "@prop/b.vnx"
                              << "";
    // The ".." is resolved in the result: from "@prop" the path leads to "b.vnx" in the root
    // itself, which exists, so no folder is missing.
    QTest::newRow("relative, going up") << "../b.vnx"
                                        << "@prop"
                                        << "@b.vnx"
                                        << "";
    // The path is still worked out in full; the folder that has to exist first is reported on its
    // own.
    QTest::newRow("relative, into a missing folder") << "new/b.vnx"
                                                     << "@prop"
                                                     << "@prop/new/b.vnx"
                                                     << "@prop/new";
    // The "~" is shorthand of this table, replaced by the rooted helper below. The function itself
    // is given an empty proposed folder.
    QTest::newRow("nothing proposed: the home folder") << "b.vnx"
                                                       << ""
                                                       << "~/b.vnx"
                                                       << "";
    QTest::newRow("absolute, missing folder") << "@gone/b.vnx"
                                              << "@prop"
                                              << "@gone/b.vnx"
                                              << "@gone";
    // "prop/file" exists but is a regular file. It cannot hold an archive, so it is reported like
    // a folder that is not there.
    QTest::newRow("absolute, under a file") << "@prop/file/b.vnx"
                                            << "@prop"
                                            << "@prop/file/b.vnx"
                                            << "@prop/file";
    // Joining an empty name to the proposed folder would yield the folder itself as the target, so
    // empty input has to stay empty.
    QTest::newRow("empty stays empty") << ""
                                       << "@prop"
                                       << ""
                                       << "";
}

void TestPackRules::typedNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, proposedFolder);
    varnix::test::TempFolders folders;
    // One file sets up two things: the folder "prop", which most rows need, and the plain file for
    // the row that goes through it.
    folders.writeFile("prop/file", "f");
    // cleanPath removes the trailing "/.", so that the expected texts are built in the same tidy
    // form as the resolved paths they are compared with.
    const QString root = QDir::cleanPath(folders.path("."));
    // Turns the table's shorthand into real paths: "@prop/a.vnx" becomes the root, a slash and
    // "prop/a.vnx". Empty text passes through unchanged.
    const auto rooted = [&root](QString text) {
        if (text.startsWith("~"))
            return QDir::homePath() + text.mid(1);
        return text.replace("@", root + "/");
    };
    QFETCH(QString, path);
    QFETCH(QString, missingFolder);
    const QString resolved = ArchivePathFor(rooted(typed), rooted(proposedFolder));
    QCOMPARE(resolved, rooted(path));
    // The check takes the resolved path, not the typed text: a bare "b.vnx" names no folder until
    // it is joined to the proposed one.
    QCOMPARE(MissingTargetFolder(resolved), rooted(missingFolder));
}

// The missing folder takes its place after the target's existence: the passwords and the time window are checked
// first, and it refuses while busy too, as an existing target does.
void TestPackRules::missingFolderInTheOrder_data()
{
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("endBeforeStart");
    QTest::addColumn<bool>("idle");
    // Stored as int, so the enum needs no metatype registration to serve as a test column.
    QTest::addColumn<int>("outcome");
    QTest::newRow("alone") << "" << false << true << int(OkOutcome::TargetFolderMissing);
    QTest::newRow("while busy") << "" << false << false << int(OkOutcome::TargetFolderMissing);
    // The password stays empty while its repeat is "x", so the two differ and that box comes
    // first, although the folder is missing too.
    QTest::newRow("after the passwords") << "x" << false << true << int(OkOutcome::PasswordMismatch);
    QTest::newRow("after the time window") << "" << true << true << int(OkOutcome::EndBeforeStart);
}

void TestPackRules::missingFolderInTheOrder()
{
    QFETCH(QString, repeat);
    QFETCH(bool, endBeforeStart);
    QFETCH(bool, idle);
    QFETCH(int, outcome);
    OkInputs inputs;
    inputs.repeat = repeat;
    // Both boxes must be on, or the row with the end before the start would have no order to
    // check.
    inputs.startEnabled = inputs.endEnabled = true;
    inputs.start = QDateTime(QDate(2030, 5, 1), QTime(10, 0, 0));
    // Equal instants are allowed at OK, so the other rows get past the time check; 60 seconds
    // earlier is enough to fail it.
    inputs.end = endBeforeStart ? inputs.start.addSecs(-60) : inputs.start;
    inputs.missingTargetFolder = QStringLiteral("/data/gone");
    // A selection with one packable source would otherwise start a pack, which leaves the missing
    // folder as the reason for stopping.
    inputs.hasSelection = true;
    inputs.statusBarIdle = idle;
    inputs.packableSources = 1;
    const OkDecision decision = DecideOk(inputs);
    QCOMPARE(int(decision.outcome), outcome);
    if (outcome == int(OkOutcome::TargetFolderMissing)) {
        QCOMPARE(decision.title, QStringLiteral("Warning"));
        QCOMPARE(decision.text, QStringLiteral("目标文件夹不存在：/data/gone"));
        QVERIFY(decision.showDialogAgain);
    }
}

// Both limits are inclusive: 255 and 999 bytes pass, 256 and 1000 do not. The box names the
// measured length, and its 85 characters come from 255 / 3, as a common Chinese character takes
// three bytes in UTF-8.
void TestPackRules::nameAndPathLength_data()
{
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<int>("pathBytes");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    const int starts = int(OkOutcome::StartSelection);
    QTest::newRow("at both limits") << 255 << 999 << false << starts << "";
    QTest::newRow("name one byte over") << 256 << 300 << false << int(OkOutcome::NameTooLong)
                                        << "压缩文件名过长（256字节），文件名最多255字节（约85个汉字）！";
    QTest::newRow("name of 504 bytes") << 504 << 560 << false << int(OkOutcome::NameTooLong)
                                       << "压缩文件名过长（504字节），文件名最多255字节（约85个汉字）！";
    // The name is well within its limit, so this row gets past the name check and reaches the one
    // for the path.
    QTest::newRow("path one byte over") << 20 << 1000 << false << int(OkOutcome::PathTooLong)
                                        << "压缩文件路径过长（1000字节），路径最多999字节！";
    // A name that cannot be written cannot exist either: its own box comes first.
    QTest::newRow("name over, target taken") << 300 << 400 << true << int(OkOutcome::NameTooLong)
                                             << "压缩文件名过长（300字节），文件名最多255字节（约85个汉字）！";
    // Existence is asked after the lengths, so it decides only when they fit.
    QTest::newRow("fits, target taken") << 30 << 40 << true << int(OkOutcome::TargetExists) << "压缩文件路径已存在！";
}

void TestPackRules::nameAndPathLength()
{
    QFETCH(int, nameBytes);
    QFETCH(int, pathBytes);
    QFETCH(bool, targetExists);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    OkInputs inputs;
    // Lengths and limits are handed in as numbers, so the table can hold cases that could not be
    // created on disk, such as a name of 504 bytes.
    inputs.archiveNameBytes = nameBytes;
    inputs.archiveNameLimit = 255;
    inputs.archivePathBytes = pathBytes;
    inputs.archivePathLimit = 999;
    inputs.targetExists = targetExists;
    inputs.hasSelection = true;
    inputs.packableSources = 1;
    const OkDecision decision = DecideOk(inputs);
    QCOMPARE(int(decision.outcome), outcome);
    QCOMPARE(decision.text, text);
    if (!text.isEmpty()) {
        QCOMPARE(decision.title, QStringLiteral("Warning"));
        QVERIFY(decision.showDialogAgain);
    }
}

void TestPackRules::limitsThatApply()
{
    // Linux's file systems take 255 bytes per name; the engine's path field 1000 with its closing zero.
    QCOMPARE(NameLimitBytes(QDir::tempPath()), 255);
    // The folders do not exist, so no file system can be asked about them directly; the limit
    // still has to come out, because a typed target may lie in such a place.
    QCOMPARE(NameLimitBytes(QDir::tempPath() + QStringLiteral("/not/made/yet")), 255);
    QCOMPARE(PathLimitBytes(), 999);
    // Bytes and not characters are counted: two Chinese characters of three bytes each plus four
    // for ".vnx" make 10, while the string is 6 characters long.
    QCOMPARE(NameBytes(QStringLiteral("文件.vnx")), 10);
}

void TestPackRules::packableSources()
{
    varnix::test::TempFolders folders;
    const QString file = folders.writeFile("src/a.txt", "a");
    const QStringList guarded = ProtectedFolders();
    // A mix of what must drop out and what may stay: the root, the home, data and program folders,
    // an empty text and a relative path, with two ordinary sources between them. The last entry
    // repeats the data folder with a slash at its end, which must not get it past the comparison.
    const QVector<QString> given = {QDir::rootPath(),
                                    file,
                                    QString(),
                                    "relative/path",
                                    QDir::homePath(),
                                    folders.dataDir(),
                                    folders.programDir(),
                                    folders.path("src"),
                                    folders.dataDir() + "/"};
    // The survivors keep their given order. The file stays although its folder is in the list as
    // well: nested sources are not merged.
    QCOMPARE(PackableSources(given, guarded), (QVector<QString> {file, folders.path("src")}));
}

// The checks of OK in their order, from one base of inputs that starts a pack of the tree's selection.
void TestPackRules::okDecision_data()
{
    // Read from top to bottom, the rows follow the order of the checks: passwords equal, password
    // length, time order, target taken, then mode and idleness, and last the sources. Rows with
    // "wins over" break two rules at once to show which one answers.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("endBeforeStart");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<int>("isbatwork");
    // Which of these two flags counts depends on isbatwork: with 0 it is the status bar, with 1
    // the progress window. The command-line rows set them to opposite values to prove it.
    QTest::addColumn<bool>("statusIdle");
    QTest::addColumn<bool>("windowIdle");
    QTest::addColumn<int>("sources");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Titles are compared exactly, case included: "warning" for passwords, times and sources,
    // "Warning" for the target.
    const QString mismatch = "两次输入的密码不一致！";
    const QString length = "若有密码设置 位数不能少于6位,多于12位!";
    const QString exists = "压缩文件路径已存在！";
    const QString noSource = "请选择有效的文件!";
    const QString order = "结束时间不允许早于开始时间!";
    const int selection = int(OkOutcome::StartSelection);
    const int paths = int(OkOutcome::StartPaths);
    const int ignored = int(OkOutcome::Ignored);

    // An empty password passes: the length rule applies once something has been typed.
    QTest::newRow("both empty") << ""
                                << "" << false << false << true << 0 << true << true << 1 << selection << ""
                                << "";
    QTest::newRow("mismatch") << "abcdef"
                              << "abcdeg" << false << false << true << 0 << true << true << 1
                              << int(OkOutcome::PasswordMismatch) << "warning" << mismatch;
    QTest::newRow("mismatch by case") << "abcdef"
                                      << "ABCDEF" << false << false << true << 0 << true << true << 1
                                      << int(OkOutcome::PasswordMismatch) << "warning" << mismatch;
    // Both texts are too short and they differ as well; the mismatch is the one reported.
    QTest::newRow("mismatch wins over length") << "abc"
                                               << "abcd" << false << false << true << 0 << true << true << 1
                                               << int(OkOutcome::PasswordMismatch) << "warning" << mismatch;
    QTest::newRow("5 characters") << "abcde"
                                  << "abcde" << false << false << true << 0 << true << true << 1
                                  << int(OkOutcome::PasswordLength) << "warning" << length;
    // The range is 6 to 12 with both ends included; the rows of 5 and 13 sit just outside it.
    QTest::newRow("6 characters") << "abcdef"
                                  << "abcdef" << false << false << true << 0 << true << true << 1 << selection << ""
                                  << "";
    QTest::newRow("12 characters") << "abcdefghijkl"
                                   << "abcdefghijkl" << false << false << true << 0 << true << true << 1 << selection
                                   << ""
                                   << "";
    QTest::newRow("13 characters") << "abcdefghijklm"
                                   << "abcdefghijklm" << false << false << true << 0 << true << true << 1
                                   << int(OkOutcome::PasswordLength) << "warning" << length;
    // Characters are counted here, not bytes: these six take 18 bytes in UTF-8, which would be
    // over 12.
    QTest::newRow("6 Chinese characters")
        << "密码密码密码"
        << "密码密码密码" << false << false << true << 0 << true << true << 1 << selection << ""
        << "";
    QTest::newRow("length wins over time window") << "abc"
                                                  << "abc" << true << false << true << 0 << true << true << 1
                                                  << int(OkOutcome::PasswordLength) << "warning" << length;
    QTest::newRow("end before start") << ""
                                      << "" << true << false << true << 0 << true << true << 1
                                      << int(OkOutcome::EndBeforeStart) << "warning" << order;
    QTest::newRow("time window wins over target")
        << ""
        << "" << true << true << true << 0 << true << true << 1 << int(OkOutcome::EndBeforeStart) << "warning" << order;
    QTest::newRow("target exists") << ""
                                   << "" << false << true << true << 0 << true << true << 1
                                   << int(OkOutcome::TargetExists) << "Warning" << exists;
    // A taken target is reported even while busy. With a free target, as in the next row, the same
    // click is dropped without a box.
    QTest::newRow("target exists while busy") << ""
                                              << "" << false << true << true << 0 << false << true << 1
                                              << int(OkOutcome::TargetExists) << "Warning" << exists;
    QTest::newRow("busy") << ""
                          << "" << false << false << true << 0 << false << true << 1 << ignored << ""
                          << "";
    // Without a selection in the tree, mode 0 starts from given paths instead, under the same idle
    // check.
    QTest::newRow("chooser idle") << ""
                                  << "" << false << false << false << 0 << true << true << 1 << paths << ""
                                  << "";
    QTest::newRow("chooser busy") << ""
                                  << "" << false << false << false << 0 << false << true << 1 << ignored << ""
                                  << "";
    // Mode 1 starts as StartSelection although the tree has no selection; two rows below, having
    // one makes the click ignored.
    QTest::newRow("command line idle") << ""
                                       << "" << false << false << false << 1 << false << true << 1 << selection << ""
                                       << "";
    QTest::newRow("command line busy") << ""
                                       << "" << false << false << false << 1 << true << false << 1 << ignored << ""
                                       << "";
    QTest::newRow("selection in a command-line run")
        << ""
        << "" << false << false << true << 1 << true << true << 1 << ignored << ""
        << "";
    QTest::newRow("other mode") << ""
                                << "" << false << false << false << 2 << true << true << 1 << ignored << ""
                                << "";
    // Something is selected, yet no packable source remains, so the user is told why nothing
    // starts.
    QTest::newRow(".. alone") << ""
                              << "" << false << false << true << 0 << true << true << 0
                              << int(OkOutcome::NoPackableSource) << "warning" << noSource;
    // Busy is checked before the sources, so the same selection stays without a box here.
    QTest::newRow(".. alone while busy") << ""
                                         << "" << false << false << true << 0 << false << true << 0 << ignored << ""
                                         << "";
    // One packable source is enough; an entry that cannot be packed does not hold it back.
    QTest::newRow(".. with a file") << ""
                                    << "" << false << false << true << 0 << true << true << 1 << selection << ""
                                    << "";
}

void TestPackRules::okDecision()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(bool, endBeforeStart);
    QFETCH(bool, targetExists);
    QFETCH(bool, selection);
    QFETCH(int, isbatwork);
    QFETCH(bool, statusIdle);
    QFETCH(bool, windowIdle);
    QFETCH(int, sources);
    QFETCH(int, outcome);
    QFETCH(QString, title);
    QFETCH(QString, text);

    OkInputs inputs;
    inputs.password = password;
    inputs.repeat = repeat;
    inputs.startEnabled = true;
    inputs.endEnabled = true;
    const QDateTime start(QDate(2030, 5, 1), QTime(10, 0, 0));
    inputs.start = start;
    // The base case uses equal start and end times, which OK accepts, so rows about other checks
    // are not stopped here.
    inputs.end = endBeforeStart ? start.addSecs(-60) : start;
    inputs.targetExists = targetExists;
    inputs.hasSelection = selection;
    inputs.isbatwork = isbatwork;
    inputs.statusBarIdle = statusIdle;
    inputs.progressWindowIdle = windowIdle;
    inputs.packableSources = sources;

    const OkDecision decision = DecideOk(inputs);
    QCOMPARE(int(decision.outcome), outcome);
    QCOMPARE(decision.title, title);
    QCOMPARE(decision.text, text);
    // A title means a box was shown, and then the dialog must come back so the input can be
    // corrected. An ignored click has neither.
    const bool refused = !title.isEmpty();
    QCOMPARE(decision.showDialogAgain, refused);
    // The status bar belongs to starts in mode 0. "command line idle" starts as well, but with
    // isbatwork 1 it must leave the bar hidden.
    QCOMPARE(decision.showStatusBar, decision.starts() && isbatwork == 0);
}

void TestPackRules::timeChecks_data()
{
    QTest::addColumn<int>("check"); // 0 start, 1 end, 2 order at OK
    // The check box of the opposite bound: the end's when the start is checked, otherwise the
    // start's.
    QTest::addColumn<bool>("otherBox");
    QTest::addColumn<int>("startFromNow"); // seconds
    QTest::addColumn<int>("endFromNow");
    QTest::addColumn<QString>("problem");
    const QString startInvalid = "开始时间设置无效!";
    const QString endBefore = "结束时间不允许早于开始时间!";
    const QString endInvalid = "结束时间设置无效!";
    // With the end box off the start is not judged at all, so even an hour ago is accepted.
    QTest::newRow("start, end box off, past start") << 0 << false << -3600 << 60 << "";
    // The start must lie strictly between now and the end: 60 is between 0 and 120, while 0 and 60
    // against an end of 60 both fail below.
    QTest::newRow("start between now and end") << 0 << true << 60 << 120 << "";
    QTest::newRow("start equal to now") << 0 << true << 0 << 120 << startInvalid;
    QTest::newRow("start equal to end") << 0 << true << 60 << 60 << startInvalid;
    QTest::newRow("start after end") << 0 << true << 120 << 60 << startInvalid;
    QTest::newRow("start passed") << 0 << true << -1 << 120 << startInvalid;
    // While the start is on, the end is compared with it and not with now: -3600 is past but later
    // than -7200, so it passes.
    QTest::newRow("end after start, both past") << 1 << true << -7200 << -3600 << "";
    QTest::newRow("end equal to start") << 1 << true << 60 << 60 << endBefore;
    QTest::newRow("end before start") << 1 << true << 120 << 60 << endBefore;
    // With the start off, now takes its place as the lower bound, again strictly: one second later
    // passes, the same second does not.
    QTest::newRow("end after now, start off") << 1 << false << 0 << 1 << "";
    QTest::newRow("end equal to now, start off") << 1 << false << 0 << 0 << endInvalid;
    QTest::newRow("end passed, start off") << 1 << false << 0 << -1 << endInvalid;
    QTest::newRow("OK, end a minute before start") << 2 << true << 60 << 0 << endBefore;
    // OK is more lenient than the check of the end field, which refuses equal times; at OK the end
    // fails only when it is earlier.
    QTest::newRow("OK, equal instants") << 2 << true << 60 << 60 << "";
    QTest::newRow("OK, end before start, start off") << 2 << false << 60 << 0 << "";
}

void TestPackRules::timeChecks()
{
    QFETCH(int, check);
    QFETCH(bool, otherBox);
    QFETCH(int, startFromNow);
    QFETCH(int, endFromNow);
    QFETCH(QString, problem);
    // A fixed moment instead of the clock: rows such as "start equal to now" would fail if time
    // moved on between setup and check.
    const QDateTime now(QDate(2031, 1, 2), QTime(3, 4, 5));
    const QDateTime start = now.addSecs(startFromNow);
    const QDateTime end = now.addSecs(endFromNow);
    QString found;
    // The column picks the function under test. The order check at OK takes no current time, and
    // its second argument keeps the end box on.
    if (check == 0)
        found = TimeWindow::StartProblem(otherBox, start, end, now);
    else if (check == 1)
        found = TimeWindow::EndProblem(otherBox, start, end, now);
    else
        found = TimeWindow::OrderProblem(otherBox, true, start, end);
    QCOMPARE(found, problem);
}

// A core application is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPackRules)
#include "tst_packrules.moc"
