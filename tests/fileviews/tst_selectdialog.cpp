/*
 * Drives the file chooser through its buttons, rows and drop-down list, against a desktop folder
 * refilled at the start and a fixture in a temporary folder. Changing folder updates the path text
 * at once, while the rows arrive later, so tests compare the text directly and wait for rows with
 * the QTRY macros. Other tests check which signal OK sends, compare the row order with the main
 * tree's listing, and measure contrast on a picture of the window. Replacements for the global
 * scale and desktop opener are installed and removed within the test that uses them.
 */
#include "Contrast.h"
#include "FixtureFiles.h"
#include "MessageRecorder.h"
#include "core/platform/DesktopOpener.h"
#include "core/platform/UiScale.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FolderListing.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/SelectDialog.h"
#include "widgets/VersionTitle.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Compares column 0 exactly, case included, and looks at top-level rows alone. Null means that the
// row is not there, or not yet, which makes the call usable as a waiting condition; callers that
// use the result directly must first know that the row has arrived.
QTreeWidgetItem* RowNamed(QTreeWidget* tree, const QString& name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// The names of the tree's rows, top to bottom.
QStringList RowNames(const QTreeWidget* tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

// Sends press and release first and then the double click, the sequence a real mouse produces. The
// rectangle is in viewport coordinates, so the events go to the viewport and not to the tree. The
// row must not be null.
void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* row)
{
    const QPoint at = tree->visualItemRect(row).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// The folders are written once for all tests, while every test builds its own chooser. A test must
// therefore leave the desktop and fixture content as it found them, or later ones see other rows.
class TestSelectDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void construction_data();
    void construction();
    void firstFillHasSimpleTypes();
    void okEmitsTheSignalOfItsIndex_data();
    void okEmitsTheSignalOfItsIndex();
    void okWithoutSelectionWarns();
    void openingRows();
    void folderAbove_data();
    void folderAbove();
    void drivesList();
    void cancelAndCloseDiffer();
    void placeButtons();
    void rowsInTheMainTreesOrder();
    void textsAndUpButtonStandOut();

private:
    // Lists the fixture folder in the chooser and waits for it.
    void showFixture(SelectDialog& chooser);
    // Removes the folder and its content when the test object is destroyed; m_fixture is a folder
    // inside it.
    QTemporaryDir m_dir;
    QString m_fixture;
    QString m_desktop;
};

void TestSelectDialog::initTestCase()
{
    m_desktop = DesktopFolder();
    // Deletes whatever DesktopFolder() names, so that leftovers of an earlier run cannot change
    // the count of three rows that firstFillHasSimpleTypes() expects.
    QDir(m_desktop).removeRecursively();
    // The text is ten bytes long, the size the listing must show. The capital suffix matters too,
    // since it reappears in the type "TXT文件".
    WriteFile(m_desktop + "/notes.TXT", "some notes");
    WriteFile(m_desktop + "/x.qqq", QByteArray());
    QDir().mkpath(m_desktop + "/Projects");
    // A folder below m_dir and not m_dir itself, so other tests can put folders beside it without
    // adding rows to the fixture.
    m_fixture = m_dir.filePath("data");
    WriteFile(m_fixture + "/a.txt", "a");
    WriteFile(m_fixture + "/b.bin", "b");
    WriteFile(m_fixture + "/Public/inside.txt", "c");
}

void TestSelectDialog::showFixture(SelectDialog& chooser)
{
    // The path text is set separately because opening a row and going up both start from that
    // text.
    chooser.pathEdit()->setText(m_fixture);
    chooser.ShowDirectory(m_fixture);
    // "Public" does not exist on the desktop, so rows left from the chooser's first listing cannot
    // end the wait early. The busy check then makes sure that the remaining rows are there as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(chooser.listingTree(), "Public") && !chooser.listingTree()->listing()->isBusy(),
                             30000);
}

void TestSelectDialog::construction_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("place");
    // The second row is the first one times 1.5: 780 gives 1170, 610 gives 915, and the place
    // button's 78 by 104 gives 117 by 156.
    QTest::newRow("96 dpi") << 1.0 << QSize(780, 610) << QSize(78, 104);
    QTest::newRow("144 dpi") << 1.5 << QSize(1170, 915) << QSize(117, 156);
}

void TestSelectDialog::construction()
{
    QFETCH(double, scale);
    QFETCH(QSize, size);
    QFETCH(QSize, place);
    varnix::FixedUiScale fixed(scale);
    // Only the constructor sees the fixed scale. The global pointer is cleared before any check,
    // because a failing check returns and `fixed` goes away with the function.
    varnix::UiScale::setInstance(&fixed);
    SelectDialog chooser(0);
    varnix::UiScale::setInstance(nullptr);
    QCOMPARE(chooser.size(), size);
    // The minimum equals the starting size, so the window can grow but not shrink below it.
    QCOMPARE(chooser.minimumSize(), size);
    QCOMPARE(chooser.placeButton(0)->size(), place);
    QCOMPARE(chooser.placeButton(0)->text(), QStringLiteral("桌面"));
    QCOMPARE(chooser.placeButton(1)->text(), QStringLiteral("文档"));
    QCOMPARE(chooser.placeButton(2)->text(), QStringLiteral("此电脑"));
    QCOMPARE(chooser.okButton()->text(), QStringLiteral("确定"));
    QCOMPARE(chooser.cancelButton()->text(), QStringLiteral("取消"));
    QCOMPARE(chooser.titleBar()->getLabel(1)->text(), QStringLiteral("选择文件"));
    QCOMPARE(chooser.windowTitle(), QStringLiteral("Varnix"));
    QVERIFY(chooser.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(chooser.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(chooser.windowModality(), Qt::ApplicationModal);
    QVERIFY(chooser.parent() == nullptr);
    QCOMPARE(chooser.pathEdit()->text(), m_desktop);
    QVERIFY(!chooser.drivesList()->isVisible());
    // Rows can be neither dropped on the chooser's tree nor dragged out of it.
    QVERIFY(!chooser.listingTree()->acceptDrops());
    QVERIFY(!chooser.listingTree()->dragEnabled());
    // In this tree the size is column 3 and the type column 2, the indexes that the other tests
    // rely on.
    QCOMPARE(chooser.listingTree()->headerItem()->text(3), QStringLiteral("大小"));
}

void TestSelectDialog::firstFillHasSimpleTypes()
{
    SelectDialog chooser(0);
    QTreeWidget* tree = chooser.listingTree();
    // Waits for all three desktop entries, the two files and the folder, before rows are looked up
    // by name and used without a null check.
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 3, 30000);
    QCOMPARE(RowNamed(tree, "notes.TXT")->text(2), QStringLiteral("文件"));
    QCOMPARE(RowNamed(tree, "x.qqq")->text(2), QStringLiteral("文件"));
    QCOMPARE(RowNamed(tree, "Projects")->text(2), QStringLiteral("文件夹"));
    QCOMPARE(RowNamed(tree, "notes.TXT")->text(3), QStringLiteral("10"));
    // A folder's size cell stays empty, although the file system does report a size for folders.
    QCOMPARE(RowNamed(tree, "Projects")->text(3), QString());
    // The full path travels in the user role of column 0, apart from the name that is shown.
    QCOMPARE(RowNamed(tree, "notes.TXT")->data(0, Qt::UserRole).toString(), m_desktop + "/notes.TXT");

    // After a Cancel the desktop is listed again, now with the type rules.
    chooser.cancelButton()->click();
    // The row may be missing while the desktop is being listed again, so the condition falls back
    // to an empty string instead of using a null row. Waiting for the changed type text tells the
    // new listing from the old one, which has the same names.
    QTRY_COMPARE_WITH_TIMEOUT(RowNamed(tree, "notes.TXT") ? RowNamed(tree, "notes.TXT")->text(2) : QString(),
                              QStringLiteral("TXT文件"), 30000);
    QCOMPARE(RowNamed(tree, "x.qqq")->text(2), QStringLiteral("系统文件"));
}

void TestSelectDialog::okEmitsTheSignalOfItsIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("signal"); // 0 selected, 1 decompress, 2 compress
    QTest::newRow("pack chooser") << 0 << 0;
    QTest::newRow("unpack chooser") << 1 << 1;
    QTest::newRow("browse chooser") << 2 << 2;
    // An index outside 0 to 2 behaves like 0 and sends the plain selection signal.
    QTest::newRow("other index") << 3 << 0;
}

void TestSelectDialog::okEmitsTheSignalOfItsIndex()
{
    QFETCH(int, index);
    QFETCH(int, signal);
    SelectDialog chooser(index);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    showFixture(chooser);
    QSignalSpy selected(&chooser, &SelectDialog::sendSelectedPaths);
    QSignalSpy decompress(&chooser, &SelectDialog::sendDecompressPaths);
    QSignalSpy compress(&chooser, &SelectDialog::sendCompressPaths);
    QTreeWidget* tree = chooser.listingTree();
    // Records whether the chooser was still visible at the moment the signal arrived; the
    // connections are direct, so the handler runs inside the click.
    bool visibleWhenHandled = false;
    auto handler = [&]() { visibleWhenHandled = chooser.isVisible(); };
    connect(&chooser, &SelectDialog::sendSelectedPaths, this, handler);
    connect(&chooser, &SelectDialog::sendDecompressPaths, this, handler);
    connect(&chooser, &SelectDialog::sendCompressPaths, this, handler);
    for (const char* name : {"a.txt", "b.bin", "Public"})
        RowNamed(tree, name)->setSelected(true);
    chooser.okButton()->click();

    // The order must match the numbers in the "signal" column, as the expected signal is picked by
    // its index here.
    QList<QSignalSpy*> spies {&selected, &decompress, &compress};
    // Exactly one of the three signals fires, once; for index 1 the counts are 0, 1, 0.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(spies.at(i)->count(), i == signal ? 1 : 0);
    QVector<QString> paths = spies.at(signal)->at(0).at(0).value<QVector<QString>>();
    // Sorted so that the order in which the paths are sent does not matter. Strings compare by
    // character code, which puts the capital "P" of "Public" before "a.txt".
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QVector<QString> {m_fixture + "/Public", m_fixture + "/a.txt", m_fixture + "/b.bin"}));
    // The receiver runs inside the click, before the chooser hides; then it is back at the desktop.
    QVERIFY(visibleWhenHandled);
    QVERIFY(!chooser.isVisible());
    QCOMPARE(chooser.pathEdit()->text(), m_desktop);
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(tree, "Projects") != nullptr, 30000);
}

void TestSelectDialog::okWithoutSelectionWarns()
{
    // Set up before the click, so the warning is recorded and can be compared afterwards.
    varnix::test::MessageRecorder boxes;
    SelectDialog chooser(0);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    showFixture(chooser);
    QSignalSpy selected(&chooser, &SelectDialog::sendSelectedPaths);
    chooser.okButton()->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().at(0).title, QStringLiteral("warning"));
    QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("请选择文件或文件夹"));
    // After the warning everything stays as it was: no paths are sent, the window remains open,
    // and the path and the rows are kept, so the user can go on choosing.
    QCOMPARE(selected.count(), 0);
    QVERIFY(chooser.isVisible());
    QCOMPARE(chooser.pathEdit()->text(), m_fixture);
    QVERIFY(RowNamed(chooser.listingTree(), "a.txt") != nullptr);
}

void TestSelectDialog::openingRows()
{
    varnix::RecordingDesktopOpener opener;
    // Opened files are recorded here instead of being handed to the desktop. The opener is a local
    // object, so the global pointer is reset at the end of the test.
    varnix::DesktopOpener::setInstance(&opener);
    SelectDialog chooser(0);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    showFixture(chooser);
    QTreeWidget* tree = chooser.listingTree();

    // A folder: its name joins the path and it is listed.
    DoubleClick(tree, RowNamed(tree, "Public"));
    QCOMPARE(chooser.pathEdit()->text(), m_fixture + "/Public");
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(tree, "inside.txt") != nullptr, 30000);

    // A file: its name joins the path too, it is opened by the desktop, and the listing stays.
    DoubleClick(tree, RowNamed(tree, "inside.txt"));
    QCOMPARE(chooser.pathEdit()->text(), m_fixture + "/Public/inside.txt");
    // The list holds this one address, which also shows that the folder opened before it did not
    // go through the desktop.
    QCOMPARE(opener.opened, QList<QUrl> {QUrl::fromLocalFile(m_fixture + "/Public/inside.txt")});
    QVERIFY(RowNamed(tree, "inside.txt") != nullptr);

    // Up from a file's name lands in the parent of the folder that holds it.
    QTest::mouseClick(chooser.upButton(), Qt::LeftButton);
    QCOMPARE(chooser.pathEdit()->text(), m_fixture);
    // Waits for the new row and for the old one to be gone, so rows of the previous folder cannot
    // pass for the new listing.
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(tree, "Public") != nullptr && RowNamed(tree, "inside.txt") == nullptr, 30000);

    // A path that already ends with "/" gets no second one.
    chooser.pathEdit()->setText(m_fixture + "/");
    DoubleClick(tree, RowNamed(tree, "Public"));
    QCOMPARE(chooser.pathEdit()->text(), m_fixture + "/Public");
    varnix::DesktopOpener::setInstance(nullptr);
}

// The result depends on what exists on disk. A path that names a folder loses one level, while a
// name that is no folder first gives way to the folder holding it: "/usr/share/no-such-file.txt"
// leads to "/usr/share" and from there to "/usr". The rows need a system that has /usr/share.
void TestSelectDialog::folderAbove_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString root = QDir::rootPath();
    QTest::newRow("folder") << "/usr/share"
                            << "/usr";
    QTest::newRow("folder with slash") << "/usr/share/"
                                       << "/usr";
    // The root has nothing above it, so repeated use of the up button ends there.
    QTest::newRow("root stays") << root << root;
    QTest::newRow("top folder") << "/usr" << root;
    QTest::newRow("file name") << "/usr/share/no-such-file.txt"
                               << "/usr";
    QTest::newRow("file in a top folder") << "/usr/no-such-file.txt" << root;
}

void TestSelectDialog::folderAbove()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SelectDialog::FolderAbove(text), expected);
}

void TestSelectDialog::drivesList()
{
    SelectDialog chooser(0);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    DropDownList* drives = chooser.drivesList();
    QTest::mouseClick(chooser.drivesButton(), Qt::LeftButton);
    QVERIFY(drives->isVisible());
    // The position is awaited and not compared at once, as the list may reach its place only after
    // the window's layout has settled.
    QTRY_COMPARE_WITH_TIMEOUT(drives->pos(), QPoint(89, 26), 30000);
    // The same 18 pixels that DropDownList adds to any width it is given, so the list is sized
    // from the path line.
    QCOMPARE(drives->width(), chooser.pathEdit()->width() + 18);
    QListWidget* rows = drives->getListWidget(0);
    QStringList shown;
    for (int i = 0; i < rows->count(); ++i)
        shown.append(rows->item(i)->text());
    QCOMPARE(shown, QuickLocationPaths());
    QCOMPARE(shown.last(), m_desktop);
    // The button is a toggle: a second click hides the list again without choosing anything.
    QTest::mouseClick(chooser.drivesButton(), Qt::LeftButton);
    QVERIFY(!drives->isVisible());

    // Choosing a row lists it and closes the list.
    chooser.pathEdit()->setText(m_fixture);
    QTest::mouseClick(chooser.drivesButton(), Qt::LeftButton);
    // The desktop is the last row, as checked above. The path was set to the fixture beforehand,
    // so its change back to the desktop can come only from the choice.
    QListWidgetItem* desktop = rows->item(rows->count() - 1);
    const QPoint at = rows->visualItemRect(desktop).center();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(chooser.pathEdit()->text(), m_desktop);
    QVERIFY(!drives->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(chooser.listingTree(), "Projects") != nullptr, 30000);
}

void TestSelectDialog::cancelAndCloseDiffer()
{
    SelectDialog chooser(0);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    showFixture(chooser);
    // The title bar's button hides the window and keeps its state. Path and rows are compared
    // right after showing it again, without waiting, because nothing should have been listed anew.
    chooser.titleBar()->getPushButton(1)->click();
    QVERIFY(!chooser.isVisible());
    chooser.show();
    QCOMPARE(chooser.pathEdit()->text(), m_fixture);
    QVERIFY(RowNamed(chooser.listingTree(), "a.txt") != nullptr);

    // Cancel also hides the window but returns it to the desktop, so this time the rows have to be
    // awaited.
    chooser.cancelButton()->click();
    QVERIFY(!chooser.isVisible());
    chooser.show();
    QCOMPARE(chooser.pathEdit()->text(), m_desktop);
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(chooser.listingTree(), "Projects") != nullptr, 30000);
}

void TestSelectDialog::placeButtons()
{
    SelectDialog chooser(0);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    // The root comes first because a new chooser already stands at the desktop; pressing that
    // button first would show no change.
    chooser.placeButton(2)->click();
    QCOMPARE(chooser.pathEdit()->text(), QDir::rootPath());
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(chooser.listingTree(), "usr") != nullptr, 30000);
    chooser.placeButton(0)->click();
    QCOMPARE(chooser.pathEdit()->text(), m_desktop);
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(chooser.listingTree(), "Projects") != nullptr, 30000);
    chooser.placeButton(1)->click();
    // Just the path is compared, since the fixtures put nothing into the documents folder that
    // could be awaited.
    QCOMPARE(chooser.pathEdit()->text(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void TestSelectDialog::rowsInTheMainTreesOrder()
{
    // Made in an order that no file system returns sorted: creation order (XFS), its reverse (tmpfs) and hash
    // order (ext4) all come back unsorted.
    const QString folder = m_dir.filePath(QStringLiteral("unsorted"));
    for (const QString& name : QStringList {"e.txt", "d", "B.txt", "a.txt", "C", "f.TXT", "b2"}) {
        // A name with a dot becomes a file and one without becomes a folder, so "d", "C" and "b2"
        // are folders mixed in among four files.
        if (name.contains(QLatin1Char('.')))
            WriteFile(folder + QLatin1Char('/') + name, "x");
        else
            QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + name));
    }
    // Reads the names in the order the file system returns them, which is compared below with a
    // sorted copy.
    const QStringList fileSystemOrder
        = QDir(folder).entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList sorted = fileSystemOrder;
    sorted.sort(Qt::CaseInsensitive);
    // If the names already came back sorted, a chooser that does no sorting would pass as well, so
    // the test fails instead of proving nothing.
    QVERIFY2(fileSystemOrder != sorted, "the file system returned the names sorted: the test shows nothing here");

    // The main tree's listing of the same folder gives the order to follow.
    QTreeWidget mainTree;
    // The tree gets as many columns as the format fills before the listing starts.
    mainTree.setColumnCount(MainTreeFormat(0).columnCount());
    FolderListing mainListing(&mainTree);
    QSignalSpy ended(&mainListing, &FolderListing::listingEnded);
    mainListing.list(QDir(folder), MainTreeFormat(0));
    // Looks at what the spy has collected, so it also succeeds if the listing ended before this
    // line; wait() would need a further signal.
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    QCOMPARE(mainTree.topLevelItemCount(), 7);

    SelectDialog chooser(0);
    chooser.ShowDirectory(folder);
    QTRY_VERIFY_WITH_TIMEOUT(RowNamed(chooser.listingTree(), "b2") && !chooser.listingTree()->listing()->isBusy(),
                             30000);
    // The first comparison ties the chooser to the main tree, the second fixes the order itself,
    // so both changing together would still be noticed. Case is ignored and folders are not
    // grouped: "B.txt" comes before "b2" because the dot sorts before the digit.
    QCOMPARE(RowNames(chooser.listingTree()), RowNames(&mainTree));
    QCOMPARE(RowNames(chooser.listingTree()), (QStringList {"a.txt", "B.txt", "b2", "C", "d", "e.txt", "f.TXT"}));
}

void TestSelectDialog::textsAndUpButtonStandOut()
{
    SelectDialog chooser(0);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    showFixture(chooser);
    QTreeWidget* tree = chooser.listingTree();
    // Selects one row before the picture is taken, so both the selected and the normal colours are
    // measured.
    RowNamed(tree, "b.bin")->setSelected(true);
    const QImage shot = chooser.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Translates a rectangle from a widget's own coordinates to the chooser's, which are those of
    // the grabbed picture.
    const auto inChooser = [&chooser](const QWidget* widget, const QRect& rect) {
        return QRect(widget->mapTo(&chooser, rect.topLeft()), rect.size());
    };
    // The strongest contrast anywhere in the area counts, so an icon or a border inside it could
    // hide faint text; the areas are chosen to leave those out. A failed check returns from the
    // lambda alone, and the remaining areas are still measured.
    const auto expectText = [&](const QString& what, const QRect& area) {
        const double contrast = varnix::test::StrongestContrast(shot, area);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(what).arg(contrast, 0, 'f', 2)));
    };

    // Every row, selected or not: its modification time and type, which carry no icon.
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        // The row's rectangle spans all columns, so it is intersected with a strip as wide as the
        // column and 1 << 20 pixels tall, which leaves the single cell. The size column is not
        // measured, as it is empty for folders.
        for (int column : {1, 2})
            expectText(
                QStringLiteral("row %1 column %2%3")
                    .arg(item->text(0))
                    .arg(column)
                    .arg(item->isSelected() ? QStringLiteral(" (selected)") : QString()),
                inChooser(tree->viewport(),
                          tree->visualItemRect(item)
                              & QRect(tree->columnViewportPosition(column), 0, tree->columnWidth(column), 1 << 20)));
    }
    QHeaderView* header = tree->header();
    // Sections are addressed by logical index, and each one's position and width cut its own piece
    // out of the header.
    for (int section = 0; section < header->count(); ++section)
        expectText(QStringLiteral("header %1").arg(section),
                   inChooser(header->viewport(),
                             QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                                   header->height())));
    for (QLabel* label : chooser.findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("查找范围:"))
            expectText(label->text(), inChooser(label, label->rect()));
    }
    // The buttons' middles, where their texts are.
    for (QPushButton* button : {chooser.okButton(), chooser.cancelButton()})
        expectText(button->text(),
                   inChooser(button,
                             button->rect().adjusted(button->width() / 4, button->height() / 4, -button->width() / 4,
                                                     -button->height() / 4)));

    // The up button: an arrow at 3:1 or more from what surrounds it, as tall as a line of the path.
    QToolButton* up = chooser.upButton();
    // The button shows an arrow and no text, so its whole rectangle can be measured, against the
    // lower ratio of 3.
    const double arrow = varnix::test::StrongestContrast(shot, inChooser(up, up->rect()));
    QVERIFY2(arrow >= 3.0, qPrintable(QStringLiteral("up button: %1:1").arg(arrow, 0, 'f', 2)));
    QVERIFY2(up->height() >= chooser.pathEdit()->height() * 3 / 4,
             qPrintable(QStringLiteral("up button %1 px high").arg(up->height())));
}

QTEST_MAIN(TestSelectDialog)
#include "tst_selectdialog.moc"
