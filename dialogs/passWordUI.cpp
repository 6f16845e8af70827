#include "passWordUI.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

passWordUI::passWordUI(QWidget* parent)
    : QWidget(parent)
{
    auto* caption = new QLabel;
    auto* password = new QLineEdit;
    auto* ok = new QPushButton;
    auto* cancel = new QPushButton;
    m_labelMap.insert(0, caption);
    m_lineEditMap.insert(0, password);
    m_pushButtonMap.insert(0, ok);
    m_pushButtonMap.insert(1, cancel);

    // A framed window that keeps the rest of the program from input while it is shown.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("确认密码"));
    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(300, scale), scaled(120, scale));
    auto* layout = new QVBoxLayout(this);

    auto* passwordRow = new QWidget;
    passwordRow->setFixedSize(scaled(240, scale), scaled(40, scale));
    auto* passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    caption->setText(QStringLiteral("密码:"));
    caption->setFont(WindowStyle::Font(11));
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

    passwordLayout->addWidget(caption);
    passwordLayout->addWidget(password);

    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    ok->setText(QStringLiteral("确认"));
    ok->setFont(WindowStyle::Font(11));
    cancel->setText(QStringLiteral("取消"));
    cancel->setFont(WindowStyle::Font(11));
    buttonLayout->addWidget(ok);
    buttonLayout->addWidget(cancel);

    layout->addWidget(passwordRow, 0, Qt::AlignHCenter);
    layout->addWidget(buttonRow, 0, Qt::AlignHCenter);

    connect(
        password, &QLineEdit::textChanged, password, [this]() { OnPasswordChanged(); }, Qt::DirectConnection);
}

void passWordUI::OnPasswordChanged()
{
    m_hint->setVisible(m_lineEditMap.get(0)->text() == QString());
}
