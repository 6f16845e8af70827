/*
 * Builds the file chooser window and answers its controls. The place buttons, the up button, the
 * drives list and a double-click on a folder row lead to ShowDirectory(), which asks the tree's
 * FolderListing for new rows; the handlers write the path edit themselves. That text is shared
 * state: goUp() and openRow() derive the next path from it, so a handler that changes the folder
 * must set it too. OK collects the Qt::UserRole paths of the selected rows and emits one signal
 * chosen by m_index. OK and Cancel then hide the window and put it back on the desktop folder.
 */
#include "SelectDialog.h"

#include "DropDownList.h"
#include "FileIcons.h"
#include "FolderListing.h"
#include "QuickLocations.h"
#include "TreeWidgetUI.h"
#include "core/platform/DesktopOpener.h"
#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QDebug>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

// Asks for the desktop listing at once, while the tree still has no parent and no final size. The
// column widths follow later, from resizeEvent().
DialogtoTreewidget::DialogtoTreewidget()
    : QTreeWidget(nullptr)
    , m_listing(new FolderListing(this, this))
{
    // Each arg() call fills the lowest marker left, wherever it occurs, so the calls must keep the
    // order %1 to %4. SelectedRowsStyle() is added after them: no arg() touches its text, and its
    // rules win over equal ones above.
    const double scale = WindowStyle::uiScale();
    // White rows and headers on the panel's dark grey (10:1), selected rows filled whole in the main tree's blue.
    setStyleSheet(QStringLiteral("QTreeWidget{border:none;color:white;background:transparent;}"
                                 "QTreeWidget::item{font-size:%1px;}"
                                 "QTreeWidget::item:selected{font-size:%1px;}"
                                 "QHeaderView{background-color:%4;border:none;font-size:%2px;}"
                                 "QHeaderView::section{background-color:%4;color:white;font-size:%2px;"
                                 "height:%3px;border:none;}")
                      .arg(scaled(12, scale))
                      .arg(scaled(15, scale))
                      .arg(scaled(30, scale))
                      .arg(WindowStyle::PanelBackground)
                  + WindowStyle::SelectedRowsStyle());
    setAcceptDrops(true);
    setDragEnabled(true);
    // The column count follows this list, and ColumnWidths() holds one share for each entry; a new
    // column needs a share as well.
    m_headers = QStringList {QStringLiteral("名称"), QStringLiteral("修改日期"), QStringLiteral("类型"),
                             QStringLiteral("大小")};
    setColumnCount(m_headers.size());
    setHeaderLabels(m_headers);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // A stretching last section would override the share that resizeEvent() gives it. The minimum
    // of 1 lets a narrow tree keep its shares too: 20 percent of 50 is a column of 10 pixels.
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The font of the rows, which carry none of their own.
    setFont(WindowStyle::Font(10));
    setUniformRowHeights(true);

    const QString desktop = DesktopFolder();
    qCDebug(lcFiles) << "desktopPath:" << desktop;
    m_listing->list(QDir(desktop), ChooserFormat(true));
}

// The shares add up to 100, so the columns fill the tree without passing its edge: a width of 650
// gives 195, 195, 130 and 130.
QVector<int> DialogtoTreewidget::ColumnWidths(int treeWidth)
{
    return ShareWidths(treeWidth, {30, 30, 20, 20});
}

// A left double-click does not reach the base class, so its own reactions, such as expanding or
// editing the row, stay out and listeners get doubleclick() instead. On the empty area below the
// rows there is no item, and the click is dropped rather than sent with a null row.
void DialogtoTreewidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint position = event->localPos().toPoint();
    QTreeWidgetItem* row = indexAt(position).isValid() ? itemAt(position) : nullptr;
    if (!row) {
        qCDebug(lcFiles) << "双击位置没有有效的项目";
        return;
    }
    qCDebug(lcFiles) << "双击项目:" << row->text(0);
    emit doubleclick(row);
}

// The event carries the size of the viewport, without frame or scroll bars, so the shares are of
// the visible width. Widths that the user dragged by hand last until the next resize.
void DialogtoTreewidget::resizeEvent(QResizeEvent* event)
{
    const QVector<int> widths = ColumnWidths(event->size().width());
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths.at(column));
    QTreeWidget::resizeEvent(event);
}

namespace {
// The sizes are fractions of the panel's width, cut to whole pixels: a panel 130 wide gives a
// button of 78 by 104 with an icon box of 78 by 83, which leaves 21 for the text below it.
QToolButton* PlaceButton(const QString& text, const QIcon& icon, int panelWidth)
{
    auto* button = new QToolButton;
    const int width = static_cast<int>(panelWidth * 0.6);
    const int height = static_cast<int>(panelWidth * 0.8);
    button->setFixedSize(width, height);
    button->setText(text);
    button->setIcon(icon);
    button->setIconSize(QSize(width, static_cast<int>(height * 0.8)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    return button;
}

QPushButton* DialogButton(const QString& text, double scale)
{
    auto* button = new QPushButton(text);
    button->setFixedSize(scaled(90, scale), scaled(35, scale));
    return button;
}
} // namespace

// Below the title bar the rows take 40, 480 and 40 of the 610 units of height. Most widgets are
// created without a parent and get one when they enter a layout. The signals are connected last,
// when the widgets they join all exist.
SelectDialog::SelectDialog(int index)
    : QWidget(nullptr)
    , m_index(index)
{
    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(780, scale), scaled(610, scale));
    // Set before the window is first shown: setWindowFlags() hides a visible window, and a changed
    // modality takes effect only when the window is shown again.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Varnix"));
    qCDebug(lcFiles) << "m_index:" << m_index;
    // The program's dark colours: light texts on the dialog grey (4.8:1), dark buttons with white texts (the style
    // lightens a button's face, so a grey text would fall under 4.5:1).
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(WindowStyle::DialogBackground));
    colours.setColor(QPalette::WindowText, QColor(WindowStyle::LightText));
    colours.setColor(QPalette::Button, QColor(WindowStyle::PanelBackground));
    colours.setColor(QPalette::ButtonText, QColor(WindowStyle::WhiteText));
    setPalette(colours);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_titleBar = new VersionTitle;
    m_titleBar->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("选择文件"));
    layout->addWidget(m_titleBar);

    // The path row: label, path edit with the drives button inside its right end, up button.
    auto* pathRow = new QWidget;
    pathRow->setFixedSize(scaled(780, scale), scaled(40, scale));
    auto* pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(scaled(20, scale), 0, scaled(40, scale), 0);
    auto* lookIn = new QLabel(QStringLiteral("查找范围:"));
    lookIn->setFont(WindowStyle::Font(13));
    m_pathEdit = new QLineEdit;
    m_pathEdit->setFixedHeight(scaled(30, scale));
    // Dark, as the main window's path line, so the white drives button inside it shows.
    m_pathEdit->setStyleSheet(QStringLiteral("border: 1px solid #646464;color: white;background-color: %1;")
                                  .arg(WindowStyle::PanelBackground));
    m_pathEdit->setFont(WindowStyle::Font(11));
    // The up button as the main window's path bar has it: its white arrow at the size of the path line.
    m_upButton = new QToolButton;
    const int upSide = scaled(25, scale);
    m_upButton->setFixedSize(upSide, upSide);
    m_upButton->setIcon(QIcon(QStringLiteral(":/Image/Return.png")));
    m_upButton->setIconSize(QSize(upSide, upSide));
    m_upButton->setAutoRaise(true);
    m_upButton->setToolTip(QStringLiteral("向上"));
    m_drivesButton = new QToolButton;
    const int drivesSide = scaled(35, scale);
    m_drivesButton->setFixedSize(drivesSide, drivesSide);
    m_drivesButton->setIcon(QIcon(QStringLiteral(":/Image/DropDown.png")));
    m_drivesButton->setIconSize(QSize(drivesSide, drivesSide));
    // The layout sits on the edit itself, so the button becomes the edit's child and moves with
    // it; the stretch pushes it to the right end.
    auto* insideEdit = new QHBoxLayout(m_pathEdit);
    insideEdit->setContentsMargins(0, 0, 0, 0);
    insideEdit->addStretch();
    insideEdit->addWidget(m_drivesButton, 0, Qt::AlignRight);
    pathLayout->addWidget(lookIn, 0, Qt::AlignVCenter);
    pathLayout->addWidget(m_pathEdit, 0, Qt::AlignVCenter);
    pathLayout->addWidget(m_upButton, 0, Qt::AlignVCenter);
    layout->addWidget(pathRow);

    // The body: the places on the left, the listing on the right.
    auto* body = new QWidget;
    body->setFixedSize(scaled(780, scale), scaled(480, scale));
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* places = new QWidget;
    const int placesWidth = scaled(130, scale);
    places->setFixedWidth(placesWidth);
    auto* placesLayout = new QVBoxLayout(places);
    placesLayout->setContentsMargins(0, 0, 0, scaled(80, scale));
    const QFileIconProvider icons;
    // The position in this list is the button's index, for the three connections below and for
    // placeButton(); keep the order when adding one.
    m_placeButtons = {
        PlaceButton(QStringLiteral("桌面"), style()->standardIcon(QStyle::SP_DesktopIcon), placesWidth),
        PlaceButton(QStringLiteral("文档"),
                    GetFileIcon(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)), placesWidth),
        PlaceButton(QStringLiteral("此电脑"), icons.icon(QFileIconProvider::Computer), placesWidth),
    };
    for (QToolButton* button : m_placeButtons)
        placesLayout->addWidget(button, 0, Qt::AlignHCenter);
    auto* listPanel = new QWidget;
    // The rest of the scaled total rather than a width scaled by itself, so rounding can't open a
    // gap between the two panels.
    listPanel->setFixedWidth(scaled(780, scale) - placesWidth);
    listPanel->setStyleSheet(QStringLiteral("background-color:%1;").arg(WindowStyle::PanelBackground));
    auto* listLayout = new QVBoxLayout(listPanel);
    m_tree = new DialogtoTreewidget;
    // Undoes what the tree's own constructor switched on: here no rows are dragged out and no
    // files dropped in.
    m_tree->setAcceptDrops(false);
    m_tree->setDragEnabled(false);
    listLayout->addWidget(m_tree);
    bodyLayout->addWidget(places);
    bodyLayout->addWidget(listPanel);
    layout->addWidget(body);

    // OK and Cancel.
    auto* buttons = new QWidget;
    buttons->setFixedSize(scaled(250, scale), scaled(40, scale));
    auto* buttonsLayout = new QHBoxLayout(buttons);
    // The strip is just high enough for the buttons: no margins above and below them.
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_okButton = DialogButton(QStringLiteral("确定"), scale);
    m_cancelButton = DialogButton(QStringLiteral("取消"), scale);
    buttonsLayout->addWidget(m_okButton, 0, Qt::AlignVCenter);
    buttonsLayout->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);

    // The tree has asked for this folder in its constructor, so the edit has to name the same one.
    m_pathEdit->setText(DesktopFolder());
    // In no layout: it floats over the other rows, on top because it is the dialog's last child.
    // Without hide() it would appear together with the dialog.
    m_drives = new DropDownList(this);
    m_drives->setStyleSheet(QStringLiteral("border: none;"));
    m_drives->hide();

    connect(m_placeButtons.at(0), &QToolButton::clicked, this, [this]() { goToPlace(DesktopFolder()); });
    connect(m_placeButtons.at(1), &QToolButton::clicked, this,
            [this]() { goToPlace(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)); });
    // The top of the file system (the system drive's root on Windows).
    connect(m_placeButtons.at(2), &QToolButton::clicked, this, [this]() { goToPlace(QDir::rootPath()); });
    connect(m_upButton, &QToolButton::clicked, this, &SelectDialog::goUp);
    connect(m_drivesButton, &QToolButton::clicked, this, &SelectDialog::toggleDrives);
    connect(m_drives, &DropDownList::sendDoubleClickedText, this,
            [this](const QString& text, QListWidgetItem*) { enterDrive(text); });
    connect(m_tree, &DialogtoTreewidget::doubleclick, this, &SelectDialog::openRow);
    connect(m_okButton, &QPushButton::clicked, this, &SelectDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &SelectDialog::cancel);
}

// Starts the listing and returns; the rows come later. The path edit is not touched, which is left
// to the caller.
void SelectDialog::ShowDirectory(const QString& folder)
{
    m_tree->listing()->list(QDir(folder), ChooserFormat(false));
}

QIcon SelectDialog::GetFileIcon(const QString& path)
{
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::GetFileIcon(path);
}

void SelectDialog::FillDriveList()
{
    FillLocationList(m_drives->getListWidget(DropDownList::List));
}

// The text is first made a clean absolute path, so on Linux "/data//docs/" counts as "/data/docs"
// and gives "/data". A path that doesn't exist is not a folder either and takes two steps.
QString SelectDialog::FolderAbove(const QString& text)
{
    QString folder = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(text))).absoluteFilePath();
    // From a folder one step up; from a file's name two, to the parent of the folder that holds it.
    const int steps = QFileInfo(folder).isDir() ? 1 : 2;
    // Two steps suit a file opened from the listing: the edit then reads "/data/docs/a.txt" while
    // "/data/docs" is listed, so up means "/data". The root check comes before each step, so
    // "/a.txt" ends at "/".
    for (int step = 0; step < steps && !QDir(folder).isRoot(); ++step)
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

void SelectDialog::goToPlace(const QString& folder)
{
    m_pathEdit->setText(folder);
    ShowDirectory(folder);
}

// Starts from the edit's text, not from the folder listed, so a path typed by hand counts as well.
void SelectDialog::goUp()
{
    const QString folder = FolderAbove(m_pathEdit->text());
    ShowDirectory(folder);
    m_pathEdit->setText(folder);
    if (m_drives->isVisible())
        m_drives->hide();
}

// A click on the button closes an open list. Each opening fills the list again, so drives attached
// since the last time show up.
void SelectDialog::toggleDrives()
{
    if (m_drives->isVisible()) {
        m_drives->hide();
        return;
    }
    // Sized from the rows it holds before it is filled again, as the path bar's list is.
    m_drives->SetWidth(m_pathEdit->width());
    m_drives->UpdateSize();
    FillDriveList();
    m_drives->SlideIn(QPoint(89, 26));
}

// The text goes into the edit in any case, but the listing changes only for an existing folder,
// which the desktop entry need not be.
void SelectDialog::enterDrive(const QString& text)
{
    qCDebug(lcFiles) << "text:" << text;
    m_pathEdit->setText(text);
    if (QFileInfo(text).isDir())
        ShowDirectory(text);
    m_drives->hide();
}

// The row's Qt::UserRole path decides what happens: a folder is listed, an existing file goes to
// OpenLocalFile(), and an entry that has vanished since the listing does neither.
void SelectDialog::openRow(QTreeWidgetItem* row)
{
    const QString path = row->data(0, Qt::UserRole).toString();
    qCDebug(lcFiles) << "selectedDir:" << path;
    // The slash is added only where it is missing: "/" and "docs" give "/docs", "/data" and "docs"
    // give "/data/docs".
    QString text = m_pathEdit->text();
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    m_pathEdit->setText(text + row->text(0));
    const QFileInfo entry(path);
    if (entry.isDir()) {
        ShowDirectory(path);
    } else if (entry.exists()) {
        qCDebug(lcFiles) << "suffix:" << entry.suffix();
        varnix::OpenLocalFile(path);
    }
}

// With nothing selected a message is shown and the chooser stays open. Otherwise the signal goes
// out before the window hides, so directly connected slots run while it is still visible.
void SelectDialog::accept()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty()) {
        varnix::ShowBox(varnix::Box::SelectFileOrFolder);
        return;
    }
    for (const QTreeWidgetItem* row : selected) {
        const QString path = row->data(0, Qt::UserRole).toString();
        qCDebug(lcFiles) << "选择的路径:" << path;
        m_selectedPaths.append(path);
    }
    // A copy is sent, so a slot that leads to cancel() can clear the member without changing the
    // list being delivered.
    const QVector<QString> chosen = m_selectedPaths;
    if (m_index == 1)
        emit sendDecompressPaths(chosen);
    else if (m_index == 2)
        emit sendCompressPaths(chosen);
    else
        emit sendSelectedPaths(chosen);
    // The window is reused, so paths left here would be sent again with the next choice.
    m_selectedPaths.clear();
    hide();
    backToDesktop();
}

// Emits none of the path signals.
void SelectDialog::cancel()
{
    m_selectedPaths.clear();
    hide();
    backToDesktop();
}

// Runs after hide(), so the user doesn't see the folder change. The folder is listed anew even if
// it was already shown.
void SelectDialog::backToDesktop()
{
    const QString desktop = DesktopFolder();
    m_pathEdit->setText(desktop);
    ShowDirectory(desktop);
}
