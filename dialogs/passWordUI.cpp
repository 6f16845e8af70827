#include "passWordUI.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using WindowStyle::scaled;

passWordUI::passWordUI(QWidget* parent)
    : OneFieldWindow(QStringLiteral("确认密码"), parent)
{
    // A framed window that keeps the rest of the program from input while it is shown.
    setWindowModality(Qt::ApplicationModal);
    const double scale = WindowStyle::uiScale();

    auto* passwordRow = new QWidget;
    passwordRow->setFixedSize(scaled(240, scale), scaled(40, scale));
    auto* passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* password = field();
    caption()->setText(QStringLiteral("密码:"));
    caption()->setFont(WindowStyle::Font(11));
    password->setFixedSize(scaled(200, scale), scaled(30, scale));
    password->setEchoMode(QLineEdit::Password);

    // The hint sits in the middle of the empty field, like a placeholder that code can show again.
    auto* hintLayout = new QHBoxLayout(password);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    m_hint = new QLabel;
    m_hint->setFixedSize(scaled(120, scale), scaled(25, scale));
    m_hint->setText(QStringLiteral("无密码点击确定即可"));
    m_hint->setContentsMargins(0, 0, 0, 0);
    m_hint->setStyleSheet(QStringLiteral("color:#CCCCCC;"));
    m_hint->setFont(WindowStyle::Font(10));
    // Clicks go through to the field beneath.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hintLayout->addWidget(m_hint, 0, Qt::AlignCenter);

    passwordLayout->addWidget(caption());
    passwordLayout->addWidget(password);
    PlaceRows(passwordRow, Qt::AlignHCenter);

    connect(
        password, &QLineEdit::textChanged, password, [this]() { OnPasswordChanged(); }, Qt::DirectConnection);
}

void passWordUI::OnPasswordChanged()
{
    m_hint->setVisible(field()->text() == QString());
}
