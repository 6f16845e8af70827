#include "flows/UnpackRequest.h"

#include <QJsonValue>

RuleStep DecideAfterRule(int rule, bool online)
{
    if (rule == 0)
        return RuleStep::Unpack;
    return online ? RuleStep::AskService : RuleStep::NeedsService;
}

QString OfflineRuleText()
{
    return QStringLiteral("当前文件解压需要登录账号经服务器验证！");
}

PermissionDecision DecidePermission(int code, const QJsonObject& reply)
{
    PermissionDecision decision;
    if (code == 200) {
        const QJsonValue data = reply.value(QStringLiteral("data"));
        const QString permission = data.isString() ? data.toString() : QString();
        if (permission == QLatin1String("1002")) {
            decision.answer = PermissionAnswer::ViewOnly;
            decision.boxText = QStringLiteral("您只有查看目录的权限!");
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
    decision.boxText = QStringLiteral("您暂时没有此文件的解压权限！");
    return decision;
}
