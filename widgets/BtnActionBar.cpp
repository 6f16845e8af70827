/*
 * Lays out a row of large icon-over-text buttons from one table of key, text and picture. The
 * constructor goes through that table twice, first to create and register the buttons, then to
 * style and place them. Left presses that reach the bar itself are emitted as clicked(), apart
 * from the buttons' own signals.
 */
#include "BtnActionBar.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

using WindowStyle::scaled;

BtnActionBar::BtnActionBar(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();

    struct Action
    {
        int key;
        QString text;
        const char* picture;
    };
    // Table order is the order on screen; the keys are what getToolButton() looks up, so they need
    // not be consecutive.
    const Action actions[] = {
        {0, QStringLiteral("压缩/加密"), ":/Image/newjiami.png"},
        {1, QStringLiteral("解压/解密"), ":/Image/DecodeFile.png"},
        {2, QStringLiteral("删除"), ":/Image/DeleteFile.png"},
        {3, QStringLiteral("查询"), ":/Image/selectfile.png"},
        {5, QStringLiteral("帮助"), ":/Image/helpBtn.png"},
    };
    for (const Action& action : actions)
        m_toolButtonMap.insert(action.key, new QToolButton);
    // Kept for the getter; it has no role in the window.
    auto* unused = new QLabel(this);
    // A child outside the layout would otherwise appear at the bar's top left corner together with
    // the bar.
    unused->hide();
    m_labelMap.insert(0, unused);

    setFixedHeight(scaled(90, scale));

    auto* panel = new QWidget;
    panel->setFixedSize(scaled(600, scale), scaled(90, scale));
    auto* panelLayout = new QHBoxLayout(panel);
    const int side = scaled(90, scale);
    for (const Action& action : actions) {
        QToolButton* button = m_toolButtonMap.get(action.key);
        button->setText(action.text);
        button->setIcon(QIcon(QString::fromLatin1(action.picture)));
        button->setFixedSize(side, side);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setStyleSheet(QStringLiteral("color: white;"));
        button->setFont(WindowStyle::Font(11));
        // Reads the size fixed above, so it must come after setFixedSize: a side of 90 gives a 90
        // x 45 icon area, leaving the lower half for the text.
        button->setIconSize(QSize(button->width(), button->height() / 2));
        button->setAutoRaise(true);
        // Equal stretches after every button share the panel's free width.
        panelLayout->addWidget(button, 0, Qt::AlignLeft);
        panelLayout->addStretch(scaled(40, scale));
    }
    // At scale 1 the margins (65) and five buttons (450) take 515 of the panel's 600 px; a sixth
    // button would not fit.
    panelLayout->setContentsMargins(scaled(15, scale), 0, scaled(50, scale), 0);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 0, Qt::AlignLeft);
    layout->setContentsMargins(0, 0, scaled(50, scale), 0);
}

void BtnActionBar::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, which ignores the press so the parent can receive it.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    else
        QWidget::mousePressEvent(event);
}
