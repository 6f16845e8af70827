/*
 * Asks the service for pack or unpack records and lists them in the query window's trees. Opening
 * the window or changing its tab empties trees and sends a query, whose reply code and body are
 * handled by separate hooks. Each query gets a number, and a tree remembers the number it is
 * waiting for, so that a reply overtaken by a newer query or a cleared tree is dropped.
 */
#include "RecordQueryFlow.h"

#include "LoginFlow.h"
#include "QueryUi.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Logging.h"
#include "widgets/WindowStyle.h"

#include <QDebug>
#include <QJsonArray>
#include <QTreeWidget>

using namespace varnix;

// False means that data or its list is missing; an empty list still returns true with no rows. The
// output is cleared first, so old rows never remain.
bool SecretLogRows(const QJsonObject& reply, QList<SecretLogRow>* rows)
{
    rows->clear();
    if (!reply.contains(QStringLiteral("data"))) {
        qCDebug(lcAccount) << "没有date字段";
        return false;
    }
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (!data.contains(QStringLiteral("list")))
        return false;
    const QJsonArray list = data.value(QStringLiteral("list")).toArray();
    // A list of 8 entries gives its first 5 and a list of 3 gives all 3. A field that is missing
    // or no string becomes an empty text.
    for (int i = 0; i < list.size() && i < 5; ++i) {
        const QJsonObject entry = list.at(i).toObject();
        SecretLogRow row;
        row.userName = entry.value(QStringLiteral("userName")).toString();
        row.fileName = entry.value(QStringLiteral("fileName")).toString();
        row.fileSize = entry.value(QStringLiteral("fileSize")).toString();
        row.createTime = entry.value(QStringLiteral("createTime")).toString();
        qCDebug(lcAccount) << "userName: " << row.userName << "fileName: " << row.fileName
                           << "fileSize: " << row.fileSize << "createTime: " << row.createTime;
        rows->append(row);
    }
    return true;
}

QJsonObject SecretLogListBody(const QString& type)
{
    return QJsonObject {{QStringLiteral("type"), type}};
}

RecordQueryFlow::RecordQueryFlow(const AccountContext& context, LoginFlow* login, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_login(login)
{
}

void RecordQueryFlow::OnQueryButton()
{
    if (LoginButtonSaysLoggedOut(m_context)) {
        m_login->AskForLogin(Box::LogInFirstBang);
        return;
    }
    QueryUi* window = m_context.queryUi;
    CentreOn(m_context.mainWindow, window);
    window->show();
    ClearTree(QueryUi::PackRecords);
    QuerySecretLog(QStringLiteral("0"));
    HidePopups(m_context);
}

void RecordQueryFlow::OnQueryTabChanged(int index)
{
    ClearTree(QueryUi::PackRecords);
    ClearTree(QueryUi::UnpackRecords);
    QuerySecretLog(QString::number(index));
}

void RecordQueryFlow::ClearTree(int key)
{
    m_context.queryUi->getTreeWidget(key)->clear();
    // Forgetting the awaited number makes ShowSecretLogList ignore a reply still on its way, which
    // would otherwise refill the emptied tree.
    m_fillingQuery[key] = 0;
}

void RecordQueryFlow::QuerySecretLog(const QString& type)
{
    // The number is captured by the msg hook, so each reply carries the number of its own query.
    const quint64 query = ++m_lastQuery;
    RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject&) { OnSecretLogListResult(code); };
    hooks.msg = [this, type, query](const QJsonObject& reply) { ShowSecretLogList(type, reply, query); };
    // The pipeline refuses the query when nobody is logged in.
    if (!m_context.pipeline || !m_context.pipeline->SendSecretLogList(SecretLogListBody(type), hooks)) {
        m_login->AskForLogin(Box::LogInFirst);
        return;
    }
    // Recorded only for an accepted query. If queries 3 and 4 go to the same tree, it waits for 4
    // and the reply to 3 is dropped.
    m_fillingQuery[TreeOf(type)] = query;
}

void RecordQueryFlow::OnSecretLogListResult(int code)
{
    if (code == 200) {
        qCDebug(lcAccount) << "得到服务器返回的最新五条信息列表";
    } else if (code == 501) {
        // The expired login is cleared from the store as well as from the running state; codes
        // other than 200 and 501 change nothing here.
        if (m_context.writeConfig)
            m_context.writeConfig(QStringLiteral("Token"), QString());
        SetLoggedIn(m_context, false);
        m_context.queryUi->hide();
    }
}

void RecordQueryFlow::ShowSecretLogList(const QString& type, const QJsonObject& reply, quint64 query)
{
    const int key = TreeOf(type);
    if (m_fillingQuery[key] != query)
        return;
    QList<SecretLogRow> rows;
    if (!SecretLogRows(reply, &rows))
        return;
    QTreeWidget* tree = m_context.queryUi->getTreeWidget(key);
    const QFont font = WindowStyle::Font(12);
    // Rows are appended to what the tree holds, so it has to be emptied before the query, as both
    // callers do. The value order follows the column headers set in QueryUi: name, size, time,
    // user.
    for (const SecretLogRow& row : rows) {
        auto* item = new QTreeWidgetItem(tree, {row.fileName, row.fileSize, row.createTime, row.userName});
        for (int column = 0; column < 4; ++column) {
            item->setTextAlignment(column, Qt::AlignCenter);
            item->setFont(column, font);
        }
    }
}
