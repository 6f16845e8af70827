/*
 * Builds the login panel and guards its login button. The constructor creates the edits, buttons,
 * check boxes and links, files them under integer keys for the getters, and stacks them in rows
 * below the title and the logo. The widgets placed in rows are made without a parent and are
 * adopted through the layouts, so the panel ends up owning them. A click on login goes to
 * OnLoginClicked, which either emits loginsuccess or asks for the agreement. The request itself is
 * LoginFlow's work, which reads the fields through the getters.
 */
#include "LoginBtnAction.h"

#include "SiteLinks.h"
#include "core/platform/MessageCatalogue.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const QString EditStyle = QStringLiteral("border: 1px solid #CCCCCC; border-radius: 10px;color: #CCCCCC;");

QLineEdit* MakeEdit(const QString& icon, int maxLength, double s)
{
    auto* edit = new QLineEdit;
    edit->setFixedSize(WindowStyle::scaled(250, s), WindowStyle::scaled(45, s));
    edit->setFont(WindowStyle::Font(15));
    edit->setStyleSheet(EditStyle);
    edit->addAction(QIcon(icon), QLineEdit::LeadingPosition);
    // QLineEdit cuts longer text to this length, whether typed, pasted or set from code; the user
    // name gets 11 characters and the password 12.
    edit->setMaxLength(maxLength);
    return edit;
}

QLabel* MakeLink(const QUrl& url, const QString& text, int pointSize, int fontPixels)
{
    QString style = QStringLiteral("color:#CCCCCC; text-decoration:none;");
    // A fontPixels of 0 leaves the size to the label font set below, while 12 adds "
    // font-size:12px;" to the link's own style.
    if (fontPixels > 0)
        style += QStringLiteral(" font-size:%1px;").arg(fontPixels);
    auto* label = new QLabel(SiteLinkHtml(url, text, style));
    // At least this wide, wider when the text in either language needs it.
    label->setMinimumWidth(WindowStyle::scaled(68));
    label->setFont(WindowStyle::Font(pointSize));
    RouteLinksToBrowser(label);
    return label;
}

// A row of fixed scaled size, centred in the column.
QWidget* MakeRow(int width, int height, double s)
{
    auto* row = new QWidget;
    row->setFixedSize(WindowStyle::scaled(width, s), WindowStyle::scaled(height, s));
    return row;
}

} // namespace

LoginBtnAction::LoginBtnAction()
    : QWidget(nullptr)
{
    using WindowStyle::scaled;
    const double s = WindowStyle::uiScale();

    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(scaled(420, s), scaled(460, s));
    setWindowTitle(QStringLiteral("Varnix"));
    // The local variable hides the member function of the same name, even in its own initialiser,
    // so this-> is required.
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QColor(QStringLiteral("#646464")));
    setPalette(palette);
    setAutoFillBackground(true);

    m_title = new VersionTitle;
    m_title->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("Varnix"));

    // Label 0 is kept in the map by convention; it is never placed or shown.
    auto* unused = new QLabel(this);
    // No layout adopts this label, so it gets the panel as its parent, which deletes it.
    unused->hide();
    m_labels.insert(0, unused);

    auto* userLabel = new QLabel(QStringLiteral("用户名："));
    auto* passwordLabel = new QLabel(QStringLiteral("密   码："));
    for (QLabel* label : {userLabel, passwordLabel}) {
        label->setFont(WindowStyle::Font(14));
        label->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    }
    m_labels.insert(1, userLabel);
    m_labels.insert(2, passwordLabel);
    m_labels.insert(3,
                    MakeLink(SitePageUrl(QStringLiteral("/"), QStringLiteral("isLoginType=forget&loginOpen=true")),
                             QStringLiteral("忘记密码"), 11, 0));
    m_labels.insert(
        4, MakeLink(SitePageUrl(QStringLiteral("/service")), QStringLiteral("《客户协议》"), 14, scaled(12, s)));
    m_labels.insert(
        5, MakeLink(SitePageUrl(QStringLiteral("/privacy")), QStringLiteral("《法律说明》"), 14, scaled(12, s)));

    QLineEdit* userName = MakeEdit(QStringLiteral(":/Image/user.png"), 11, s);
    QLineEdit* password = MakeEdit(QStringLiteral(":/Image/lock.png"), 12, s);
    password->setEchoMode(QLineEdit::Password);
    // Keeps input methods out of this edit, so keys arrive directly and no composition window
    // shows the password.
    password->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_edits.insert(0, userName);
    m_edits.insert(1, password);

    auto* login = new QPushButton(QStringLiteral("登   录"));
    auto* reg = new QPushButton(QStringLiteral("注   册"));
    login->setStyleSheet(QStringLiteral("color:#CCCCCC ;background-color:#424242; border-radius: 10px;"));
    reg->setStyleSheet(QStringLiteral("color:#CCCCCC ;background-color:#424242; border-radius: 10px;border:none;"));
    for (QPushButton* button : {login, reg}) {
        button->setFixedSize(scaled(200, s), scaled(50, s));
        button->setFont(WindowStyle::Font(13));
    }
    auto* eye = new QPushButton;
    eye->setIcon(QIcon(QStringLiteral(":/NoSee.png")));
    eye->setFixedSize(scaled(30, s), scaled(30, s));
    eye->setStyleSheet(QStringLiteral("border:none;"));
    // The layout sits on the edit itself: its stretch pushes the eye button to the right end,
    // inside the edit's frame.
    auto* eyeLayout = new QHBoxLayout(password);
    eyeLayout->setContentsMargins(0, 0, 0, 0);
    eyeLayout->addStretch();
    eyeLayout->addWidget(eye);
    m_buttons.insert(0, login);
    m_buttons.insert(1, reg);
    m_buttons.insert(2, eye);

    auto* autoLogin = new QCheckBox(QStringLiteral("自动登录"));
    autoLogin->setFont(WindowStyle::Font(11));
    autoLogin->setStyleSheet(WindowStyle::CheckBoxStyle(QStringLiteral("color:#CCCCCC;border:none;"), s));
    auto* agreement = new QCheckBox(QStringLiteral("我已阅读并同意"));
    agreement->setMinimumWidth(scaled(110, s));
    agreement->setStyleSheet(WindowStyle::CheckBoxStyle(QStringLiteral("font-size:%1px;").arg(scaled(12, s)), s));
    m_checks.insert(0, autoLogin);
    m_checks.insert(1, agreement);

    // The logo and the product title side by side, centred in a transparent strip.
    auto* logo = new QLabel;
    logo->setFixedSize(scaled(70, s), scaled(70, s));
    const QPixmap logoPicture(QStringLiteral(":/Logo.ico"));
    // The logo is drawn at a quarter of its pixel size, whatever the UI scale. Dividing by 4.0
    // keeps the fraction for qRound: a side of 50 gives 12.5 and so 13, where integer division
    // would give 12.
    logo->setPixmap(logoPicture.scaled(qRound(logoPicture.width() / 4.0), qRound(logoPicture.height() / 4.0),
                                       Qt::KeepAspectRatio, Qt::FastTransformation));
    logo->setAlignment(Qt::AlignCenter);
    auto* product = new QLabel(QStringLiteral("Varnix"));
    product->setFont(WindowStyle::Font(25));
    product->setStyleSheet(QStringLiteral("color: #CCCCCC;"));
    auto* brand = new QWidget;
    brand->setFixedWidth(scaled(230, s));
    auto* brandLayout = new QHBoxLayout(brand);
    brandLayout->addWidget(logo);
    brandLayout->addWidget(product);
    auto* strip = new QWidget;
    strip->setStyleSheet(QStringLiteral("background: transparent;border:none;"));
    // width() is already final, because setFixedSize at the top of the constructor resizes the
    // panel at once.
    strip->setFixedSize(width(), scaled(100, s));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->addWidget(brand, 0, Qt::AlignCenter);

    QWidget* userRow = MakeRow(350, 60, s);
    auto* userLayout = new QHBoxLayout(userRow);
    userLayout->addWidget(userLabel);
    userLayout->addWidget(userName, 0, Qt::AlignVCenter);
    QWidget* passwordRow = MakeRow(350, 60, s);
    auto* passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->addWidget(passwordLabel);
    passwordLayout->addWidget(password, 0, Qt::AlignVCenter);
    QWidget* optionsRow = MakeRow(350, 40, s);
    auto* optionsLayout = new QHBoxLayout(optionsRow);
    // The margin leaves 190 of the row's 350 units for the box and the link, which sets them to
    // the right, clear of the captions above.
    optionsLayout->setContentsMargins(scaled(160, s), 0, 0, 0);
    optionsLayout->addWidget(autoLogin, 0, Qt::AlignLeft);
    optionsLayout->addWidget(m_labels.get(3), 0, Qt::AlignRight);
    // As wide as the box and the two links need in the language shown, centred.
    auto* agreementRow = new QWidget;
    agreementRow->setFixedHeight(scaled(20, s));
    // Set on the row, so the box and the links inherit it where their own styles say nothing.
    agreementRow->setStyleSheet(QStringLiteral("font-size:12px;font-family:微软雅黑;color:#CCCCCC;border:none;"));
    auto* agreementLayout = new QHBoxLayout(agreementRow);
    agreementLayout->setContentsMargins(0, 0, 0, 0);
    agreementLayout->setSpacing(0);
    agreementLayout->addWidget(agreement);
    agreementLayout->addWidget(m_labels.get(4));
    agreementLayout->addWidget(m_labels.get(5));

    auto* area = new QWidget;
    area->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* column = new QVBoxLayout(area);
    // A braced list needs one element type, hence the casts of the two buttons. The order of the
    // list is the order on screen, from top to bottom.
    for (QWidget* row :
         {userRow, passwordRow, optionsRow, agreementRow, static_cast<QWidget*>(login), static_cast<QWidget*>(reg)})
        column->addWidget(row, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addWidget(strip);
    layout->addWidget(area);

    // Only the login button is connected here; the register and eye buttons are left to whoever
    // fetches them with getPushButton.
    connect(login, &QPushButton::clicked, this, &LoginBtnAction::OnLoginClicked);
}

void LoginBtnAction::OnLoginClicked()
{
    // loginsuccess means that the user may try to log in, not that a login has succeeded: nothing
    // has been sent for this click yet. Without the tick no signal goes out, and the panel stays
    // open with its texts.
    if (m_checks.get(1)->isChecked()) {
        emit loginsuccess();
        return;
    }
    varnix::ShowBox(varnix::Box::TickAgreement);
}
