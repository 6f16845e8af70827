#pragma once

#include "AccountContext.h"
#include "QueryUi.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class LoginFlow;
class QTreeWidget;

// One row of a record list as the service sent it (a member that is missing or not a text is empty).
struct SecretLogRow
{
    QString fileName;
    QString fileSize;
    QString createTime;
    QString userName;
};

// The rows a record-list reply fills: at most the first five entries of data.list. False when the reply has no
// data or its data no list (nothing is shown then).
bool SecretLogRows(const QJsonObject& reply, QList<SecretLogRow>* rows);
// The body of a record query: {"type": type}.
QJsonObject SecretLogListBody(const QString& type);

// The record query window's flows: opening it, the tab changes and the record queries. Per tree, only the reply
// to the latest query sent since that tree was last cleared fills it, so quick tab changes never mix answers.
// Lives on the GUI thread for the whole run; the replies are handled there, in the order they arrive.
class RecordQueryFlow : public QObject
{
    Q_OBJECT
public:
    RecordQueryFlow(const AccountContext& context, LoginFlow* login, QObject* parent = nullptr);

    void OnQueryButton();
    void OnQueryTabChanged(int index);
    void QuerySecretLog(const QString& type);

private:
    void OnSecretLogListResult(int code);
    void ShowSecretLogList(const QString& type, const QJsonObject& reply, quint64 query);
    void ClearTree(int key);
    // The query window's tree of a record type: "0" the packs, any other the unpacks.
    static int TreeOf(const QString& type)
    {
        return type == QLatin1String("0") ? QueryUi::PackRecords : QueryUi::UnpackRecords;
    }

    AccountContext m_context;
    LoginFlow* m_login = nullptr;
    quint64 m_lastQuery = 0;
    // For trees 0 and 1: the query whose reply may fill it (0: none since it was cleared).
    quint64 m_fillingQuery[2] = {0, 0};
};
