// The archive road as a person walks it, with the real engine and the real service: a folder packed from the main
// tree through the tool bar and the packing dialog, the archive opened with its password and walked into, an entry
// renamed and one deleted, each seen in the level read again from the archive.
#include "EndToEndRig.h"

#include "dialogs/CompressUI.h"
#include "dialogs/RenamePasswordUi.h"
#include "dialogs/passWordUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "mainwindow/BtnActionBar.h"
#include "mainwindow/Widget.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace varnix;
using namespace varnix::test;

class TestArchiveRoad : public QObject
{
    Q_OBJECT

private slots:
    void packBrowseRenameDelete();
};

void TestArchiveRoad::packBrowseRenameDelete()
{
    EndToEndRig rig;
    QVERIFY(rig.ready);
    Widget* w = rig.window;
    QVERIFY(w->isVisible());
    TempFolders& folders = rig.fx->folders;
    folders.writeFile(QStringLiteral("work/报告/总结.txt"), QByteArray(20000, 's'));
    folders.writeFile(QStringLiteral("work/报告/预算.csv"), "a,b\n1,2\n");
    folders.writeFile(QStringLiteral("work/报告/图/封面.png"), QByteArray(5000, 'p'));
    const QString work = folders.path(QStringLiteral("work"));

    // Pack: the folder's row, the tool bar's 压缩/加密, a password typed twice, OK.
    QVERIFY(rig.openFolder(work));
    QTreeWidgetItem* source = rig.waitForRow(QStringLiteral("报告"));
    QVERIFY(source);
    rig.click(source);
    QCOMPARE(w->m_treeWidget->selectedItems(), QList<QTreeWidgetItem*> {source});
    w->m_actionBar->getToolButton(0)->click();
    QVERIFY(w->compressUi->isVisible());
    const QString archive = work + QStringLiteral("/报告.vnx");
    QCOMPARE(w->compressUi->getcombobox(CompressCombo)->currentText(), archive);
    EndToEndRig::type(w->compressUi->getLineedit(0), QStringLiteral("secret12"));
    EndToEndRig::type(w->compressUi->getLineedit(7), QStringLiteral("secret12"));
    w->compressUi->getPushButton(1)->click();
    QVERIFY(w->compressUi->isHidden());
    QVERIFY(rig.waitIdle());
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));
    QVERIFY(QFileInfo(archive).isFile());
    QVERIFY(rig.waitForServiceRows(QStringLiteral("pack_records"), 1));
    // The sources stay (the delete box was not ticked); the tree lists the archive's folder with the archive.
    QVERIFY(QFileInfo::exists(work + QStringLiteral("/报告/总结.txt")));
    QTreeWidgetItem* archiveRow = rig.waitForRow(QStringLiteral("报告.vnx"));
    QVERIFY(archiveRow);
    QCOMPARE(w->FileChooseBar->getLineEdit(FileSelectBar::EditFileSelect)->text(), QDir(work).path());

    // Browse: a double click asks for the password, which opens the root level; the folder is walked into.
    rig.doubleClick(archiveRow);
    QVERIFY(w->m_passwordUi->isVisible());
    rig.enterArchivePassword(QStringLiteral("secret12"));
    QVERIFY(w->m_treeWidget->m_archiveMode);
    QTreeWidgetItem* folderEntry = rig.waitForRow(QStringLiteral("报告"));
    QVERIFY(folderEntry);
    rig.click(folderEntry);
    rig.doubleClick(folderEntry);
    QVERIFY(rig.waitForRow(QStringLiteral("总结.txt")));
    QVERIFY(rig.waitForRow(QStringLiteral("图")));
    QTRY_COMPARE(rig.rowNames().size(), 3);
    QCOMPARE(w->FileChooseBar->getLineEdit(FileSelectBar::EditFileSelect)->text(),
             QDir(work).path() + QStringLiteral("/报告.vnx/报告"));

    // Rename: the entry's context menu (重命名) opens the rename dialog; the level read again shows the new name.
    QTreeWidgetItem* renamed = rig.waitForRow(QStringLiteral("预算.csv"));
    QVERIFY(renamed);
    rig.click(renamed);
    emit w->m_treeWidget->SendResetFile();
    QVERIFY(w->m_renameUi->isVisible());
    EndToEndRig::type(w->m_renameUi->getLineEdit(0), QStringLiteral("预算-2025.csv"));
    w->m_renameUi->getPushButton(0)->click();
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.waitForNoRow(QStringLiteral("预算.csv")));
    QVERIFY(rig.waitForRow(QStringLiteral("预算-2025.csv")));

    // Delete: the tool bar's 删除 on the selected entry; the level read again no longer has it.
    QTreeWidgetItem* deleted = rig.waitForRow(QStringLiteral("总结.txt"));
    QVERIFY(deleted);
    rig.click(deleted);
    w->m_actionBar->getToolButton(2)->click();
    QVERIFY(rig.waitIdle());
    QVERIFY(rig.waitForNoRow(QStringLiteral("总结.txt")));
    QTRY_COMPARE(rig.rowNames().size(), 2);
    QVERIFY2(rig.fx->boxes.texts().isEmpty(), qPrintable(rig.fx->boxes.texts().join('\n')));

    // Up twice: out of the archive to its folder on disk.
    QToolButton* up = w->FileChooseBar->getToolButton(FileSelectBar::UpButton);
    up->click();
    QVERIFY(rig.waitForRow(QStringLiteral("报告")));
    up->click();
    QVERIFY(!w->m_treeWidget->m_archiveMode);
    QVERIFY(rig.waitForRow(QStringLiteral("报告.vnx")));
}

QTEST_MAIN(TestArchiveRoad)
#include "tst_archive_road.moc"
