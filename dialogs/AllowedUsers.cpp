/*
 * Turns service replies into rows of the user picker and keeps the lists of allowed users and
 * devices. A request takes its number from BeginRecentUsers or BeginSearch, and its reply is used
 * only while that number is still the latest. Filling in a reply also records ids by unique number
 * and, for a search, group members by group name. Choosing a row reads these maps to add users,
 * and AllowedUserIds uses the id map once more when the ids are collected.
 */
#include "AllowedUsers.h"

#include "core/platform/MessageCatalogue.h"
#include "dialogs/PackRecord.h"
#include "dialogs/SelectUsers.h"
#include "widgets/WindowStyle.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Marks a suggestion row that names a group.
constexpr int GroupRole = Qt::UserRole + 1;

// A missing key and a value that is not text both give an empty string.
QString TextField(const QJsonObject& entry, const char* key)
{
    return entry.value(QLatin1String(key)).toString();
}

ListedUser ReadUser(const QJsonObject& entry)
{
    ListedUser user;
    user.nickName = TextField(entry, "nickName");
    user.uniqueNumber = TextField(entry, "uniqueNumber");
    const QJsonValue id = entry.value(QLatin1String("userId"));
    // Only a JSON number is taken as an id: 17 gives 17, while the text "17" or a missing field
    // gives 0.
    user.userId = id.isDouble() ? id.toInt() : 0;
    user.remark = TextField(entry, "remark");
    return user;
}

// A reply whose "data" is missing or not an array gives an empty list; a longer array is cut at
// ListedEntriesLimit.
QJsonArray FirstEntries(const QJsonObject& reply)
{
    const QJsonArray data = reply.value(QLatin1String("data")).toArray();
    QJsonArray first;
    for (int index = 0; index < data.size() && index < ListedEntriesLimit; ++index)
        first.append(data.at(index));
    return first;
}

} // namespace

// The text also serves as the row's identity, since HasUserRow compares it: remark "Ann" with
// number "17" gives "Ann(17)".
QString ListedUser::SuggestionRow() const
{
    return remark + QLatin1Char('(') + uniqueNumber + QLatin1Char(')');
}

QVector<ListedUser> ParseRecentUsers(const QJsonObject& reply)
{
    QVector<ListedUser> users;
    for (const QJsonValue& entry : FirstEntries(reply))
        users.append(ReadUser(entry.toObject()));
    return users;
}

QVector<SearchEntry> ParseSearch(const QJsonObject& reply)
{
    QVector<SearchEntry> entries;
    for (const QJsonValue& value : FirstEntries(reply)) {
        const QJsonObject object = value.toObject();
        SearchEntry entry;
        entry.user = ReadUser(object);
        // Only the text "0" marks a user; the number 0 or no type at all is a group.
        entry.isGroup = TextField(object, "type") != QLatin1String("0");
        if (entry.isGroup) {
            for (const QJsonValue& member : object.value(QLatin1String("userList")).toArray())
                entry.members.append(ReadUser(member.toObject()));
        }
        entries.append(entry);
    }
    return entries;
}

AllowedUsers::AllowedUsers(const Widgets& widgets, QObject* parent)
    : QObject(parent)
    , m_widgets(widgets)
{
    slideIn = [this](const QPoint& place) {
        m_widgets.suggestionPanel->move(place);
        m_widgets.suggestionPanel->show();
    };
}

QStringList AllowedUsers::groupRows(const QString& group) const
{
    QStringList rows;
    for (const ListedUser& member : m_groupMap.value(group))
        rows << member.SuggestionRow();
    return rows;
}

// The request counters are left alone, so a number handed out earlier is not given to a later
// request.
void AllowedUsers::Reset()
{
    m_idMap.clear();
    m_groupMap.clear();
}

int AllowedUsers::BeginRecentUsers()
{
    return ++m_latestRecent;
}

void AllowedUsers::FillUserTree(const QJsonObject& reply, int request)
{
    if (request != m_latestRecent)
        return;
    QTreeWidget* tree = m_widgets.picker->getTreeWidget(SelectUsers::UserTree);
    // Cleared before the check for "data", so a current reply without it leaves the tree empty; an
    // outdated reply leaves the tree as it was.
    tree->clear();
    if (!reply.contains(QLatin1String("data")))
        return;
    const QFont font = WindowStyle::Font(12);
    for (const ListedUser& user : ParseRecentUsers(reply)) {
        m_idMap.insert(user.uniqueNumber, user.userId);
        auto* row = new QTreeWidgetItem(QStringList {user.nickName, user.uniqueNumber, user.remark});
        for (int column = 0; column < 3; ++column)
            row->setData(column, Qt::FontRole, font);
        row->setData(0, Qt::UserRole, user.userId);
        tree->addTopLevelItem(row);
    }
}

// Old suggestions go at once instead of standing there until the reply comes. If searches 4 and 5
// are both under way, only the reply to 5 is filled in, whichever arrives first.
int AllowedUsers::BeginSearch()
{
    m_widgets.suggestions->clear();
    return ++m_latestSearch;
}

void AllowedUsers::FillUserSuggestions(const QJsonObject& reply, int request)
{
    if (request != m_latestSearch || !reply.contains(QLatin1String("data")))
        return;
    for (const SearchEntry& entry : ParseSearch(reply)) {
        auto* row = new QListWidgetItem;
        if (entry.isGroup) {
            // Members get no row of their own here, but their ids are recorded so that rows added
            // for them can be looked up by unique number.
            for (const ListedUser& member : entry.members)
                m_idMap.insert(member.uniqueNumber, member.userId);
            m_groupMap.insert(entry.user.nickName, entry.members);
            // The bare group name must stay the row's text, as AddSelectedUsers finds the members
            // by it in m_groupMap.
            row->setText(entry.user.nickName);
            row->setData(GroupRole, true);
        } else {
            m_idMap.insert(entry.user.uniqueNumber, entry.user.userId);
            row->setText(entry.user.SuggestionRow());
            row->setData(Qt::UserRole, entry.user.userId);
        }
        m_widgets.suggestions->addItem(row);
    }
}

void AllowedUsers::OnSelectUsersTextChanged(const QString& text)
{
    QLabel* hint = m_widgets.picker->getLabel(SelectUsers::SearchHint);
    if (text.isEmpty()) {
        hint->show();
        m_widgets.suggestionPanel->hide();
        return;
    }
    hint->hide();
    if (search)
        search(text);
    m_widgets.suggestionPanel->show();
    // The panel slides in on the first text typed; further typing only renews the search until the
    // flag is reset.
    if (!m_suggestListShown) {
        const double scale = WindowStyle::uiScale();
        slideIn(QPoint(WindowStyle::scaled(16, scale), WindowStyle::scaled(58, scale)));
        m_suggestListShown = true;
    }
}

void AllowedUsers::OnSelectUsersSearch()
{
    m_widgets.suggestionPanel->show();
    if (search)
        search(m_widgets.picker->getLineEdit(SelectUsers::SearchEdit)->text());
}

void AllowedUsers::OnSelectUserDoubleClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    item->treeWidget()->clearSelection();
    // Built from nickname and number, while suggestion rows use the remark, so one user can be
    // listed under two texts.
    const QString text = item->text(0) + QLatin1Char('(') + item->text(1) + QLatin1Char(')');
    if (HasUserRow(text))
        return;
    // The id carried by the row comes first, then the one recorded for its unique number; -1 means
    // none was found and is not stored.
    AppendUserRow(text,
                  item->data(0, Qt::UserRole).isValid() ? item->data(0, Qt::UserRole).toInt()
                                                        : m_idMap.value(item->text(1), -1));
    if (m_widgets.suggestionPanel->isVisible())
        HideSuggestions();
}

void AllowedUsers::AddSelectedUsers(QListWidgetItem* row)
{
    if (!row)
        return;
    m_widgets.suggestionPanel->hide();
    const QString text = row->text();
    // A group is recognised by its text being a key of m_groupMap, not by GroupRole. It is added
    // as its members, leaving out those already listed, and never as a row of its own.
    if (m_groupMap.contains(text)) {
        for (const ListedUser& member : m_groupMap.value(text)) {
            const QString memberRow = member.SuggestionRow();
            if (!HasUserRow(memberRow))
                AppendUserRow(memberRow, member.userId);
        }
        return;
    }
    if (!HasUserRow(text)) {
        const QVariant carried = row->data(Qt::UserRole);
        AppendUserRow(text, PackRecord::UserIdOfRow(text, carried, m_idMap));
    }
    m_widgets.users->clearSelection();
    m_suggestListShown = false;
}

void AllowedUsers::OnCompressUsersTab()
{
    m_widgets.tabs->setCurrentIndex(1);
    m_widgets.users->clearSelection();
}

void AllowedUsers::OnRemoveCompressUser()
{
    QListWidget* users = m_widgets.users;
    const int current = users->currentRow();
    if (current < 0) {
        varnix::ShowBox(varnix::Box::SelectItemToRemove);
        return;
    }
    // takeItem only detaches the row and passes ownership to the caller, so it must be deleted
    // here.
    delete users->takeItem(current);
    users->clearSelection();
}

void AllowedUsers::OnAddMacRow()
{
    QListWidget* devices = m_widgets.devices;
    // Only the last row is checked: while it is blank or just spaces, no further row is added.
    if (devices->count() > 0 && devices->item(devices->count() - 1)->text().trimmed().isEmpty()) {
        varnix::ShowBox(varnix::Box::NewDeviceRowAdded);
        return;
    }
    auto* row = new QListWidgetItem;
    // editItem below opens an editor only on a row that has the editable flag.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    QFont underlined = devices->font();
    underlined.setUnderline(true);
    row->setData(Qt::FontRole, underlined);
    devices->addItem(row);
    devices->editItem(row);
}

void AllowedUsers::OnClearDevicesButton()
{
    QListWidget* devices = m_widgets.devices;
    const QList<QListWidgetItem*> selected = devices->selectedItems();
    // With nothing selected the whole list is emptied, otherwise only the selected rows go.
    if (selected.isEmpty()) {
        devices->clear();
        return;
    }
    // Deleting an item also takes it out of the widget; the loop walks a separate list of
    // pointers, so it is not disturbed by that.
    for (QListWidgetItem* row : selected)
        delete row;
    devices->clearSelection();
}

// Puts the search part back to its starting state, so the panel slides in again next time. The id
// and group maps stay, as rows already added may still need them.
void AllowedUsers::OnSelectUsersClosed()
{
    // A reply still on its way belongs to the search just dismissed.
    ++m_latestSearch;
    m_widgets.picker->getLineEdit(SelectUsers::SearchEdit)->clear();
    if (m_widgets.suggestions->count() > 0)
        m_widgets.suggestions->clear();
    if (m_widgets.suggestionPanel->isVisible())
        m_widgets.suggestionPanel->hide();
    m_suggestListShown = false;
}

void AllowedUsers::OnSelectUsersClicked()
{
    if (m_widgets.suggestionPanel->isVisible())
        HideSuggestions();
}

QList<int> AllowedUsers::AllowedUserIds() const
{
    QList<int> ids;
    for (int index = 0; index < m_widgets.users->count(); ++index) {
        const QListWidgetItem* row = m_widgets.users->item(index);
        const int id = PackRecord::UserIdOfRow(row->text(), row->data(Qt::UserRole), m_idMap);
        // Negative ids are left out, and a user listed under both nickname and remark is counted
        // once.
        if (id >= 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QStringList AllowedUsers::DeviceRows() const
{
    QStringList rows;
    for (int index = 0; index < m_widgets.devices->count(); ++index)
        rows << m_widgets.devices->item(index)->text();
    return PackRecord::CleanDeviceRows(rows);
}

bool AllowedUsers::HasUserRow(const QString& text) const
{
    for (int index = 0; index < m_widgets.users->count(); ++index) {
        if (m_widgets.users->item(index)->text() == text)
            return true;
    }
    return false;
}

void AllowedUsers::AppendUserRow(const QString& text, int userId)
{
    auto* row = new QListWidgetItem(text);
    // A row without an id carries no user data at all, which lets readers tell it from a row whose
    // id is 0.
    if (userId >= 0)
        row->setData(Qt::UserRole, userId);
    m_widgets.users->addItem(row);
}

// Resetting the flag makes the next typed text slide the panel in again.
void AllowedUsers::HideSuggestions()
{
    m_widgets.suggestionPanel->hide();
    m_suggestListShown = false;
}
