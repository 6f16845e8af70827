/*
 * Builds a compact title bar from a Look and handles its icon, press and button events. The
 * constructor files the labels and buttons under the keys that the getters and handlers use later.
 * The event filter redraws the icon, and both buttons share OnButtonClicked, which tells them
 * apart by comparing the sender with the map.
 */
#include "SmallTitleBar.h"

#include "widgets/FramelessMove.h"
#include "widgets/WindowStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

using WindowStyle::scaled;

void ShowWindowIcon(QLabel* label, const QIcon& icon)
{
    label->setPixmap(icon.pixmap(label->size(), QIcon::Normal, QIcon::Off));
}

SmallTitleBar::SmallTitleBar(const Look& look, QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();

    auto* icon = new QLabel;
    auto* title = new QLabel;
    auto* minimize = new QPushButton;
    auto* close = new QPushButton;
    m_labelMap.insert(0, icon);
    m_labelMap.insert(1, title);
    m_pushButtonMap.insert(0, minimize);
    m_pushButtonMap.insert(1, close);

    setFixedHeight(scaled(look.height, scale));
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QColor(look.background));
    setPalette(palette);
    // A child widget fills itself with its Window brush only when this is on.
    setAutoFillBackground(true);
    setAttribute(Qt::WA_MouseTracking);
    // The bar filters its own events too: Qt passes a window's icon change on to its direct
    // children, and windowIcon() of a child without an icon goes up to its window's.
    installEventFilter(this);

    // The size must be fixed before an icon arrives, because ShowWindowIcon asks for a picture of
    // the label's current size.
    icon->setFixedSize(scaled(look.iconSide, scale), scaled(look.iconSide, scale));
    icon->setScaledContents(true);
    if (!look.iconPicture.isEmpty())
        icon->setPixmap(QPixmap(look.iconPicture));

    title->setText(look.title);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setObjectName(WindowStyle::TitleLabelName);
    title->setStyleSheet(QStringLiteral("color:white;"));
    title->setFont(WindowStyle::Font(look.titlePointSize));

    minimize->setIcon(QIcon(QStringLiteral(":/Small.png")));
    minimize->setIconSize(QSize(scaled(15, scale), scaled(14, scale)));
    minimize->setFlat(true);
    minimize->setObjectName(WindowStyle::MinimizeButtonName);
    minimize->setToolTip(QStringLiteral("最小化"));

    close->setIcon(QIcon(QStringLiteral(":/Close.png")));
    close->setIconSize(QSize(scaled(13, scale), scaled(13, scale)));
    close->setFlat(true);
    close->setObjectName(WindowStyle::CloseButtonName);
    close->setToolTip(QStringLiteral("关闭"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(icon);
    layout->addSpacing(scaled(5, scale));
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addSpacing(scaled(5, scale));
    layout->addWidget(minimize);
    layout->addWidget(close);
    layout->setSpacing(0);
    // At scale 1.5 a scaled margin is 15 px and an unscaled one stays at 10.
    layout->setContentsMargins(look.scaleLeftMargin ? scaled(10, scale) : 10, 0,
                               look.scaleRightMargin ? scaled(10, scale) : 10, 0);

    connect(minimize, &QPushButton::clicked, this, &SmallTitleBar::OnButtonClicked);
    connect(close, &QPushButton::clicked, this, &SmallTitleBar::OnButtonClicked);
}

bool SmallTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    // A filter can be installed on any QObject, so the type check has to come before the cast.
    if (event->type() == QEvent::WindowIconChange && watched->isWidgetType()) {
        ShowWindowIcon(m_labelMap.get(0), static_cast<QWidget*>(watched)->windowIcon());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SmallTitleBar::mousePressEvent(QMouseEvent* event)
{
    HandleFramelessPress(this, event);
}

void SmallTitleBar::OnButtonClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    QWidget* top = window();
    if (!top->isWindow())
        return;
    if (button == m_pushButtonMap.get(0)) {
        top->showMinimized();
    } else if (button == m_pushButtonMap.get(1)) {
        top->close();
        // Comes after close(), so a subclass reacts once the window has handled its close event.
        // Qt defers a delete-on-close, so the bar still exists here.
        afterClose();
    }
}
