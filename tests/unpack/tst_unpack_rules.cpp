// The unpack road's decisions without windows: the unpacking dialog's OK and its order of checks, the target
// proposals and their free-name rules, what the rule and the service's answer lead to, which unpacks may delete
// their archive, and which files of a folder count as the archive's volumes.
#include "MessageRecorder.h"
#include "PostedEvents.h"

#include "dialogs/UnpackTargets.h"
#include "flows/SiblingVolumes.h"
#include "flows/UnpackRequest.h"

#include "core/platform/MessageSink.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace UnpackTargets;

// Runs the unpack decisions as plain function calls, with no window: most tests take one row of
// inputs from a table and compare the result, and the folder tests build a temporary folder and
// compare the names that come back. Four enums are registered with Qt's metatype system because a
// QtTest table can only hold types it knows. The tests build their own inputs, so they don't
// depend on each other's order. The exception in style is the last one, which installs a message
// sink for the whole program and needs a running event loop to show when a callback may come.
Q_DECLARE_METATYPE(UnpackTargets::OkOutcome)
Q_DECLARE_METATYPE(PermissionAnswer)
Q_DECLARE_METATYPE(RuleStep)
Q_DECLARE_METATYPE(UnpackOrigin)

namespace {

// True only when the file could be opened and took its one byte, so a failed setup stops the test
// at once. Opening for writing empties a file that already exists, and the folder must be there
// beforehand.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// 64 uppercase hex digits, with letters among them so that toLower() gives a different text, and
// with a leading 0 so that putting an F there gives another mark that is still hex.
const QString MarkA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");

// A sink whose boxes stay open, in a loop of their own, until the test closes them, as a person's would.
class HeldBoxes : public varnix::MessageSink
{
public:
    HeldBoxes() { varnix::MessageSink::setInstance(this); }
    // The sink is a local of the test, so the program must let go of it before its memory is gone.
    ~HeldBoxes() override { varnix::MessageSink::setInstance(nullptr); }
    int open = 0;
    // Points at a local of show(), so it holds an address only while a box is open and is null
    // otherwise; closeBox() relies on that. There is one pointer, so the sink serves one open box
    // at a time.
    QEventLoop* loop = nullptr;
    void closeBox()
    {
        if (loop)
            loop->quit();
    }

protected:
    // Blocks its caller like a modal box, yet timers and posted events still run inside the nested
    // loop. That is how the test can ask for the end, and later close the box, while this call has
    // not returned.
    int show(const varnix::MessageBoxRequest&) override
    {
        QEventLoop own;
        // Set before exec(), because closeBox() is called from a timer that runs inside it.
        loop = &own;
        ++open;
        own.exec();
        --open;
        loop = nullptr;
        return varnix::MessageBoxRequest::Ok;
    }
};

} // namespace

// QtTest calls each slot ending in _data first and then runs the slot of the same name once for
// each row, so a pair must keep matching names, and the QFETCH names must match the columns.
class TestUnpackRules : public QObject
{
    Q_OBJECT

private slots:
    void okChecksInOrder_data();
    void okChecksInOrder();
    void appendRuleSkipsEveryTakenName();
    void withoutSuffix_data();
    void withoutSuffix();
    void catalogRule();
    void proposalsKeepEntryNamesInsideTheirFolder_data();
    void proposalsKeepEntryNamesInsideTheirFolder();
    void refillListsOnlyFiles();
    void ruleDecision_data();
    void ruleDecision();
    void permissionAnswer_data();
    void permissionAnswer();
    void onlyAWholeDialogUnpackDeletes_data();
    void onlyAWholeDialogUnpackDeletes();
    void marks_data();
    void marks();
    void siblingCandidates();
    void runEndsOnlyAfterTheBoxIsClosed();
};

// Each row gives the whole state the dialog's OK is judged on. Rows with several things wrong at
// once fix the order: password length, empty target, existing folder, and only then whether
// something is busy.
void TestUnpackRules::okChecksInOrder_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetIsFolder");
    QTest::addColumn<int>("isbatwork");
    QTest::addColumn<bool>("statusIdle");
    QTest::addColumn<bool>("windowIdle");
    QTest::addColumn<bool>("running");
    QTest::addColumn<UnpackTargets::OkOutcome>("outcome");
    QTest::addColumn<QString>("text");

    // The same path serves as a free and as an existing target; the targetIsFolder column alone
    // says which.
    const QString t = QStringLiteral("/tmp/out");
    using O = UnpackTargets::OkOutcome;
    // One text covers both ends of the range: 5 and 13 characters get it, 6 and 12 do not. An
    // empty password is let through without it.
    const QString len = QStringLiteral("密码位数不能少于6位,多于12位!");
    QTest::newRow("empty password passes") << "" << t << false << 0 << true << true << false << O::Start << "";
    QTest::newRow("5 characters") << "12345" << t << false << 0 << true << true << false << O::PasswordLength << len;
    QTest::newRow("6 characters") << "123456" << t << false << 0 << true << true << false << O::Start << "";
    QTest::newRow("12 characters") << "123456789012" << t << false << 0 << true << true << false << O::Start << "";
    QTest::newRow("13 characters") << "1234567890123" << t << false << 0 << true << true << false << O::PasswordLength
                                   << len;
    // The length counts characters, not bytes: these six take 18 bytes in UTF-8 and would be over
    // the limit of 12 if bytes were counted.
    QTest::newRow("6 Chinese characters")
        << "密码密码密码" << t << false << 0 << true << true << false << O::Start << "";
    // The password is judged first, even when everything else is wrong too.
    QTest::newRow("short password before empty target")
        << "1"
        << "" << true << 0 << false << false << true << O::PasswordLength << len;
    QTest::newRow("empty target before busy")
        << ""
        << "" << false << 0 << false << true << false << O::EmptyTarget << "请输入正确的路径！";
    QTest::newRow("existing folder") << "" << t << true << 0 << true << true << false << O::TargetExists
                                     << "解压路径已存在!";
    // Here both bars are busy and an operation is running, and the existing folder still wins, so
    // the person gets a message instead of a silent refusal.
    QTest::newRow("existing folder before busy")
        << "" << t << true << 1 << false << false << true << O::TargetExists << "解压路径已存在!";
    // isbatwork picks the bar that counts: with 0 it is the status bar, with 1 the progress
    // window's bar. This row and the next three cross the two, so reading the wrong bar fails one
    // of them. Being busy gives Ignored, with no text.
    QTest::newRow("status bar busy") << "" << t << false << 0 << false << true << false << O::Ignored << "";
    QTest::newRow("window busy does not matter outside a run")
        << "" << t << false << 0 << true << false << false << O::Start << "";
    QTest::newRow("command-line run: the window's bar")
        << "" << t << false << 1 << false << true << false << O::Start << "";
    QTest::newRow("command-line run busy") << "" << t << false << 1 << true << false << false << O::Ignored << "";
    // A running operation blocks the start even when both bars look idle.
    QTest::newRow("an operation still running") << "" << t << false << 0 << true << true << true << O::Ignored << "";
    // Everything else would allow a start here; the mode 2 alone, being neither 0 nor 1, prevents
    // it.
    QTest::newRow("unknown mode never starts") << "" << t << false << 2 << true << true << false << O::Ignored << "";
}

void TestUnpackRules::okChecksInOrder()
{
    QFETCH(QString, password);
    QFETCH(QString, target);
    QFETCH(bool, targetIsFolder);
    QFETCH(int, isbatwork);
    QFETCH(bool, statusIdle);
    QFETCH(bool, windowIdle);
    QFETCH(bool, running);
    QFETCH(UnpackTargets::OkOutcome, outcome);
    QFETCH(QString, text);

    OkInputs inputs;
    inputs.password = password;
    inputs.target = target;
    inputs.targetIsFolder = targetIsFolder;
    inputs.isbatwork = isbatwork;
    inputs.statusBarIdle = statusIdle;
    inputs.progressWindowIdle = windowIdle;
    inputs.operationRunning = running;
    const OkDecision decision = DecideOk(inputs);
    QCOMPARE(decision.outcome, outcome);
    QCOMPARE(decision.text, text);
    // Only a wrong password length clears the delete tick; an empty or existing target leaves it
    // as it was.
    QCOMPARE(decision.uncheckDelete, outcome == OkOutcome::PasswordLength);
    // Title and text come together or not at all, so an outcome without a message can't open an
    // empty box.
    QCOMPARE(decision.title.isEmpty(), text.isEmpty());
    // The title is written in lower case for the password length and with a capital for the other
    // messages; both spellings are fixed here.
    if (outcome == OkOutcome::PasswordLength)
        QCOMPARE(decision.title, QStringLiteral("warning"));
    else if (!text.isEmpty())
        QCOMPARE(decision.title, QStringLiteral("Warning"));
    // The status bar is shown only for a start outside a command-line run, since such a run is
    // judged by the progress window's bar.
    QCOMPARE(decision.showStatusBar, outcome == OkOutcome::Start && isbatwork == 0);
}

// The rule adds "(1)" again for each taken name and does not count up: with "a" and "a(1)" taken
// the answer is "a(1)(1)", not "a(2)".
void TestUnpackRules::appendRuleSkipsEveryTakenName()
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("a"));
    QCOMPARE(varnix::AppendUntilFree(base), base);
    QVERIFY(QDir().mkdir(base));
    QVERIFY(touch(base + QStringLiteral("(1)"))); // a file takes a name as well as a folder does
    QCOMPARE(varnix::AppendUntilFree(base), base + QStringLiteral("(1)(1)"));
    // A dangling link still takes its name.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), base + QStringLiteral("(1)(1)")));
    // The link points at nothing, so a check that follows links would report the name as free and
    // propose it.
    QCOMPARE(varnix::AppendUntilFree(base), base + QStringLiteral("(1)(1)(1)"));
}

// The cut is made at the last dot, so "a.tar.vnx" keeps its ".tar". A null string is the answer
// for a path with no dot and for one whose dot is the last character.
void TestUnpackRules::withoutSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("archive") << "/x/a.vnx"
                             << "/x/a";
    QTest::newRow("two dots") << "/x/a.tar.vnx"
                              << "/x/a.tar";
    QTest::newRow("no dot") << "/x/a" << QString();
    QTest::newRow("dot last") << "/x/a." << QString();
    QTest::newRow("dot only in a folder") << "/x.y/a"
                                          << "/x";
}

void TestUnpackRules::withoutSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QString result = WithoutSuffix(path);
    QCOMPARE(result, expected);
    // Qt treats a null and an empty string as equal, so the comparison above can't tell them
    // apart. This one makes sure that "no result" stays null.
    QCOMPARE(result.isNull(), expected.isNull());
}

// The steps build on one another: each name created here stays in the folder and is taken for the
// calls after it, so their order matters.
void TestUnpackRules::catalogRule()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("report.doc"));
    // Free at once: the text stays as it is.
    QCOMPARE(CatalogRuleUntilFree(first), first);
    QVERIFY(touch(first));
    // A replaced name loses its suffix and comes back with native separators: "report.doc" becomes
    // "report(1)". The untouched name above keeps both its suffix and its separators.
    const QString once = QDir::toNativeSeparators(dir.path() + QStringLiteral("/report(1)"));
    QCOMPARE(CatalogRuleUntilFree(first), once);
    // A folder takes the name now, and the next proposal is "report(1)(1)".
    QVERIFY(QDir().mkdir(once));
    QCOMPARE(CatalogRuleUntilFree(first), once + QStringLiteral("(1)"));
    // Everything after the first "." of the name goes at the first replacement.
    QVERIFY(touch(dir.filePath(QStringLiteral("a.tar.gz"))));
    // With "a.tar.gz" taken the answer is "a(1)" and not "a.tar(1)", unlike WithoutSuffix, which
    // cuts at the last dot.
    QCOMPARE(CatalogRuleUntilFree(dir.filePath(QStringLiteral("a.tar.gz"))),
             QDir::toNativeSeparators(dir.path() + QStringLiteral("/a(1)")));
    // The catalog's proposal is the archive's folder and the entry, made free the same way.
    QCOMPARE(CatalogProposal(dir.path(), QStringLiteral("report.doc")), once + QStringLiteral("(1)"));
    // Nothing has this name yet, so the entry keeps its suffix and no "(1)" is added.
    QCOMPARE(CatalogProposal(dir.path(), QStringLiteral("new.txt")), dir.filePath(QStringLiteral("new.txt")));
    // No existing folder above the archive: the home folder takes its place.
    QCOMPARE(CatalogProposal(QString(), QStringLiteral("zz-never-there.txt")),
             QDir::homePath() + QStringLiteral("/zz-never-there.txt"));
}

// Entry names come from the archive, while a proposal must stay directly in the folder it is made
// for. Each separator becomes "_", and a name that is empty or only "." or ".." is replaced by "_"
// as a whole.
void TestUnpackRules::proposalsKeepEntryNamesInsideTheirFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("component");
    QTest::newRow("plain") << "报告.doc"
                           << "报告.doc";
    QTest::newRow("dot dot") << ".."
                             << "_";
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("empty") << ""
                           << "_";
    // The three slashes become underscores and the dots stay: without separators around them they
    // are ordinary characters of one long name.
    QTest::newRow("separators") << "../../etc/passwd"
                                << ".._.._etc_passwd";
    QTest::newRow("backslash") << "a\\b"
                               << "a_b";
    // A plain C string would end at the zero character, so the name is joined from three pieces.
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "a_b";
}

void TestUnpackRules::proposalsKeepEntryNamesInsideTheirFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, component);
    QCOMPARE(SafeComponent(name), component);
    QCOMPARE(TreeRequestProposal(name), QDir::homePath() + QLatin1Char('/') + component);
    // A new, empty folder, so no name in it is taken and the proposal is not altered for that
    // reason.
    QTemporaryDir dir;
    const QString proposal = CatalogProposal(dir.path(), name);
    // Compares only the parent folder: a name that still led upwards or into a subfolder would
    // change it.
    QCOMPARE(QFileInfo(proposal).absolutePath(), QDir(dir.path()).absolutePath());
}

void TestUnpackRules::refillListsOnlyFiles()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("one.txt"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("two"))));
    QVERIFY(touch(dir.filePath(QStringLiteral(".hidden"))));
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder"))));
    // The entries are full paths, with or without a suffix in the name; the hidden file and the
    // folder are left out. They are sorted before comparing, so the test doesn't depend on the
    // order of the listing.
    QStringList entries = RefillEntries(dir.path());
    entries.sort();
    QCOMPARE(entries, (QStringList {dir.filePath(QStringLiteral("one.txt")), dir.filePath(QStringLiteral("two"))}));
    QTemporaryDir empty;
    QVERIFY(RefillEntries(empty.path()).isEmpty());
}

// Rule 0 unpacks whether online or not. For the other rules here only the connection decides the
// step: 1001, 1002 and the unknown 7 all go to the service when online, so the rule number alone
// refuses nothing.
void TestUnpackRules::ruleDecision_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("online");
    QTest::addColumn<RuleStep>("step");
    QTest::newRow("no rule offline") << 0 << false << RuleStep::Unpack;
    QTest::newRow("no rule online") << 0 << true << RuleStep::Unpack;
    QTest::newRow("restricted offline") << 1001 << false << RuleStep::NeedsService;
    QTest::newRow("restricted online") << 1001 << true << RuleStep::AskService;
    QTest::newRow("view only offline") << 1002 << false << RuleStep::NeedsService;
    QTest::newRow("view only online") << 1002 << true << RuleStep::AskService;
    QTest::newRow("unknown rule online") << 7 << true << RuleStep::AskService;
}

void TestUnpackRules::ruleDecision()
{
    QFETCH(int, rule);
    QFETCH(bool, online);
    QFETCH(RuleStep, step);
    QCOMPARE(DecideAfterRule(rule, online), step);
}

// The code is judged first and the data only under 200, where the text "1002" turns a yes into
// view only. Missing data, an empty object or another text leave it allowed.
void TestUnpackRules::permissionAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<PermissionAnswer>("answer");
    QTest::addColumn<QString>("box");
    const QString viewOnly = QStringLiteral("您只有查看目录的权限!");
    const QString refused = QStringLiteral("您暂时没有此文件的解压权限！");
    QTest::newRow("allowed, no data") << 200 << QByteArray(R"({"code":200,"msg":"ok"})") << PermissionAnswer::Allowed
                                      << "";
    QTest::newRow("allowed, empty object")
        << 200 << QByteArray(R"({"code":200,"msg":"ok","data":{}})") << PermissionAnswer::Allowed << "";
    QTest::newRow("allowed, other text") << 200 << QByteArray(R"({"code":200,"msg":"ok","data":"1001"})")
                                         << PermissionAnswer::Allowed << "";
    QTest::newRow("view only") << 200 << QByteArray(R"({"code":200,"msg":"ok","data":"1002"})")
                               << PermissionAnswer::ViewOnly << viewOnly;
    QTest::newRow("1002 as a number is no text")
        << 200 << QByteArray(R"({"code":200,"msg":"ok","data":1002})") << PermissionAnswer::Allowed << "";
    // An expired login carries no box text, unlike a refusal; the caller tells the two apart by
    // the answer.
    QTest::newRow("login expired") << 501 << QByteArray(R"({"code":501,"msg":"expired"})")
                                   << PermissionAnswer::LoginExpired << "";
    QTest::newRow("refused") << 500 << QByteArray(R"({"code":500,"msg":"no"})") << PermissionAnswer::Refused << refused;
    // The same "1002" that means view only under 200 changes nothing under 500.
    QTest::newRow("refused with 1002") << 500 << QByteArray(R"({"code":500,"msg":"no","data":"1002"})")
                                       << PermissionAnswer::Refused << refused;
    QTest::newRow("any other code") << 404 << QByteArray(R"({"code":404,"msg":"?"})") << PermissionAnswer::Refused
                                    << refused;
}

void TestUnpackRules::permissionAnswer()
{
    QFETCH(int, code);
    QFETCH(QByteArray, reply);
    QFETCH(PermissionAnswer, answer);
    QFETCH(QString, box);
    // The reply goes through the real JSON parser, so a missing field, a text and a number reach
    // the decision as different values.
    const PermissionDecision decision = DecidePermission(code, QJsonDocument::fromJson(reply).object());
    QCOMPARE(decision.answer, answer);
    QCOMPARE(decision.boxText, box);
    // allows() is true for Allowed alone, so no other answer can lead to an extraction.
    QCOMPARE(decision.allows(), answer == PermissionAnswer::Allowed);
}

// Three things must hold together before the archive may go: the request comes from the dialog,
// its ids are exactly {0}, which stands for the whole archive, and the box is ticked. Each later
// row breaks at least one of them.
void TestUnpackRules::onlyAWholeDialogUnpackDeletes_data()
{
    QTest::addColumn<UnpackOrigin>("origin");
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("dialog, whole, ticked") << UnpackOrigin::Dialog << QVector<int> {0} << true << true;
    QTest::newRow("dialog, whole, unticked") << UnpackOrigin::Dialog << QVector<int> {0} << false << false;
    QTest::newRow("dialog, entries") << UnpackOrigin::Dialog << QVector<int> {4, 7} << true << false;
    QTest::newRow("dialog, one entry") << UnpackOrigin::Dialog << QVector<int> {4} << true << false;
    // An empty list is not read as the whole archive, so nothing is deleted.
    QTest::newRow("dialog, nothing chosen") << UnpackOrigin::Dialog << QVector<int> {} << true << false;
    QTest::newRow("preview") << UnpackOrigin::Preview << QVector<int> {0} << true << false;
    QTest::newRow("drag-out") << UnpackOrigin::DragOut << QVector<int> {0} << true << false;
}

void TestUnpackRules::onlyAWholeDialogUnpackDeletes()
{
    QFETCH(UnpackOrigin, origin);
    QFETCH(QVector<int>, ids);
    QFETCH(bool, box);
    QFETCH(bool, deletes);
    UnpackRequest request;
    request.origin = origin;
    request.ids = ids;
    request.deleteArchive = box;
    QCOMPARE(request.deletesArchiveAfterSuccess(), deletes);
}

// "usable" judges the reference alone, "belongs" the pair. A reference that is not usable matches
// nothing, not even a mark identical to it, as the rows with equal texts and false in both columns
// show.
void TestUnpackRules::marks_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("belongs");
    const QString zero(64, QLatin1Char('0'));
    QTest::newRow("same") << MarkA << MarkA << true << true;
    QTest::newRow("other") << MarkA << QString(MarkA).replace(0, 1, QLatin1Char('F')) << true << false;
    // Marks are compared exactly: the lower-case form has the same hex value but does not belong.
    QTest::newRow("case differs") << MarkA << MarkA.toLower() << true << false;
    QTest::newRow("zero mark") << zero << zero << false << false;
    QTest::newRow("empty") << QString() << QString() << false << false;
    // One digit short of the required 64.
    QTest::newRow("too short") << MarkA.left(63) << MarkA.left(63) << false << false;
    // The length is right, but G lies just past the hex digits.
    QTest::newRow("not hex") << QString(64, QLatin1Char('G')) << QString(64, QLatin1Char('G')) << false << false;
}

void TestUnpackRules::marks()
{
    QFETCH(QString, reference);
    QFETCH(QString, mark);
    QFETCH(bool, usable);
    QFETCH(bool, belongs);
    QCOMPARE(SiblingVolumes::UsableMark(reference), usable);
    QCOMPARE(SiblingVolumes::Belongs(reference, mark), belongs);
}

void TestUnpackRules::siblingCandidates()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("a.vnx"));
    // Four of these eight count for "a.vnx": itself, "a.002.vnx", "b.vnx" and the hidden one.
    // "xvnx" has no dot, "c.VNX" differs in case, and "d.bvnx" and "notes.txt" have other
    // suffixes.
    for (const char* name : {"a.vnx", "a.002.vnx", "b.vnx", ".hidden.vnx", "xvnx", "c.VNX", "d.bvnx", "notes.txt"})
        QVERIFY(touch(dir.filePath(QLatin1String(name))));
    // The folder and the link below have the right suffix, so only their kind can keep them out of
    // the list.
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder.vnx"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("b.vnx")), dir.filePath(QStringLiteral("link.vnx"))));

    QStringList candidates = SiblingVolumes::Candidates(archive);
    // The archive itself must come first. This is checked before the sort, which would put
    // ".hidden.vnx" in its place.
    QCOMPARE(candidates.value(0), QFileInfo(archive).absoluteFilePath());
    candidates.sort();
    QStringList expected;
    for (const char* name : {".hidden.vnx", "a.002.vnx", "a.vnx", "b.vnx"})
        expected.append(QDir(dir.path()).absoluteFilePath(QLatin1String(name)));
    QCOMPARE(candidates, expected);

    // Without a suffix only the archive itself is looked at.
    const QString bare = dir.filePath(QStringLiteral("bare"));
    // The .vnx files are still beside it, so a list of one shows that they were not picked up.
    QVERIFY(touch(bare));
    QCOMPARE(SiblingVolumes::Candidates(bare), QStringList {QFileInfo(bare).absoluteFilePath()});
    // A link named as the archive is no candidate at all.
    QVERIFY(SiblingVolumes::Candidates(dir.filePath(QStringLiteral("link.vnx"))).size() == 4);
    QVERIFY(!SiblingVolumes::Candidates(dir.filePath(QStringLiteral("link.vnx")))
                 .contains(dir.filePath(QStringLiteral("link.vnx"))));
}

void TestUnpackRules::runEndsOnlyAfterTheBoxIsClosed()
{
    // Must stand before the box is posted, so that the box is shown through this sink.
    HeldBoxes boxes;
    QObject context;
    bool ended = false;
    varnix::PostWarningBox(QStringLiteral("错误编号:3"));
    // Posting only queues the box: it already counts as pending although no event loop has run and
    // nothing is open yet.
    QCOMPARE(varnix::PendingBoxes(), 1);
    // The box opens and waits in a loop of its own. The end is asked for while it is open, as an operation's end
    // arrives after its failure box; it must not come before the person closes the box a while later.
    bool endedWhileOpen = true;
    // Both values start as the failing ones, so the test can't pass if the closing timer never
    // ran.
    int openWhenClosing = 0;
    // After 50 ms the box is open, so this runs inside the box's own loop. The closing timer
    // follows 250 ms later, which leaves time for an end that comes too early to show itself.
    QTimer::singleShot(50, [&]() { varnix::WhenNoBoxes(&context, [&ended]() { ended = true; }); });
    QTimer::singleShot(300, [&]() {
        // Read before closeBox(), since closing is what allows the end to come.
        endedWhileOpen = ended;
        openWhenClosing = boxes.open;
        boxes.closeBox();
    });
    // Waiting here turns the event loop, which opens the box and fires both timers. The locals
    // they capture by reference stay alive until then.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    QCOMPARE(openWhenClosing, 1);
    QVERIFY(!endedWhileOpen);
    QCOMPARE(varnix::PendingBoxes(), 0);

    // With no box at all the end comes at once, but never while its context is gone.
    bool second = false;
    varnix::WhenNoBoxes(&context, [&second]() { second = true; });
    QTRY_VERIFY_WITH_TIMEOUT(second, 30000);
    bool third = false;
    {
        // Destroyed at the closing brace, before any event loop has run, so the callback's context
        // is gone by the time it could be called.
        QObject gone;
        varnix::WhenNoBoxes(&gone, [&third]() { third = true; });
    }
    // Without turning the events the check below would hold trivially, because a queued callback
    // would have had no chance to run.
    QVERIFY(varnix::test::RunPostedEvents(3)); // what was posted meanwhile has run
    QVERIFY(!third);
}

QTEST_MAIN(TestUnpackRules)
#include "tst_unpack_rules.moc"
