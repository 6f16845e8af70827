/*
 * Changes the login state and shows it in the main window's frame, through free functions that
 * read an AccountContext and hold no state of their own. A change goes to the request pipeline
 * first and then to the main window's hook. The menu, user-id and button helpers alter the
 * widgets, while the language hook redoes texts afterwards. Pointers and hooks in the context are
 * tested before use, so a partly filled context works.
 */
#include "AccountContext.h"

#include "QueryUi.h"
#include "core/net/RequestPipeline.h"

#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

QPoint CentredPosition(const QRect& mainGeometry, const QSize& windowSize)
{
    // A window wider than the main window gets a negative offset: main x 100, width 400 and window
    // width 500 give 100 + (-100) / 2 = 50.
    return QPoint(mainGeometry.x() + (mainGeometry.width() - windowSize.width()) / 2,
                  mainGeometry.y() + (mainGeometry.height() - windowSize.height()) / 2);
}

void CentreOn(const QWidget* mainWindow, QWidget* window)
{
    if (!mainWindow || !window)
        return;
    window->move(CentredPosition(mainWindow->geometry(), window->size()));
}

void PostTo(QObject* context, std::function<void()> work)
{
    // Queued even when the caller is already on that thread, so this returns before the work runs;
    // whatever the work captures must still be alive then.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void SetLoggedIn(const AccountContext& context, bool loggedIn)
{
    // The pipeline comes first so that a loginChanged handler asking IsLoggedIn already gets the
    // new value.
    if (context.pipeline)
        context.pipeline->setLoggedIn(loggedIn);
    if (context.loginChanged)
        context.loginChanged(loggedIn);
}

void SetToken(const AccountContext& context, const QString& token)
{
    if (context.pipeline)
        context.pipeline->setToken(token);
    if (context.tokenChanged)
        context.tokenChanged(token);
}

bool IsLoggedIn(const AccountContext& context)
{
    return context.pipeline && context.pipeline->isLoggedIn();
}

void AddAccountMenuItems(const AccountContext& context)
{
    if (context.settingsList) {
        context.settingsList->addItem(QStringLiteral("退出登录"));
        context.settingsList->addItem(QStringLiteral("注销账号"));
    }
    // The rows are added with Chinese texts whatever the language is; this pass over the texts
    // must come after them.
    ApplyLanguage(context);
}

void RemoveAccountMenuItems(const AccountContext& context)
{
    if (!context.settingsList)
        return;
    // Taking row 3 moves row 4 up into its place, so the same index serves twice: rows 0 to 4
    // shrink to 0 to 2. takeItem hands over ownership, hence the delete, and gives null past the
    // end, which delete ignores.
    for (int i = 0; i < 2; ++i)
        delete context.settingsList->takeItem(3);
}

void SetUserIdDisplays(const AccountContext& context, const QString& userId)
{
    if (context.userIdFields) {
        for (QLineEdit* field : context.userIdFields()) {
            if (field)
                field->setText(userId);
        }
    }
    if (context.queryUi) {
        QTreeWidget* devices = context.queryUi->getTreeWidget(QueryUi::DeviceFacts);
        if (devices && devices->topLevelItemCount() > 0)
            devices->topLevelItem(0)->setText(1, userId);
    }
}

void ResetLoginButton(const AccountContext& context, const QString& text)
{
    if (!context.loginButton)
        return;
    context.loginButton->setText(QString());
    context.loginButton->setIcon(QIcon());
    context.loginButton->setText(text);
    context.loginButton->setToolTip(QString());
}

bool LoginButtonSaysLoggedOut(const AccountContext& context)
{
    // Without a button the pipeline's flag decides; with one, only its text counts, so the text
    // given to ResetLoginButton also sets this answer.
    if (!context.loginButton)
        return !IsLoggedIn(context);
    const QString text = context.loginButton->text();
    return text == QStringLiteral("登录") || text == QLatin1String("Login");
}

void ApplyLanguage(const AccountContext& context)
{
    if (context.reapplyLanguage)
        context.reapplyLanguage();
}

bool InterfaceIsChinese(const AccountContext& context)
{
    // A missing hook counts as Chinese.
    return !context.chinese || context.chinese();
}

void HidePopups(const AccountContext& context)
{
    if (context.hidePopups)
        context.hidePopups();
}
