// The archive road as a person walks it, with the real engine and the real service: a folder packed from the main
// tree through the tool bar and the packing dialog, the archive opened with its password and walked into, an entry
// renamed and one deleted, each seen in the level read again from the archive, one dragged out to a folder, and the
// archive unpacked from the tool bar, each extraction recorded at the service.
#include "EndToEndRig.h"

#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/RenamePasswordUi.h"
#include "dialogs/passWordUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/EntryEdits.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"

#include "core/platform/AppPaths.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace varnix;
using namespace varnix::test;

class TestArchiveRoad : public QObject
{
    Q_OBJECT

private slots:
    void packBrowseRenameDeleteDragUnpack();
};

namespace {

// The first file named `name` in or below `folder`, or an empty text.
QString FindFile(const QString& folder, const QString& name)
{
    QDirIterator files(folder, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable: " + path.toUtf8() + ")");
}

// A home folder of the test's own for its duration (the drag-target library searches the home folder), with the
// desktop folder the main window starts in.
struct TemporaryHome
{
    TemporaryHome()
        : saved(qgetenv("HOME"))
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Desktop")));
        qputenv("HOME", QFile::encodeName(dir.path()));
    }
    ~TemporaryHome() { qputenv("HOME", saved); }
    QString filePath(const QString& relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
    QByteArray saved;
};

} // namespace

void TestArchiveRoad::packBrowseRenameDeleteDragUnpack()
{
    TemporaryHome home;
    QVERIFY(home.dir.isValid());
    EndToEndRig rig;
    QVERIFY(rig.ready);
    Widget* w = rig.window;
    QVERIFY(w->isVisible());
    TempFolders& folders = rig.fx->folders;
    // The drag-target library beside the program, as the installation lays it out.
    const QString library = SystemAppPaths().programFile(QStringLiteral("libdrag.so"));
    QVERIFY2(QFileInfo::exists(library), qPrintable(library));
    QVERIFY(QFile::copy(library, AppPaths::instance().programFile(QStringLiteral("libdrag.so"))));
    folders.writeFile(QStringLiteral("work/报告/总结.txt"), QByteArray(20000, 's'));
    folders.writeFile(QStringLiteral("work/报告/预算.csv"), "a,b\n1,2\n");
    folders.writeFile(QStringLiteral("work/报告/图/封面.png"), QByteArray(5000, 'p'));
    const QString work = folders.path(QStringLiteral("work"));

    // Pack: the folder's row, the tool bar's 压缩/加密, a password typed twice, OK.
    QVERIFY(rig.openFolder(work));
    QTreeWidgetItem* source = rig.waitForRow(QStringLiteral("报告"));
    QVERIFY(source);
    rig.click(source);
    QCOMPARE(w->treeWidget()->selectedItems(), QList<QTreeWidgetItem*> {source});
    w->actionBar()->getToolButton(0)->click();
    QVERIFY(w->packRoad()->dialog()->isVisible());
    const QString archive = work + QStringLiteral("/报告.vnx");
    QCOMPARE(w->packRoad()->dialog()->getcombobox(CompressCombo)->currentText(), archive);
    EndToEndRig::type(w->packRoad()->dialog()->getLineedit(0), QStringLiteral("secret12"));
    EndToEndRig::type(w->packRoad()->dialog()->getLineedit(7), QStringLiteral("secret12"));
    w->packRoad()->dialog()->getPushButton(1)->click();
    QVERIFY(w->packRoad()->dialog()->isHidden());
    QVERIFY(rig.waitIdle());
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));
    QVERIFY(QFileInfo(archive).isFile());
    QVERIFY(rig.waitForServiceRows(QStringLiteral("pack_records"), 1));
    // The sources stay (the delete box was not ticked); the tree lists the archive's folder with the archive.
    QVERIFY(QFileInfo::exists(work + QStringLiteral("/报告/总结.txt")));
    QTreeWidgetItem* archiveRow = rig.waitForRow(QStringLiteral("报告.vnx"));
    QVERIFY(archiveRow);
    QCOMPARE(w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(), QDir(work).path());

    // Browse: a double click asks for the password, which opens the root level; the folder is walked into.
    rig.doubleClick(archiveRow);
    QVERIFY(w->catalog()->passwordPrompt()->isVisible());
    rig.enterArchivePassword(QStringLiteral("secret12"));
    QVERIFY(w->treeWidget()->m_archiveMode);
    QTreeWidgetItem* folderEntry = rig.waitForRow(QStringLiteral("报告"));
    QVERIFY(folderEntry);
    rig.click(folderEntry);
    rig.doubleClick(folderEntry);
    QVERIFY(rig.waitForRow(QStringLiteral("总结.txt")));
    QVERIFY(rig.waitForRow(QStringLiteral("图")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowNames().size(), 3, 30000);
    QCOMPARE(w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(),
             QDir(work).path() + QStringLiteral("/报告.vnx/报告"));

    // Rename: the entry's context menu (重命名) opens the rename dialog; the level read again shows the new name.
    QTreeWidgetItem* renamed = rig.waitForRow(QStringLiteral("预算.csv"));
    QVERIFY(renamed);
    rig.click(renamed);
    QVERIFY(rig.chooseFromContextMenu(renamed, QStringLiteral("重命名")));
    QVERIFY(w->entryEdits()->renameDialog()->isVisible());
    EndToEndRig::type(w->entryEdits()->renameDialog()->getLineEdit(0), QStringLiteral("预算-2025.csv"));
    w->entryEdits()->renameDialog()->getPushButton(0)->click();
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.waitForNoRow(QStringLiteral("预算.csv")));
    QVERIFY(rig.waitForRow(QStringLiteral("预算-2025.csv")));

    // Delete: the tool bar's 删除 on the selected entry; the level read again no longer has it.
    QTreeWidgetItem* deleted = rig.waitForRow(QStringLiteral("总结.txt"));
    QVERIFY(deleted);
    rig.click(deleted);
    w->actionBar()->getToolButton(2)->click();
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.waitForNoRow(QStringLiteral("总结.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.rowNames().size(), 2, 30000);
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));

    // Drag out: the renamed entry dragged to a folder of the home folder. The tree's drag itself belongs to the
    // desktop shell, which copies the placeholder into the drop folder; the program takes over at getMousePath,
    // asks the drag-target library of its folder where the copy landed, and extracts the entry there.
    const QString drop = home.filePath(QStringLiteral("文档/收件"));
    QVERIFY(QDir().mkpath(drop));
    const QString placeholder = QDir(folders.dataDir()).filePath(QStringLiteral("tempfile_0.ys"));
    QVERIFY2(QFileInfo::exists(placeholder), qPrintable(placeholder));
    QVERIFY(QFile::copy(placeholder, drop + QStringLiteral("/tempfile_0.ys")));
    QTreeWidgetItem* dragged = rig.waitForRow(QStringLiteral("预算-2025.csv"));
    QVERIFY(dragged);
    rig.click(dragged);
    emit w->treeWidget()->getMousePath();
    QString draggedOut;
    QVERIFY(QTest::qWaitFor(
        [&]() {
            draggedOut = FindFile(drop, QStringLiteral("预算-2025.csv"));
            return !draggedOut.isEmpty() && rig.window->bottomDate()->getProgressBar(0)->value() == 100;
        },
        60000));
    QVERIFY(rig.waitIdle());
    QCOMPARE(Contents(draggedOut), QByteArray("a,b\n1,2\n"));
    // The placeholder's copy went, the view stayed in the archive.
    QVERIFY(!QFileInfo::exists(drop + QStringLiteral("/tempfile_0.ys")));
    QVERIFY(w->treeWidget()->m_archiveMode);
    QVERIFY(rig.waitForServiceRows(QStringLiteral("unpack_records"), 1));
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));

    // Up twice: out of the archive to its folder on disk.
    QToolButton* up = w->pathBar()->getToolButton(FileSelectBar::UpButton);
    up->click();
    QVERIFY(rig.waitForRow(QStringLiteral("报告")));
    up->click();
    QVERIFY(!w->treeWidget()->m_archiveMode);
    archiveRow = rig.waitForRow(QStringLiteral("报告.vnx"));
    QVERIFY(archiveRow);

    // Unpack: the archive's row, the tool bar's 解压/解密, the password, OK. The folder of the sources exists, so
    // the proposal is a free name beside it.
    rig.click(archiveRow);
    w->actionBar()->getToolButton(1)->click();
    QVERIFY(w->unpackRoad()->dialog()->isVisible());
    const QString target = w->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText();
    QVERIFY(target.startsWith(work + QStringLiteral("/报告")));
    QVERIFY(!QFileInfo::exists(target));
    EndToEndRig::type(w->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit), QStringLiteral("secret12"));
    w->unpackRoad()->dialog()->getPushButton(1)->click();
    QVERIFY(w->unpackRoad()->dialog()->isHidden());
    // The archive's rule is read first; the record follows a finished extraction.
    QVERIFY(rig.waitForServiceRows(QStringLiteral("unpack_records"), 2, 60000));
    QVERIFY(rig.waitIdle());
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));
    // What the archive holds after the edits: the renamed file and the picture, not the deleted file.
    QCOMPARE(Contents(FindFile(target, QStringLiteral("预算-2025.csv"))), QByteArray("a,b\n1,2\n"));
    QCOMPARE(Contents(FindFile(target, QStringLiteral("封面.png"))), QByteArray(5000, 'p'));
    QVERIFY(FindFile(target, QStringLiteral("总结.txt")).isEmpty());
    QVERIFY(FindFile(target, QStringLiteral("预算.csv")).isEmpty());
}

QTEST_MAIN(TestArchiveRoad)
#include "tst_archive_road.moc"
