/*
 * Builds the code dialog and drives its send-code cycle. A click on the send-code button opens the
 * puzzle unless a countdown runs; solving it emits startSendVerification and starts the one-second
 * timer, whose ticks relabel the button until zero. The submit button only emits SendVerification,
 * and the typed digits are available through code() and codeComplete(). The active timer is what
 * marks a running countdown, so each path that ends one has to stop it and restore the idle text.
 */
#include "Verification.h"

#include "AccountStyle.h"
#include "Slider.h"
#include "core/platform/Logging.h"
#include "widgets/FramelessMove.h"
#include "widgets/WindowStyle.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Verification::Verification(QWidget* parent)
    : QWidget(parent)
{
    using WindowStyle::scaled;
    const double s = WindowStyle::uiScale();

    // Has no parent, so it is a window of its own and Qt's parent ownership does not free it; the
    // destructor does.
    m_slider = new Slider;
    m_timer = new QTimer(this);

    setWindowFlags(Qt::FramelessWindowHint);
    setFixedSize(scaled(400, s), scaled(280, s));
    WindowStyle::ApplyDialogPalette(this);
    AccountStyle::SetRoundedShape(this, 10);

    auto* title = new QLabel(QStringLiteral("验证码验证"));
    title->setFixedHeight(scaled(50, s));
    title->setStyleSheet(AccountStyle::WhiteTextStyle);
    title->setFont(WindowStyle::Font(18));
    auto* instruction = new QLabel(QStringLiteral("注销账号前请先验证您的身份"));
    instruction->setStyleSheet(AccountStyle::WhiteTextStyle);
    instruction->setFont(WindowStyle::Font(16));
    m_labels.insert(0, title);
    m_labels.insert(1, instruction);

    auto* codeRow = new QWidget;
    auto* codeLayout = new QHBoxLayout(codeRow);
    // One validator serves all four boxes. setValidator takes no ownership, so the dialog is its
    // parent.
    auto* validator = new QIntValidator(0, 9, this);
    for (int key = 0; key < 4; ++key) {
        auto* box = new QLineEdit;
        box->setFixedSize(scaled(40, s), scaled(40, s));
        box->setStyleSheet(QStringLiteral("color:black;text-align:center;"));
        box->setFont(WindowStyle::Font(14));
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(validator);
        codeLayout->addWidget(box);
        m_edits.insert(key, box);
    }
    auto* sendCode = AccountStyle::MakeBarButton(
        QStringLiteral("发送验证码"), 115, 40,
        QStringLiteral("background-color:#424242;color:#CCCCCC;border-radius:10px;text-align: center;"), 14, s);
    codeLayout->addWidget(sendCode);

    auto* panel = new QWidget;
    panel->setFixedHeight(scaled(45, s));
    panel->setStyleSheet(AccountStyle::ButtonPanelStyle);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* submit
        = AccountStyle::MakeBarButton(QStringLiteral("注销账号"), 204, 45, AccountStyle::LeftButtonStyle, 14, s);
    auto* cancel = AccountStyle::MakeBarButton(QStringLiteral("取消"), 204, 45, AccountStyle::RightButtonStyle, 14, s);
    panelLayout->addWidget(submit, 0, Qt::AlignLeft);
    panelLayout->addWidget(cancel, 0, Qt::AlignRight);
    // The keys must match PushButtonKey, since callers fetch the buttons by those values; key 2 is
    // also used below to relabel the send-code button.
    m_buttons.insert(0, submit);
    m_buttons.insert(1, cancel);
    m_buttons.insert(2, sendCode);

    // The labels, the code row and the panel were made without parents; adding them to this layout
    // makes the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, scaled(15, s), 0, 0);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(AccountStyle::MakeSeparator(s), 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(10, s));
    layout->addWidget(instruction, 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(10, s));
    layout->addWidget(codeRow);
    layout->addSpacing(scaled(20, s));
    layout->addWidget(panel);

    // Any change of boxes 0 to 2 (typing, deleting, pasting, emptying) moves the focus on to the next box.
    for (int key = 0; key < 3; ++key) {
        QLineEdit* next = m_edits.get(key + 1);
        connect(m_edits.get(key), &QLineEdit::textChanged, this, [next]() { next->setFocus(Qt::OtherFocusReason); });
    }
    connect(cancel, &QPushButton::clicked, this, &Verification::OnCancel);
    connect(m_timer, &QTimer::timeout, this, &Verification::Tick);
    connect(m_slider, &Slider::pintuSuccess, this, &Verification::OnPuzzleSolved);
    connect(submit, &QPushButton::clicked, this, &Verification::SendVerification);
    connect(sendCode, &QPushButton::clicked, this, &Verification::OnSendCodeClicked);
    // Slots run in the order they were connected, so OnCancel has reset the dialog before this
    // second connection closes it.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

Verification::~Verification()
{
    delete m_slider;
}

void Verification::resetCountdown()
{
    // Leaves the timer stopped; a caller that wants a new countdown starts it afterwards. The code
    // boxes are not touched.
    m_timer->stop();
    m_countdown = CountdownSeconds;
    m_buttons.get(2)->setText(idleText());
}

void Verification::clearCode()
{
    for (int key = 0; key < 4; ++key)
        m_edits.get(key)->clear();
    // Clearing a filled box moves the focus on through textChanged, so the first box can get it
    // only after the loop.
    m_edits.get(0)->setFocus(Qt::OtherFocusReason);
}

QString Verification::code() const
{
    // An empty box adds nothing: 1, empty, 3, 4 gives "134". Only codeComplete() tells that a
    // digit is missing.
    QString joined;
    for (int key = 0; key < 4; ++key)
        joined += m_edits.get(key)->text();
    return joined;
}

bool Verification::codeComplete() const
{
    for (int key = 0; key < 4; ++key) {
        if (m_edits.get(key)->text().isEmpty())
            return false;
    }
    return true;
}

void Verification::setEnglish(bool english)
{
    // Changes only the flag. The button keeps its present text until the next reset, cancel or end
    // of a countdown asks for idleText().
    m_english = english;
}

QString Verification::idleText() const
{
    return m_english ? QStringLiteral("SMS") : QStringLiteral("发送验证码");
}

bool Verification::countdownRunning() const
{
    return m_timer->isActive();
}

void Verification::Tick()
{
    // From 60, the first tick shows "59s". The sixtieth reaches 0, stops the timer and replaces
    // "0s" with the idle text in the same call, so "0s" is not painted.
    --m_countdown;
    qCDebug(lcAccount) << "timeLeft:" << m_countdown;
    m_buttons.get(2)->setText(QString::number(m_countdown) + QLatin1Char('s'));
    if (m_countdown <= 0) {
        m_timer->stop();
        m_buttons.get(2)->setText(idleText());
    }
}

void Verification::OnSendCodeClicked()
{
    // During a countdown the button does nothing (it is never disabled).
    if (!m_timer->isActive())
        m_slider->show();
}

void Verification::OnPuzzleSolved()
{
    emit startSendVerification();
    // Must come before start(), because it stops the timer. The button shows the idle text until
    // the first tick a second later.
    resetCountdown();
    m_edits.get(0)->setFocus(Qt::OtherFocusReason);
    m_timer->start(1000);
}

void Verification::OnCancel()
{
    // The count stays where it stood; the next solved puzzle sets it back to 60.
    m_timer->stop();
    for (int key = 0; key < 4; ++key)
        m_edits.get(key)->clear();
    m_buttons.get(2)->setText(idleText());
}

void Verification::mousePressEvent(QMouseEvent* event)
{
    HandleFramelessPress(this, event);
    QWidget::mousePressEvent(event);
    event->ignore();
}
