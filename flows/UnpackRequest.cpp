/*
 * Turns selected tree rows into entry ids and decides, first from the rule and then from the
 * service's reply, whether an unpack may go ahead; it keeps no state and leaves showing the box to
 * the caller.
 */
#include "flows/UnpackRequest.h"

#include "core/platform/MessageCatalogue.h"

#include <QJsonValue>
#include <QTreeWidgetItem>

QVector<int> EntryIdsOf(const QList<QTreeWidgetItem*>& rows)
{
    QVector<int> ids;
    for (const QTreeWidgetItem* row : rows) {
        const QVariant id = row->data(0, Qt::UserRole);
        // Without this check toInt() would turn a missing id into 0, which stands for the whole
        // archive.
        if (id.isValid() && !id.toString().isEmpty())
            ids.append(id.toInt());
    }
    return ids;
}

RuleStep DecideAfterRule(int rule, bool online)
{
    if (rule == 0)
        return RuleStep::Unpack;
    // Negative rules land here too, so a request's initial -1 would not unpack unasked.
    return online ? RuleStep::AskService : RuleStep::NeedsService;
}

PermissionDecision DecidePermission(int code, const QJsonObject& reply)
{
    PermissionDecision decision;
    if (code == 200) {
        const QJsonValue data = reply.value(QStringLiteral("data"));
        // A JSON number 1002 yields empty text here, hence Allowed.
        const QString permission = data.isString() ? data.toString() : QString();
        if (permission == QLatin1String("1002")) {
            decision.answer = PermissionAnswer::ViewOnly;
            decision.box = varnix::Box::ViewOnly;
            decision.boxText = varnix::BoxText(*decision.box);
        } else {
            decision.answer = PermissionAnswer::Allowed;
        }
        return decision;
    }
    if (code == 501) {
        decision.answer = PermissionAnswer::LoginExpired;
        return decision;
    }
    decision.answer = PermissionAnswer::Refused;
    decision.box = varnix::Box::UnpackRefused;
    decision.boxText = varnix::BoxText(*decision.box);
    return decision;
}
