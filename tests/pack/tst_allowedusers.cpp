/*
 * Tests AllowedUsers against a real packing dialog and user picker, with two hooks in place of the
 * network and the animation. Each test gets a fresh fixture from init(). Server replies are built
 * by hand and passed to the fill methods together with the number from BeginSearch() or
 * BeginRecentUsers(), which ties a reply to its request. Double-clicks are played by calling the
 * slots directly, and the results are read from the list rows, the id map and AllowedUserIds().
 */
#include "ListRows.h"
#include "MessageRecorder.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressUI.h"
#include "dialogs/SelectUsers.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using varnix::test::MessageRecorder;

// The user picker's logic and the packing dialog's two permission lists, without the main window.
class TestAllowedUsers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fifteenEntriesGiveTenRows();
    void recentUsersReplaceTheTree();
    void treeUserIsAddedOnce();
    void groupAddsItsMembersOnce();
    void remarkWithBracketKeepsTheUserId();
    void lateReplyToAnOlderSearchIsDropped();
    void closingThePickerDropsThePendingReply();
    void typingSlidesTheListInOnce();
    void removeTakesTheCurrentRow();
    void deviceRows();
    void clearDevices_data();
    void clearDevices();

private:
    // Members are destroyed in reverse order, so users goes before the picker and the dialog whose
    // widgets it was given. The panel and the suggestion list are plain pointers because their Qt
    // parents delete them.
    struct Fixture
    {
        CompressUI dialog;
        SelectUsers picker;
        QWidget* panel = nullptr;
        QListWidget* suggestions = nullptr;
        std::unique_ptr<AllowedUsers> users;
        QStringList searches;
        int slides = 0;
    };
    std::unique_ptr<Fixture> f;
};

using varnix::test::Rows;

namespace {

// The values follow from the index: User(2) has number 10002, id 102, nickname nick2 and remark
// remark2. The type is the text "0", which matters because a numeric 0 is read differently.
QJsonObject User(int index)
{
    return QJsonObject {{"type", "0"},
                        {"nickName", QString("nick%1").arg(index)},
                        {"uniqueNumber", QString("%1").arg(10000 + index)},
                        {"userId", 100 + index},
                        {"remark", QString("remark%1").arg(index)}};
}

// Wraps the entries the way the fill methods expect them, under "data".
QJsonObject Reply(const QJsonArray& data)
{
    return QJsonObject {{"code", 200}, {"msg", "ok"}, {"data", data}};
}

} // namespace

void TestAllowedUsers::init()
{
    f = std::make_unique<Fixture>();
    f->panel = new QWidget(&f->picker);
    f->suggestions = new QListWidget(f->panel);
    f->panel->hide();
    AllowedUsers::Widgets widgets;
    widgets.picker = &f->picker;
    widgets.suggestionPanel = f->panel;
    widgets.suggestions = f->suggestions;
    widgets.users = f->dialog.getListWidget(0);
    widgets.devices = f->dialog.getListWidget(Maclist);
    widgets.tabs = f->dialog.getTabWidget(0);
    f->users = std::make_unique<AllowedUsers>(widgets);
    // The hook only notes the text. No request starts here, so a test calls BeginSearch() itself
    // when it needs a reply number.
    f->users->search = [this](const QString& text) { f->searches << text; };
    // Stands in for the animation: the panel is at its place and visible at once, and the counter
    // tells a slide from a plain show.
    f->users->slideIn = [this](const QPoint& place) {
        ++f->slides;
        f->panel->move(place);
        f->panel->show();
    };
    // A child widget counts as visible only while its window is shown, so without this each
    // isVisible() check on the panel would be false.
    f->picker.show();
}

void TestAllowedUsers::cleanup()
{
    f.reset();
}

// Both views stop at ten entries. The indexes 0 to 9 are kept, so number 10009 maps to id 109,
// while 10010, the eleventh entry, must be missing from the id map as well.
void TestAllowedUsers::fifteenEntriesGiveTenRows()
{
    QJsonArray data;
    for (int index = 0; index < 15; ++index)
        data.append(User(index));
    f->users->FillUserSuggestions(Reply(data), f->users->BeginSearch());
    f->users->FillUserTree(Reply(data), f->users->BeginRecentUsers());
    QCOMPARE(f->suggestions->count(), 10);
    QCOMPARE(f->picker.getTreeWidget(0)->topLevelItemCount(), 10);
    // A suggestion is written as the remark followed by the number in brackets; the tree keeps
    // nickname, number and remark in separate columns.
    QCOMPARE(f->suggestions->item(9)->text(), QString("remark9(10009)"));
    QTreeWidgetItem* row = f->picker.getTreeWidget(0)->topLevelItem(0);
    QCOMPARE(QStringList({row->text(0), row->text(1), row->text(2)}), QStringList({"nick0", "10000", "remark0"}));
    QCOMPARE(row->data(2, Qt::FontRole).value<QFont>().pointSize(), 12);
    QCOMPARE(f->users->idMap().size(), 10);
    QCOMPARE(f->users->idMap().value("10009"), 109);
    QVERIFY(!f->users->idMap().contains("10010"));
}

void TestAllowedUsers::recentUsersReplaceTheTree()
{
    f->users->FillUserTree(Reply(QJsonArray {User(1), User(2)}), f->users->BeginRecentUsers());
    QCOMPARE(f->picker.getTreeWidget(0)->topLevelItemCount(), 2);
    // A reply without data empties the tree; data that is no array counts as empty.
    f->users->FillUserTree(QJsonObject {{"code", 200}, {"msg", "ok"}}, f->users->BeginRecentUsers());
    QCOMPARE(f->picker.getTreeWidget(0)->topLevelItemCount(), 0);
    f->users->FillUserTree(Reply(QJsonArray {User(3)}), f->users->BeginRecentUsers());
    f->users->FillUserTree(QJsonObject {{"data", "text"}}, f->users->BeginRecentUsers());
    QCOMPARE(f->picker.getTreeWidget(0)->topLevelItemCount(), 0);
}

void TestAllowedUsers::treeUserIsAddedOnce()
{
    f->users->FillUserTree(Reply(QJsonArray {User(1), User(2)}), f->users->BeginRecentUsers());
    QTreeWidgetItem* row = f->picker.getTreeWidget(0)->topLevelItem(1);
    // Selected by hand so that the check after the double-click can show that the slot clears the
    // selection.
    row->setSelected(true);
    f->panel->show();
    f->users->OnSelectUserDoubleClicked(row);
    QVERIFY(!row->isSelected());
    QVERIFY(!f->panel->isVisible());
    f->panel->show();
    f->users->OnSelectUserDoubleClicked(row);
    // Already there: nothing added and the suggestion list is left alone.
    QVERIFY(f->panel->isVisible());
    // A row added from the tree is named by the nickname, one from the suggestions by the remark.
    // Duplicates are found by the whole text, so one user can have two rows.
    QCOMPARE(Rows(f->dialog.getListWidget(0)), QStringList {"nick2(10002)"});
    QCOMPARE(f->users->AllowedUserIds(), QList<int> {102});
    // The same user from the suggestions, with its remark, is another row but the same id.
    f->users->FillUserSuggestions(Reply(QJsonArray {User(2)}), f->users->BeginSearch());
    f->users->AddSelectedUsers(f->suggestions->item(0));
    QCOMPARE(Rows(f->dialog.getListWidget(0)), (QStringList {"nick2(10002)", "remark2(10002)"}));
    QCOMPARE(f->users->AllowedUserIds(), QList<int> {102});
}

void TestAllowedUsers::groupAddsItsMembersOnce()
{
    // User 5 is listed twice on purpose: the stored group rows keep the repeat, and adding the
    // group to the allowed users has to drop it.
    QJsonObject group {{"type", "1"}, {"nickName", "Team"}, {"userList", QJsonArray {User(5), User(6), User(5)}}};
    // A type given as the number 0 is no user: it is read as a group too.
    QJsonObject numberType = User(8);
    numberType.insert("type", 0);
    numberType.insert("userList", QJsonArray {User(9)});
    f->users->FillUserSuggestions(Reply(QJsonArray {User(4), group, numberType}), f->users->BeginSearch());
    QCOMPARE(Rows(f->suggestions), (QStringList {"remark4(10004)", "Team", "nick8"}));
    QCOMPARE(f->users->groupRows("Team"), (QStringList {"remark5(10005)", "remark6(10006)", "remark5(10005)"}));

    QListWidget* users = f->dialog.getListWidget(0);
    // This row is plain text without an id of its own. Its id 106 is still found below, through
    // the number in the text and the ids learned from the reply.
    users->addItem("remark6(10006)");
    users->item(0)->setSelected(true);
    f->panel->show();
    f->users->AddSelectedUsers(f->suggestions->item(1));
    QVERIFY(!f->panel->isVisible());
    // Member 6 was there already and the second 5 repeats the first, so of three group rows just
    // one is added.
    QCOMPARE(Rows(users), (QStringList {"remark6(10006)", "remark5(10005)"}));
    // The group leaves the selection as it was; a second double-click adds nothing.
    QVERIFY(users->item(0)->isSelected());
    f->users->AddSelectedUsers(f->suggestions->item(1));
    QCOMPARE(users->count(), 2);
    QCOMPARE(f->users->AllowedUserIds(), (QList<int> {106, 105}));
    // The nick8 entry adds its member, user 9, and not itself, which shows that it was handled as
    // a group.
    f->users->AddSelectedUsers(f->suggestions->item(2));
    QCOMPARE(Rows(users).last(), QString("remark9(10009)"));
}

// The number is taken from the last pair of brackets. "QA (night)(10001)(10002)" must therefore
// give id 102; reading the first number in brackets would give 101, another user's id.
void TestAllowedUsers::remarkWithBracketKeepsTheUserId()
{
    QJsonObject tricky = User(1);
    tricky.insert("remark", "Sales (east");
    QJsonObject pair = User(2);
    pair.insert("remark", "QA (night)(10001)");
    f->users->FillUserSuggestions(Reply(QJsonArray {tricky, pair}), f->users->BeginSearch());
    f->users->AddSelectedUsers(f->suggestions->item(0));
    f->users->AddSelectedUsers(f->suggestions->item(1));
    QCOMPARE(Rows(f->dialog.getListWidget(0)), (QStringList {"Sales (east(10001)", "QA (night)(10001)(10002)"}));
    QCOMPARE(f->users->AllowedUserIds(), (QList<int> {101, 102}));
}

void TestAllowedUsers::lateReplyToAnOlderSearchIsDropped()
{
    f->users->OnSelectUsersTextChanged("a");
    const int first = f->users->BeginSearch();
    f->users->OnSelectUsersTextChanged("ab");
    const int second = f->users->BeginSearch();
    // The newer reply arrives first and is shown. The older one must then change neither the list
    // nor the id map, or the suggestions would no longer match the typed text.
    f->users->FillUserSuggestions(Reply(QJsonArray {User(2)}), second);
    f->users->FillUserSuggestions(Reply(QJsonArray {User(1)}), first);
    QCOMPARE(Rows(f->suggestions), QStringList {"remark2(10002)"});
    QVERIFY(!f->users->idMap().contains("10001"));
    QCOMPARE(f->searches, (QStringList {"a", "ab"}));
}

void TestAllowedUsers::closingThePickerDropsThePendingReply()
{
    f->users->OnSelectUsersTextChanged("a");
    const int pending = f->users->BeginSearch();
    // Closing empties the search field and makes the number taken before it stale, so the reply
    // that follows fills nothing and does not bring the panel back.
    f->users->OnSelectUsersClosed();
    QVERIFY(f->picker.getLineEdit(0)->text().isEmpty());
    f->users->FillUserSuggestions(Reply(QJsonArray {User(1)}), pending);
    QCOMPARE(f->suggestions->count(), 0);
    QVERIFY(!f->panel->isVisible());
}

void TestAllowedUsers::typingSlidesTheListInOnce()
{
    QLineEdit* edit = f->picker.getLineEdit(0);
    // Connected here because the fixture leaves the field unconnected; from now on each change of
    // the text reaches the slot as typing would.
    QObject::connect(edit, &QLineEdit::textChanged, f->users.get(), &AllowedUsers::OnSelectUsersTextChanged);
    edit->setText("a");
    QCOMPARE(f->slides, 1);
    QVERIFY(f->panel->isVisible());
    QVERIFY(!f->picker.getLabel(0)->isVisible());
    QCOMPARE(f->panel->pos(), QPoint(16, 58));
    // Emptying the field hides the panel and brings the label back, but it starts no search: the
    // recorded texts go from "a" straight to "b". The list still counts as slid in, so the next
    // text shows it without a second slide.
    edit->clear();
    QVERIFY(!f->panel->isVisible());
    QVERIFY(f->picker.getLabel(0)->isVisible());
    edit->setText("b");
    QCOMPARE(f->slides, 1);
    QVERIFY(f->panel->isVisible());
    // A press on the picker hides the list, and the next typing slides it in again.
    f->users->OnSelectUsersClicked();
    QVERIFY(!f->panel->isVisible());
    edit->setText("bc");
    QCOMPARE(f->slides, 2);
    f->users->OnSelectUsersClosed();
    QVERIFY(!f->users->suggestListShown());
    edit->setText("c");
    QCOMPARE(f->slides, 3);
    // The search button searches the current text, even when empty, and shows the list in place.
    edit->blockSignals(true);
    edit->clear();
    edit->blockSignals(false);
    f->panel->hide();
    f->users->OnSelectUsersSearch();
    QVERIFY(f->panel->isVisible());
    QCOMPARE(f->slides, 3);
    QCOMPARE(f->searches, (QStringList {"a", "b", "bc", "c", ""}));
}

void TestAllowedUsers::removeTakesTheCurrentRow()
{
    // Created before the slots run, so that the message boxes they raise are recorded.
    MessageRecorder boxes;
    QListWidget* users = f->dialog.getListWidget(0);
    f->users->OnCompressUsersTab();
    f->users->OnRemoveCompressUser();
    QCOMPARE(boxes.texts(), QStringList {"请选择删除项!"});
    QCOMPARE(boxes.boxes().first().title, QString("warning"));
    users->addItems({"a(1)", "b(2)", "c(3)"});
    // This makes row 1 both current and selected. Switching to the tab clears the selection but
    // leaves the current row, and removal goes by the current row, so "b(2)" is the one to
    // disappear.
    users->setCurrentRow(1);
    f->dialog.getTabWidget(0)->setCurrentIndex(0);
    f->users->OnCompressUsersTab();
    QCOMPARE(f->dialog.getTabWidget(0)->currentIndex(), 1);
    QVERIFY(users->selectedItems().isEmpty());
    f->users->OnRemoveCompressUser();
    QCOMPARE(Rows(users), (QStringList {"a(1)", "c(3)"}));
    QCOMPARE(boxes.count(), 1);
}

void TestAllowedUsers::deviceRows()
{
    MessageRecorder boxes;
    QListWidget* devices = f->dialog.getListWidget(Maclist);
    f->users->OnAddMacRow();
    QCOMPARE(devices->count(), 1);
    QVERIFY(devices->item(0)->flags() & Qt::ItemIsEditable);
    QVERIFY(devices->item(0)->data(Qt::FontRole).value<QFont>().underline());
    // The first new row has not been filled in yet, so a second one is refused with a message.
    // Once it holds text, another can be added.
    f->users->OnAddMacRow();
    QCOMPARE(devices->count(), 1);
    QCOMPARE(boxes.texts(), QStringList {"已添加新的输入项,请输入新的MAC地址"});
    devices->item(0)->setText(" aa:bb ");
    f->users->OnAddMacRow();
    QCOMPARE(devices->count(), 2);
    // Rows of blanks only are dropped, the others trimmed.
    devices->item(1)->setText("   ");
    QCOMPARE(f->users->DeviceRows(), QStringList {"aa:bb"});
}

void TestAllowedUsers::clearDevices_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("left");
    // With nothing selected the button clears the whole list, so no row is left; with a selection
    // it removes the selected rows only.
    QTest::newRow("nothing selected") << QList<int> {} << QStringList {};
    QTest::newRow("two selected") << QList<int> {0, 2} << QStringList {"b", "d"};
}

void TestAllowedUsers::clearDevices()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, left);
    QListWidget* devices = f->dialog.getListWidget(Maclist);
    // In single selection mode each setSelected() would drop the one before. Here rows 0 and 2,
    // "a" and "c", stay selected together, which leaves "b" and "d".
    devices->setSelectionMode(QAbstractItemView::MultiSelection);
    devices->addItems({"a", "b", "c", "d"});
    for (int row : selected)
        devices->item(row)->setSelected(true);
    f->users->OnClearDevicesButton();
    QCOMPARE(Rows(devices), left);
    QVERIFY(devices->selectedItems().isEmpty());
}

// The test class is declared in this source file, so its generated moc code is included below; the
// runner finds the private slots through it.
QTEST_MAIN(TestAllowedUsers)
#include "tst_allowedusers.moc"
