// `cmake --install` puts one program folder and the desktop's files under the prefix, none of them writable by
// everyone; the desktop entries pass desktop-file-validate, opening is the archive type's default with unpacking as
// a second action, the MIME file is well formed and accepted by update-mime-database, and the desktop recognises a
// Varnix archive by its suffix and, without one, by its first bytes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A code of -1 covers a program that did not start, ran out of time or crashed, so comparing with
// 0 catches these too. Output and errors are kept apart for the messages and for checks that
// demand silence.
struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program without a shell, so blanks, quotes and dollar signs in an argument arrive
// unchanged, which programPathInExec relies on. A non-empty env replaces the whole environment
// rather than adding to it; with an empty one the test's own is inherited.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {})
{
    Run result;
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    // Waits two minutes at most; false also comes back when the program could not be started. A
    // process still running is killed when QProcess is destroyed on return.
    if (!process.waitForFinished(120000)) {
        result.err = "did not finish: " + program.toUtf8();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Gives an empty path for a missing tool. Callers check it with QVERIFY before run(), so the test
// stops at the missing tool and not at a puzzling result.
QString tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        qWarning() << name << "is missing: install the packages of scripts/deps.sh";
    return path;
}

// The prefix that the installed entries name in Exec. The files themselves lie under the stage:
// with a stage of /tmp/s, staged("lib/varnix") gives /tmp/s/usr/local/lib/varnix.
const QString kPrefix = QStringLiteral("/usr/local");
const QByteArray kMimeType = "application/x-varnix-archive";

} // namespace

// The slots share two temporary folders, and Qt Test runs them in the order declared here, which
// matters. initTestCase fills the stage; nothingInstalledIsWorldWritable scans it before
// openingIsTheDefault adds caches to it; mimeFileIsWellFormed builds the type database in
// m_xdgHome that archiveRecognised then asks.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programFolderLayout();
    void nothingInstalledIsWorldWritable();
    void desktopEntriesAreValid_data();
    void desktopEntriesAreValid();
    void openingIsTheDefault();
    void programPathInExec_data();
    void programPathInExec();
    void mimeFileIsWellFormed();
    void archiveRecognised_data();
    void archiveRecognised();

private:
    QString staged(const QString& relative) const { return m_stage.path() + kPrefix + QLatin1Char('/') + relative; }

    QTemporaryDir m_stage;
    QTemporaryDir m_xdgHome;
};

// CMake puts DESTDIR before the absolute prefix, so the files land in the stage and no root rights
// are needed, while the entries still name /usr/local. --install does not build, so the build
// folder has to be complete. If this fails, Qt Test runs none of the tests.
void TestDesktopIntegration::initTestCase()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), m_stage.path());
    const Run install = run(
        QStringLiteral(VARNIX_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(VARNIX_BUILD_DIR), QStringLiteral("--prefix"), kPrefix}, env);
    QVERIFY2(install.code == 0, install.out + install.err);
}

void TestDesktopIntegration::programFolderLayout()
{
    const QString program = staged(QStringLiteral("lib/varnix"));
    for (const char* file : {"Varnix", "libVarnixCore.so", "watchFile/watchFile", "endWatch.sh", "varnix.ini"})
        QVERIFY2(QFileInfo::exists(program + QLatin1Char('/') + QLatin1String(file)), file);
    // The updater and its scripts, where this build has them.
    for (const char* file : {"Varnixup", "update.sh", "startNew.sh"}) {
        // A file absent from the build is passed over, but one that was built must be installed.
        // isExecutable() is false for a missing file, so it checks presence as well.
        if (QFileInfo::exists(QStringLiteral(VARNIX_BUILD_DIR "/bin/") + QLatin1String(file)))
            QVERIFY2(QFileInfo(program + QLatin1Char('/') + QLatin1String(file)).isExecutable(), file);
    }
    QVERIFY(QFileInfo(program + QStringLiteral("/Varnix")).isExecutable());
    QVERIFY(QFileInfo(program + QStringLiteral("/watchFile/watchFile")).isExecutable());
    // image/ holds the shipped pictures: readable by all, writable by its owner only (users keep theirs in their
    // data folders).
    const QFileInfo image(program + QStringLiteral("/image"));
    QVERIFY(image.isDir());
    // stat prints the mode in octal: 755 is 4+2+1 for the owner and 4+1 for group and others.
    // Comparing the whole text also catches an added special bit, as in 2755.
    const Run mode = run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), image.filePath()});
    QCOMPARE(mode.out.trimmed(), QByteArray("755"));

    QVERIFY(QFileInfo::exists(staged(QStringLiteral("share/mime/packages/varnix-archive.xml"))));
    QVERIFY(QFileInfo::exists(staged(QStringLiteral("share/icons/hicolor/scalable/apps/varnix.svg"))));
}

void TestDesktopIntegration::nothingInstalledIsWorldWritable()
{
    int seen = 0;
    QDirIterator it(m_stage.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            continue; // a link's own mode means nothing
        ++seen;
        QVERIFY2(!entry.permissions().testFlag(QFileDevice::WriteOther), qPrintable(entry.filePath()));
    }
    // Without this count an empty stage would pass, as the loop would have nothing to check.
    QVERIFY(seen > 10);
}

void TestDesktopIntegration::desktopEntriesAreValid_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("handlesArchives");
    // A plain path stays unquoted, so xdg-mime finds the program in Exec.
    const QString program = kPrefix + QStringLiteral("/lib/varnix/Varnix");
    QTest::newRow("menu") << "varnix.desktop" << program << false;
    QTest::newRow("open an archive") << "varnix-open.desktop" << program + QStringLiteral(" %f doubleclick") << true;
    // Unpacking is no candidate for the type's default.
    QTest::newRow("unpack an archive") << "varnix-decompress.desktop" << program + QStringLiteral(" %f decompress")
                                       << false;
}

void TestDesktopIntegration::desktopEntriesAreValid()
{
    QFETCH(QString, entry);
    QFETCH(QString, exec);
    QFETCH(bool, handlesArchives);
    const QString path = staged(QStringLiteral("share/applications/") + entry);
    const QString validate = tool("desktop-file-validate");
    QVERIFY(!validate.isEmpty());
    const Run check = run(validate, {path});
    // The validator can print warnings and still exit with 0, so silence is demanded as well.
    QVERIFY2(check.code == 0 && check.out.isEmpty() && check.err.isEmpty(), check.out + check.err);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The line breaks on both sides pin the whole line: the menu entry's bare program path would
    // otherwise also match a line with arguments after it.
    QVERIFY2(text.contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("\nMimeType=")), handlesArchives);
    // Together with the line above: an entry that handles archives names exactly this one type,
    // and the others have no MimeType line at all.
    QCOMPARE(text.contains(QStringLiteral("\nMimeType=application/x-varnix-archive;\n")), handlesArchives);
    QVERIFY(text.contains(QStringLiteral("\nIcon=varnix\n")));
}

void TestDesktopIntegration::openingIsTheDefault()
{
    // The desktop's caches built into the stage, as a package's installation builds them into the system.
    const QString share = staged(QStringLiteral("share"));
    const QString updateMime = tool("update-mime-database");
    const QString updateDesktop = tool("update-desktop-database");
    const QString xdgMime = tool("xdg-mime");
    QVERIFY(!updateMime.isEmpty() && !updateDesktop.isEmpty() && !xdgMime.isEmpty());
    const Run mime = run(updateMime, {share + QStringLiteral("/mime")});
    QVERIFY2(mime.code == 0, mime.err);
    const Run desktop = run(updateDesktop, {share + QStringLiteral("/applications")});
    QVERIFY2(desktop.code == 0, desktop.err);

    // A desktop with nothing chosen by the person: only the stage's files speak.
    QTemporaryDir user;
    // Built from nothing instead of from the system's environment, so no setting of the running
    // session gets in. PATH is still needed, since xdg-mime is a script that calls other tools.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QString::fromLocal8Bit(qgetenv("PATH")));
    env.insert(QStringLiteral("HOME"), user.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), user.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), user.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), user.filePath(QStringLiteral("etc")));
    // With the stage as the one data folder searched, a program installed on the test machine
    // cannot be the answer.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), share);
    const Run query
        = run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kMimeType)}, env);
    QVERIFY2(query.code == 0, query.err);
    QCOMPARE(query.out.trimmed(), QByteArray("varnix-open.desktop"));

    // Unpacking beside the archive is the opening entry's second action.
    QFile file(share + QStringLiteral("/applications/varnix-open.desktop"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(QStringLiteral("\nActions=decompress;\n")));
    // The main group has an Exec line too, so the search for the action's line starts at the
    // action's header. indexOf gives -1 when that header is absent.
    const int action = text.indexOf(QStringLiteral("\n[Desktop Action decompress]\n"));
    QVERIFY(action > 0);
    QVERIFY2(text.mid(action).contains(QStringLiteral("\nExec=") + kPrefix
                                       + QStringLiteral("/lib/varnix/Varnix %f decompress\n")),
             qPrintable(text));
}

void TestDesktopIntegration::programPathInExec_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec"); // the Exec value written for it
    QTest::newRow("plain") << "/opt/varnix-2.1/lib/Varnix"
                           << "/opt/varnix-2.1/lib/Varnix %f doubleclick";
    // The quotes go round the path alone; a field code such as %f must stay outside them to be
    // expanded.
    QTest::newRow("blank") << "/opt/my apps/Varnix"
                           << "\"/opt/my apps/Varnix\" %f doubleclick";
    QTest::newRow("characters quoting must escape") << "/opt/a$b`c\"d\\e/Varnix"
                                                    << "\"/opt/a\\\\$b\\\\`c\\\\\"d\\\\\\\\e/Varnix\" %f doubleclick";
    // A lone percent sign would begin a field code, so a literal one is doubled, inside quotes
    // too.
    QTest::newRow("percent sign") << "/opt/100% sure/Varnix"
                                  << "\"/opt/100%% sure/Varnix\" %f doubleclick";
}

void TestDesktopIntegration::programPathInExec()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("varnix-open.desktop"));
    // Runs the script that writes the entry by itself, without an installation. CMake needs the -D
    // definitions before -P, or the script does not see them.
    const Run write
        = run(QStringLiteral(VARNIX_CMAKE_COMMAND),
              {QStringLiteral("-DVARNIX_ENTRY_SOURCE=" VARNIX_SOURCE_DIR "/app/desktop/varnix-open.desktop.in"),
               QStringLiteral("-DVARNIX_ENTRY_TARGET=") + target, QStringLiteral("-DVARNIX_PROGRAM=") + program,
               QStringLiteral("-P"), QStringLiteral(VARNIX_SOURCE_DIR "/app/desktop/WriteDesktopEntry.cmake")});
    QVERIFY2(write.code == 0, write.out + write.err);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')), qPrintable(text));
    const QString validate = tool("desktop-file-validate");
    QVERIFY(!validate.isEmpty());
    const Run check = run(validate, {target});
    QVERIFY2(check.code == 0 && check.out.isEmpty() && check.err.isEmpty(), check.out + check.err);
}

void TestDesktopIntegration::mimeFileIsWellFormed()
{
    const QString xmllint = tool("xmllint");
    QVERIFY(!xmllint.isEmpty());
    const Run lint
        = run(xmllint, {QStringLiteral("--noout"), staged(QStringLiteral("share/mime/packages/varnix-archive.xml"))});
    QVERIFY2(lint.code == 0 && lint.err.isEmpty(), lint.err);

    // Registered in a data folder of its own, the type database is built without a word of complaint.
    const QString mimeHome = m_xdgHome.path() + QStringLiteral("/mime");
    QVERIFY(QDir().mkpath(mimeHome + QStringLiteral("/packages")));
    QVERIFY(QFile::copy(staged(QStringLiteral("share/mime/packages/varnix-archive.xml")),
                        mimeHome + QStringLiteral("/packages/varnix-archive.xml")));
    const QString update = tool("update-mime-database");
    QVERIFY(!update.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this the tool remarks that the folder is not on the search path, and that output
    // would fail the check for silence.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_xdgHome.path());
    const Run built = run(update, {mimeHome}, env);
    QVERIFY2(built.code == 0 && built.out.isEmpty() && built.err.isEmpty(), built.out + built.err);
    QFile types(mimeHome + QStringLiteral("/types"));
    QVERIFY(types.open(QIODevice::ReadOnly));
    QVERIFY(types.readAll().contains(kMimeType));
}

void TestDesktopIntegration::archiveRecognised_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("type");
    // Six letters, 0x1a and a line feed make eight bytes; 120 filler bytes follow, 128 in all.
    const QByteArray header = QByteArray("VARNIX\x1a\n", 8) + QByteArray(120, '\x01');
    QTest::newRow("archive with its suffix") << "backup.vnx" << header << kMimeType;
    QTest::newRow("archive without a suffix") << "backup" << header << kMimeType;
    QTest::newRow("archive with another suffix") << "backup.dat" << header << kMimeType;
    QTest::newRow("a later volume") << "backup.002.vnx" << header << kMimeType;
    // Shares the first six bytes, but a blank follows in place of 0x1a: the letters alone must not
    // make an archive.
    QTest::newRow("text file") << "notes" << QByteArray("VARNIX is not here\n") << QByteArray("text/plain");
}

void TestDesktopIntegration::archiveRecognised()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, type);
    // update-mime-database writes mime.cache. When it is absent, because that test failed or this
    // one is run alone, the rows have nothing to ask and are skipped.
    if (!QFileInfo::exists(m_xdgHome.path() + QStringLiteral("/mime/mime.cache")))
        QSKIP("the MIME database was not built (see mimeFileIsWellFormed)");
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out Qt's buffer, so that the other process sees the content.
    file.close();

    const QString xdgMime = tool("xdg-mime");
    QVERIFY(!xdgMime.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_xdgHome.path());
    // The system's database supplies text/plain for the last row; the archive type comes from
    // m_xdgHome.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")); // asks gio
    const Run query = run(xdgMime, {QStringLiteral("query"), QStringLiteral("filetype"), path}, env);
    QVERIFY2(query.code == 0, query.err);
    QCOMPARE(query.out.trimmed(), type);
}

QTEST_GUILESS_MAIN(TestDesktopIntegration)
#include "tst_desktop_integration.moc"
