/*
 * Lays out a fixed-size confirmation window from the title, question, button size and flags its
 * subclass passes in. Labels and buttons are filed under the keys of the header's enums, through
 * which subclasses and flows reach them to connect their handlers. The base connects no button
 * itself, so closing the window is the subclass's task.
 */
#include "ConfirmWindow.h"

#include "AccountStyle.h"
#include "widgets/FramelessMove.h"
#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmWindow::ConfirmWindow(const QString& title, const QString& question, int buttonPointSize, Qt::WindowFlags flags,
                             QWidget* parent)
    : QWidget(parent)
{
    using WindowStyle::scaled;
    const double s = WindowStyle::uiScale();
    setWindowFlags(flags);
    // The size must be fixed before the rounded shape is applied, because the mask is drawn over
    // the current size.
    setFixedSize(scaled(400, s), scaled(240, s));
    WindowStyle::ApplyDialogPalette(this);
    AccountStyle::SetRoundedShape(this, 10);

    auto* titleLabel = new QLabel(title);
    titleLabel->setFixedHeight(scaled(50, s));
    titleLabel->setStyleSheet(AccountStyle::WhiteTextStyle);
    titleLabel->setFont(WindowStyle::Font(16));
    auto* questionLabel = new QLabel(question);
    questionLabel->setStyleSheet(AccountStyle::WhiteTextStyle);
    questionLabel->setFont(WindowStyle::Font(16));
    // The numbers here must match LabelKey, and those of the buttons below PushButtonKey; callers
    // look the widgets up by these values.
    m_labels.insert(0, titleLabel);
    m_labels.insert(1, questionLabel);

    auto* panel = new QWidget;
    panel->setFixedHeight(scaled(45, s));
    panel->setStyleSheet(AccountStyle::ButtonPanelStyle);
    auto* row = new QHBoxLayout(panel);
    // Without margins the buttons reach the panel's edges, which their missing outer borders count
    // on.
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* ok = AccountStyle::MakeBarButton(QStringLiteral("确定"), 203, 45, AccountStyle::LeftButtonStyle,
                                                  buttonPointSize, s);
    QPushButton* cancel = AccountStyle::MakeBarButton(QStringLiteral("取消"), 203, 45, AccountStyle::RightButtonStyle,
                                                      buttonPointSize, s);
    row->addWidget(ok, 0, Qt::AlignLeft);
    row->addWidget(cancel, 0, Qt::AlignRight);
    m_buttons.insert(0, ok);
    m_buttons.insert(1, cancel);

    auto* layout = new QVBoxLayout(this);
    // Only the top has a margin, so the button panel touches the other three edges. Before
    // scaling, 15 + 50 + 2 + 30 + 30 + 45 = 172 of the 240 height is taken, leaving 68 for the
    // question and the layout's own spacing.
    layout->setContentsMargins(0, scaled(15, s), 0, 0);
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    layout->addWidget(AccountStyle::MakeSeparator(s), 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(30, s));
    layout->addWidget(questionLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(30, s));
    layout->addWidget(panel);
}

void ConfirmWindow::mousePressEvent(QMouseEvent* event)
{
    HandleFramelessPress(this, event);
    QWidget::mousePressEvent(event);
    // Marks the press as not consumed, so Qt may pass it on to a parent widget if there is one.
    event->ignore();
}
