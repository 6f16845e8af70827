// The command-line runs as the desktop starts them, with the real engine and the real service: a path list packed
// through the packing dialog (recorded at the service, the run ends with 0), and an archive opened by a double click
// (its root level listed after the password, the window shown; closing it ends the run with 0), and an archive
// unpacked from the desktop's menu (unpacked beside it, recorded, the run ends with 0).
#include "EndToEndRig.h"

#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/passWordUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/EntryEdits.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/TitleBar.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Password = QStringLiteral("secret12");

// The files a person chose in the file manager: a folder with a subfolder and a loose file beside it.
QStringList WriteChosenFiles(TempFolders& folders)
{
    folders.writeFile(QStringLiteral("desk/项目/说明.txt"), QByteArray(30000, 'm'));
    folders.writeFile(QStringLiteral("desk/项目/数据/表.csv"), "x,y\n3,4\n");
    folders.writeFile(QStringLiteral("desk/备忘.txt"), "remember");
    return {folders.path(QStringLiteral("desk/项目")), folders.path(QStringLiteral("desk/备忘.txt"))};
}

// Hands the pack list over as the desktop integration does: one path a line in the data folder's CompressPath.txt.
bool WritePackList(TempFolders& folders, const QStringList& paths)
{
    QDir().mkpath(folders.dataDir());
    QFile list(QDir(folders.dataDir()).filePath(QStringLiteral("CompressPath.txt")));
    return list.open(QIODevice::WriteOnly) && list.write((paths.join('\n') + '\n').toUtf8()) > 0;
}

// The path-list run up to its end: the proposed name kept, the password typed twice, 确定. Returns the archive.
QString PackTheList(EndToEndRig& rig)
{
    Widget* w = rig.window;
    if (!w->packRoad()->dialog()->isVisible() || w->isVisible())
        return QString();
    const QString archive = w->packRoad()->dialog()->getcombobox(CompressCombo)->currentText();
    EndToEndRig::type(w->packRoad()->dialog()->getLineedit(0), Password);
    EndToEndRig::type(w->packRoad()->dialog()->getLineedit(7), Password);
    w->packRoad()->dialog()->getPushButton(1)->click();
    return archive;
}

// An archive of the chosen files made by a path-list run of its own, copied into `folder` (the run's folders go
// with it). Empty when the run failed.
QString PackedArchive(const QTemporaryDir& folder)
{
    EndToEndRig packing([](TempFolders& folders) {
        const QStringList chosen = WriteChosenFiles(folders);
        WritePackList(folders, chosen);
        return QStringList {chosen.first(), QStringLiteral("pack")};
    });
    if (!packing.ready)
        return QString();
    const QString made = PackTheList(packing);
    if (made.isEmpty() || packing.waitForExit() != 0)
        return QString();
    const QString archive = folder.filePath(QStringLiteral("项目.vnx"));
    return QFile::copy(made, archive) ? archive : QString();
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable: " + path.toUtf8() + ")");
}

} // namespace

class TestCommandLineRoad : public QObject
{
    Q_OBJECT

private slots:
    void packList();
    void doubleClick();
    void decompress();
};

void TestCommandLineRoad::packList()
{
    QStringList chosen;
    EndToEndRig rig([&chosen](TempFolders& folders) {
        chosen = WriteChosenFiles(folders);
        WritePackList(folders, chosen);
        return QStringList {chosen.first(), QStringLiteral("pack")};
    });
    QVERIFY(rig.ready);
    // The list was taken (and emptied); the proposal is the first path's name with the archive suffix.
    QCOMPARE(QFileInfo(QDir(rig.fx->folders.dataDir()).filePath(QStringLiteral("CompressPath.txt"))).size(), 0);
    const QString archive = PackTheList(rig);
    QCOMPARE(archive, chosen.first() + QStringLiteral(".vnx"));

    QCOMPARE(rig.waitForExit(), 0);
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));
    QVERIFY(QFileInfo(archive).isFile());
    QVERIFY(QFileInfo(archive).size() > 0);
    QVERIFY(rig.waitForServiceRows(QStringLiteral("pack_records"), 1));
    // The sources stay.
    for (const QString& path : chosen)
        QVERIFY(QFileInfo::exists(path));
}

void TestCommandLineRoad::doubleClick()
{
    QTemporaryDir desk;
    const QString archive = PackedArchive(desk);
    QVERIFY(!archive.isEmpty());

    EndToEndRig rig([&archive](TempFolders&) { return QStringList {archive, QStringLiteral("doubleclick")}; });
    QVERIFY(rig.ready);
    Widget* w = rig.window;
    // The password prompt first; the main window only once the archive is open.
    QVERIFY(w->catalog()->passwordPrompt()->isVisible());
    QVERIFY(!w->isVisible());
    QCOMPARE(w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(), archive);
    rig.enterArchivePassword(Password);
    QVERIFY(w->catalog()->passwordPrompt()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 30000);
    QVERIFY(w->treeWidget()->m_archiveMode);
    QVERIFY(rig.waitForRow(QStringLiteral("项目")));
    QVERIFY(rig.waitForRow(QStringLiteral("备忘.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowNames().size(), 2, 30000);
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));
    QCOMPARE(rig.fx->processes.exitCode, -1);

    // The title bar's close button ends the run.
    w->titleBar()->getPushButton(5)->click();
    QCOMPARE(rig.waitForExit(), 0);
}

void TestCommandLineRoad::decompress()
{
    QTemporaryDir desk;
    const QString archive = PackedArchive(desk);
    QVERIFY(!archive.isEmpty());

    EndToEndRig rig([&archive](TempFolders&) { return QStringList {archive, QStringLiteral("decompress")}; });
    QVERIFY(rig.ready);
    Widget* w = rig.window;
    // The unpacking dialog alone, proposing the folder named after the archive beside it.
    QVERIFY(w->unpackRoad()->dialog()->isVisible());
    QVERIFY(!w->isVisible());
    const QString target = desk.filePath(QStringLiteral("项目"));
    QCOMPARE(w->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText(), target);
    EndToEndRig::type(w->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit), Password);
    w->unpackRoad()->dialog()->getPushButton(1)->click();

    QCOMPARE(rig.waitForExit(), 0);
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));
    QVERIFY(rig.waitForServiceRows(QStringLiteral("unpack_records"), 1));
    QCOMPARE(Contents(target + QStringLiteral("/项目/说明.txt")), QByteArray(30000, 'm'));
    QCOMPARE(Contents(target + QStringLiteral("/项目/数据/表.csv")), QByteArray("x,y\n3,4\n"));
    QCOMPARE(Contents(target + QStringLiteral("/备忘.txt")), QByteArray("remember"));
    // The archive stays (the delete box was not ticked).
    QVERIFY(QFileInfo::exists(archive));
}

QTEST_MAIN(TestCommandLineRoad)
#include "tst_command_line_road.moc"
