/*
 * Builds the window for picking users: a title bar, a search edit with a hint and a button laid
 * inside it, and a tree with three columns. The constructor creates the widgets, registers them in
 * maps under key 0 and sizes them by the screen scale. Towards the outside the window only emits
 * signals, one for closing and one for a mouse press. UserTreeStyle is a free function that yields
 * the tree's style sheet for given sizes.
 */
#include "SelectUsers.h"

#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using WindowStyle::Font;
using WindowStyle::scaled;

QString UserTreeStyle(int itemPixels, int headerPixels, int headerHeight)
{
    // "%1" occurs twice and one arg call fills both, so plain and selected items keep the same
    // text size. The calls must stay in this order, as each fills the lowest number still open.
    return QStringLiteral("QTreeWidget { /*background-color: #535353;*/ border: 2px solid #646464;color:white; "
                          "background: transparent;}QTreeWidget::item { /*background-color: #535353;*/font-size:%1px; "
                          "}QTreeWidget::item:selected {/* background-color: #424242;*/font-size:%1px; }QHeaderView { "
                          "background: transparent; border: none; }QHeaderView::section {/* background-color: "
                          "#535353;*/ color: white;font-size:%2px;height:%3px;background: transparent; }")
        .arg(itemPixels)
        .arg(headerPixels)
        .arg(headerHeight);
}

SelectUsers::SelectUsers(QWidget* parent)
    : QWidget(parent)
{
    auto* search = new QLineEdit;
    auto* tree = new QTreeWidget;
    auto* hint = new QLabel;
    auto* searchButton = new QPushButton;
    // Each map holds one kind of widget, which is why key 0 can be used four times.
    m_lineEditMap.insert(0, search);
    m_treeWidgetMap.insert(0, tree);
    m_labelMap.insert(0, hint);
    m_pushButtonMap.insert(0, searchButton);

    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(400, scale), scaled(300, scale));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);

    auto* layout = new QVBoxLayout(this);
    // No margin at the top and sides lets the title bar reach the window's edges; the rows below
    // are centred by their own alignment.
    layout->setContentsMargins(0, 0, 0, scaled(25, scale));

    m_titleBar = new VersionTitle;
    m_titleBar->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("添加用户"));
    layout->addWidget(m_titleBar);

    search->setFixedSize(scaled(350, scale), scaled(30, scale));
    search->setStyleSheet(QStringLiteral("border:2px solid #646464;background-color:#535353;color:#CCCCCC;"));
    search->setFont(Font(14));

    const int buttonSide = scaled(30, scale);
    searchButton->setFlat(true);
    searchButton->setFixedSize(buttonSide, buttonSide);
    searchButton->setIcon(QIcon(QStringLiteral(":/Image/selectuser.png")));
    searchButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #535353; }QPushButton:pressed { background-color: #CCCCCC; }"));

    hint->setText(QStringLiteral("用户名/ID"));
    hint->setFixedSize(scaled(100, scale), scaled(25, scale));
    hint->setStyleSheet(QStringLiteral("background-color:#535353;color:#CCCCCC;border:none;"));
    hint->setFont(Font(12));

    // The hint sits in the edit like a placeholder, the search button at its right end.
    auto* searchLayout = new QHBoxLayout(search);
    // A layout set on the edit makes it the parent of the hint and the button, so both move and
    // hide with it. The left margin indents the hint.
    searchLayout->setContentsMargins(scaled(20, scale), 0, 0, 0);
    searchLayout->addWidget(hint, 0, Qt::AlignLeft);
    searchLayout->addWidget(searchButton, 0, Qt::AlignRight);

    tree->setFixedSize(scaled(350, scale), scaled(200, scale));
    tree->setFont(Font(14));
    tree->setHeaderLabels({QStringLiteral("用户名"), QStringLiteral("ID"), QStringLiteral("备注")});
    tree->setStyleSheet(UserTreeStyle(scaled(15, scale), scaled(15, scale), scaled(30, scale)));
    // Must follow setFixedSize, which gives the tree its width at once. At scale 1 each column
    // gets 105 of 350 pixels, 315 together, which leaves 35 for the border and a scroll bar.
    for (int column = 0; column < 3; ++column)
        tree->setColumnWidth(column, static_cast<int>(tree->width() * 0.3));

    layout->addWidget(search, 0, Qt::AlignCenter);
    layout->addWidget(tree, 0, Qt::AlignCenter);

    // Signal to signal: the title bar's close request is passed on, and this connection does not
    // hide the window itself.
    connect(m_titleBar, &VersionTitle::sendclosewindow, this, &SelectUsers::sendcloseuserselect);
}

void SelectUsers::mousePressEvent(QMouseEvent*)
{
    // Sent for any mouse button, but only for presses that reach the window; one that a child
    // widget accepts does not arrive here.
    emit ClickedTheUi();
}
