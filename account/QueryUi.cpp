/*
 * Builds the query window in its constructor and later fills its device tab and serves the two
 * copy buttons. Widgets are registered in maps under fixed numbers, and other code reaches them
 * through the getters with the same numbers. The record trees are created empty here and filled
 * from outside, while FillDeviceRows writes the device tree. The copy slots read their text back
 * from that tree by row position, so the row order there is part of the contract.
 */
#include "QueryUi.h"

#include "SiteLinks.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The first argument replaces both %1 markers, the item font size in normal and selected state; %2
// and %3 are the header's font size and height. Base sizes are 15, 15 and 30 before scaling.
QString TreeStyle(double s)
{
    return QStringLiteral(
               "QTreeWidget { /*background-color: #535353;*/ border: none;color:white; background: transparent;}"
               "QTreeWidget::item { /*background-color: #535353;*/font-size:%1px; margin: 5px 0px;text-align: center;}"
               "QTreeWidget::item:selected {/* background-color: #424242;*/font-size:%1px; }"
               "QHeaderView { background: transparent; border: none; }"
               "QHeaderView::section {/* background-color: #535353;*/ color: white;font-size:%2px;height:%3px;"
               "background: transparent; }")
        .arg(WindowStyle::scaled(15, s))
        .arg(WindowStyle::scaled(15, s))
        .arg(WindowStyle::scaled(30, s));
}

// Takes width and height unscaled and scales them itself, so callers must not scale them first.
// The number of headers sets the number of columns.
QTreeWidget* MakeTree(const QStringList& headers, int width, int height, double s)
{
    auto* tree = new QTreeWidget;
    tree->setFixedSize(WindowStyle::scaled(width, s), WindowStyle::scaled(height, s));
    tree->setStyleSheet(TreeStyle(s));
    tree->setColumnCount(headers.size());
    tree->setHeaderLabels(headers);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    return tree;
}

// The page always gets a QVBoxLayout; the constructor's cast for the device page depends on that.
QWidget* MakePage(double s)
{
    auto* page = new QWidget;
    page->setFixedSize(WindowStyle::scaled(650, s), WindowStyle::scaled(260, s));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

} // namespace

QueryUi::QueryUi(QWidget* parent)
    : QWidget(parent)
{
    using WindowStyle::scaled;
    // Read once: every fixed size below is computed from this value and does not follow a later
    // change of scale.
    const double s = WindowStyle::uiScale();

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    setFixedSize(scaled(700, s), scaled(390, s));
    WindowStyle::ApplyDialogPalette(this);

    m_title = new VersionTitle;
    m_title->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("查询信息-Varnix"));

    auto* tabs = new QTabWidget;
    tabs->setFixedSize(scaled(660, s), scaled(310, s));
    tabs->setStyleSheet(QStringLiteral(
        "QTabWidget {    background-color: blue;} QTabWidget::pane {    border: 1px solid gray;    background-color: "
        "#424242;} QTabBar::tab {    background-color: #424242;    color: white;} QTabBar::tab:selected {    "
        "background-color: #747474;    color: #CCCCCC;} QTabBar::tab:hover {    background-color: #646464;}"));
    tabs->setFont(WindowStyle::Font(12));
    // The map keys here and below must match the enums in the header, since the getters look
    // widgets up by them.
    m_tabs.insert(0, tabs);

    const QString name = QStringLiteral("文件名");
    const QString size = QStringLiteral("大小");
    const QString time = QStringLiteral("时间");
    QTreeWidget* packs = MakeTree({name, size, time, QStringLiteral("解密用户")}, 600, 200, s);
    packs->setFont(WindowStyle::Font(14));
    QTreeWidget* unpacks = MakeTree({name, size, time, QStringLiteral("加密用户")}, 600, 200, s);
    // The two empty captions are there to give the tree its two columns.
    QTreeWidget* devices = MakeTree({QString(), QString()}, 500, 300, s);
    const int windowWidth = scaled(700, s);
    // Shares of the window width, not of the tree width. At a window width of 700 the columns are
    // 105, 140, 175 and 140 wide, together 560, which fits a tree 600 wide.
    const double fractions[] = {0.15, 0.2, 0.25, 0.2};
    for (QTreeWidget* tree : {packs, unpacks}) {
        tree->header()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        for (int column = 0; column < 4; ++column)
            tree->setColumnWidth(column, static_cast<int>(windowWidth * fractions[column]));
    }
    // width() is already valid before the window is shown, because MakeTree fixed the size. A
    // width of 500 gives columns of 150 and 225.
    devices->setColumnWidth(0, static_cast<int>(devices->width() * 0.3));
    devices->setColumnWidth(1, static_cast<int>(devices->width() * 0.45));
    m_trees.insert(0, packs);
    m_trees.insert(1, unpacks);
    m_trees.insert(2, devices);

    auto* copyMac = new QPushButton(QStringLiteral("复制MAC地址"));
    auto* copyId = new QPushButton(QStringLiteral("复制设备标识"));
    for (QPushButton* button : {copyMac, copyId}) {
        button->setFixedSize(scaled(135, s), scaled(30, s));
        button->setStyleSheet(QStringLiteral(
            "QPushButton {    color: #CCCCCC;    background-color: #424242;    border-radius: 5px;    border: 1px "
            "solid "
            "#CCCCCC;}QPushButton:hover {    background-color: #666666;}QPushButton:pressed {    background-color: "
            "#999999;}"));
        button->setFont(WindowStyle::Font(11));
    }
    m_buttons.insert(0, copyMac);
    m_buttons.insert(1, copyId);
    auto* buttonRow = new QWidget;
    buttonRow->setFixedSize(scaled(340, s), scaled(35, s));
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(copyMac, 0, Qt::AlignBottom);
    buttonLayout->addWidget(copyId, 0, Qt::AlignBottom);

    const QStringList tabNames = {QStringLiteral("加密查询"), QStringLiteral("解密查询"), QStringLiteral("设备查询")};
    // One number serves as tab index, tree key, page key and position in tabNames. RecordQueryFlow
    // also turns the tab index into the record type it asks for, so moving a tab means changing
    // all of these together.
    for (int key = 0; key < 3; ++key) {
        QWidget* page = MakePage(s);
        page->layout()->addWidget(m_trees.get(key));
        page->layout()->setAlignment(m_trees.get(key), Qt::AlignCenter);
        // Adding a widget with a stretch and an alignment is a box layout call that QLayout lacks,
        // hence the cast. The button row goes in after the tree and so lies below it.
        if (key == 2)
            static_cast<QVBoxLayout*>(page->layout())->addWidget(buttonRow, 0, Qt::AlignRight);
        tabs->addTab(page, tabNames.at(key));
        m_pages.insert(key, page);
    }

    // The no-break spaces between the characters widen the text without letting the link wrap.
    auto* link = new QLabel(
        SiteLinkHtml(SitePageUrl(QStringLiteral("/")), QStringLiteral("查\u00A0询\u00A0更\u00A0多\u00A0信\u00A0息"),
                     QStringLiteral("color: #DDDDDD; margin-right: 10px;text-decoration: underline")));
    link->setFont(WindowStyle::Font(16));
    RouteLinksToBrowser(link);
    m_labels.insert(0, link);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, scaled(20, s), 0);
    bottomLayout->addWidget(link, 0, Qt::AlignLeft);

    // Adding the widgets to this layout makes the window their parent, so they are deleted with
    // it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    layout->addWidget(tabs, 0, Qt::AlignHCenter);
    layout->addWidget(bottom, 0, Qt::AlignRight);

    connect(copyMac, &QPushButton::clicked, this, &QueryUi::OnCopyMac);
    connect(copyId, &QPushButton::clicked, this, &QueryUi::OnCopyDeviceId);
}

// Labels and values are paired by index, so both lists need the same length and order. OnCopyMac
// relies on the MAC address being row 2 and OnCopyDeviceId on the identifier being row 4; a row
// inserted above them shifts what the buttons copy.
void QueryUi::FillDeviceRows(const DeviceRows& rows)
{
    QTreeWidget* devices = m_trees.get(2);
    devices->clear();
    const QStringList labels
        = {QStringLiteral("当前用户ID:"),   QStringLiteral("操作系统类型:"), QStringLiteral("当前MAC地址:"),
           QStringLiteral("软件启动时间:"), QStringLiteral("本机设备标识:"), QStringLiteral("本机CPU编号:")};
    const QStringList values
        = {rows.userId, rows.osType, rows.macDashForm, rows.startTime, rows.deviceId, rows.processorId};
    const QFont font = WindowStyle::Font(12);
    for (int row = 0; row < labels.size(); ++row) {
        // Constructing the item with the tree as parent already appends it as a top-level row.
        auto* item = new QTreeWidgetItem(devices, {labels.at(row), values.at(row)});
        item->setFont(0, font);
        item->setFont(1, font);
        item->setTextAlignment(0, Qt::AlignCenter);
    }
}

void QueryUi::OnCopyMac()
{
    // Before the first FillDeviceRows there is no such row, and the clipboard keeps its content.
    // Column 1 holds the value, column 0 the label.
    if (QTreeWidgetItem* row = m_trees.get(2)->topLevelItem(2))
        QApplication::clipboard()->setText(row->text(1));
}

void QueryUi::OnCopyDeviceId()
{
    if (QTreeWidgetItem* row = m_trees.get(2)->topLevelItem(4))
        QApplication::clipboard()->setText(row->text(1));
}
