#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTreeWidgetItem;
class QWidget;
class SelectUsers;

// One user of a web-service reply, as the picker shows it.
struct ListedUser
{
    QString nickName;
    QString uniqueNumber;
    int userId = 0;
    QString remark;

    // The row the allowed-users list and the suggestion list show: the remark, "(", the account number, ")".
    QString SuggestionRow() const;
};

// One entry of a user search: a user, or a group with its members.
struct SearchEntry
{
    bool isGroup = false;
    ListedUser user; // a user; for a group its nickName is the group's name
    QVector<ListedUser> members;
};

// How many entries of a reply the picker shows.
constexpr int ListedEntriesLimit = 10;

// The users of a recent-users reply: at most the first ten entries of "data" (an array; anything else counts as
// empty).
QVector<ListedUser> ParseRecentUsers(const QJsonObject& reply);
// The entries of a search reply: at most the first ten; "type" "0" is a user, anything else a group whose
// "userList" holds its members.
QVector<SearchEntry> ParseSearch(const QJsonObject& reply);

// The packing dialog's two permission lists and the user picker that fills the first: the recent users' tree, the
// suggestions of the search typed into the picker (only the reply to the latest search is shown), groups that add
// their members, device rows typed in place. It owns no widget: the main window creates the windows once and
// hands them over; it sends no request itself but asks the main window through `search`.
// GUI thread only; replies reach it there.
class AllowedUsers : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        SelectUsers* picker = nullptr;
        QWidget* suggestionPanel = nullptr; // the drop-down panel inside the picker
        QListWidget* suggestions = nullptr; // its list
        QListWidget* users = nullptr; // the packing dialog's allowed users
        QListWidget* devices = nullptr; // the packing dialog's allowed devices
        QTabWidget* tabs = nullptr; // the packing dialog's tabs; page 1 holds the permissions
    };

    explicit AllowedUsers(const Widgets& widgets, QObject* parent = nullptr);

    // Sends a user search for the text (the main window's GetUserList). Set once by the owner.
    std::function<void(const QString& text)> search;
    // Shows the suggestion panel at a place inside the picker, sliding it in. The default moves and shows it.
    std::function<void(const QPoint& place)> slideIn;

    // Account number -> user id of every user the replies listed since the last Reset.
    const QMap<QString, int>& idMap() const { return m_idMap; }
    // Group name -> its members' rows.
    QStringList groupRows(const QString& group) const;
    bool suggestListShown() const { return m_suggestListShown; }

    // Forgets the users and groups of earlier replies (the packing dialog opens for a new pack).
    void Reset();

    // A recent-users request goes out; returns its number. Only the reply to the latest one fills the tree.
    int BeginRecentUsers();
    // Fills the picker's tree from a recent-users reply; dropped unless it answers the latest request.
    void FillUserTree(const QJsonObject& reply, int request);
    // A search goes out: empties the suggestion list and returns its number.
    int BeginSearch();
    // Fills the suggestion list from a search reply; dropped unless it answers the latest search.
    void FillUserSuggestions(const QJsonObject& reply, int request);

    // The picker's search text changed: search it and show the list (sliding it in the first time), or, when it is
    // empty, show the hint and hide the list.
    void OnSelectUsersTextChanged(const QString& text);
    // The picker's search button: show the list where it stands and search the current text.
    void OnSelectUsersSearch();
    // A double-click on a recent user adds that user once.
    void OnSelectUserDoubleClicked(QTreeWidgetItem* item);
    // A double-click on a suggestion: a group adds each member not yet there, a user is added once.
    void AddSelectedUsers(QListWidgetItem* row);
    // "删除用户": the permissions page, selection cleared; then the current row is removed ("请选择删除项!" when
    // there is none).
    void OnCompressUsersTab();
    void OnRemoveCompressUser();
    // "添加设备": a new empty row in edit, unless the last row is still empty ("已添加新的输入项,请输入新的MAC地址").
    void OnAddMacRow();
    // "清除设备": the selected rows, or all rows when none is selected.
    void OnClearDevicesButton();
    // The picker's close button: search text, suggestions and the list's state back to the start.
    void OnSelectUsersClosed();
    // A press on the picker's surface hides the list.
    void OnSelectUsersClicked();

    // The user ids of the allowed-users list, in list order; rows whose id is unknown are left out.
    QList<int> AllowedUserIds() const;
    // The allowed devices as typed, trimmed, blank rows dropped.
    QStringList DeviceRows() const;

private:
    bool HasUserRow(const QString& text) const;
    void AppendUserRow(const QString& text, int userId);
    void HideSuggestions();

    Widgets m_widgets;
    QMap<QString, int> m_idMap;
    // Group name -> its members.
    QMap<QString, QVector<ListedUser>> m_groupMap;
    bool m_suggestListShown = false;
    int m_latestSearch = 0;
    int m_latestRecent = 0;
};
