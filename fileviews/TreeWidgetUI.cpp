/*
 * Sets up the main tree, shares its width among the columns and turns mouse, menu and drag events
 * into signals. Outside archive mode the menu and the drag-out do nothing, while files can be
 * dropped in either way. A drag-out carries the URL of a placeholder file instead of the rows:
 * startDrag() sees to the file first and emits getMousePath() once a target has taken it.
 * dropEvent() filters that same file out, so both rely on DragPlaceholderPath().
 */
#include "TreeWidgetUI.h"

#include "DragRunner.h"
#include "TypeTexts.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"
#include "widgets/WindowStyle.h"

#include <QDebug>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>

namespace {
// These texts build the menu and also identify the chosen action afterwards, so they must differ
// from one another.
const QString AddFileEntry = QStringLiteral("添加文件");
const QString RenameEntry = QStringLiteral("重命名");
const QString ExtractEntry = QStringLiteral("解压到");
} // namespace

TreeWidgetUI::TreeWidgetUI(QWidget* parent)
    : QTreeWidget(parent)
{
    // Other code counts on this order: ColumnShares() has one share per header, and the selection
    // rule reads the size from column 1 and the type from column 3.
    m_headers = QStringList {tr("名称"), tr("加密压缩前"), tr("加密压缩后"), tr("类型"), tr("修改日期"), tr("哈希值")};
    setColumnCount(m_headers.size());
    setHeaderLabels(m_headers);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    // Narrow windows give narrow columns: each keeps its share of the width.
    header()->setMinimumSectionSize(1);

    // The 0 is the item's type, not a column. addTopLevelItem() makes the tree the owner, so the
    // pointer kept in m_items can outlive the row; getTreeWidgetItem() checks for that.
    auto* parentRow = new QTreeWidgetItem(0);
    parentRow->setText(0, QStringLiteral(".."));
    // The file-system root: going there lists it, and it is never a source to pack.
    parentRow->setData(0, Qt::UserRole, QDir::rootPath());
    parentRow->setIcon(0, QIcon(QStringLiteral(":/Image/File.png")));
    parentRow->setText(3, TypeTexts::Folder);
    parentRow->setFont(3, WindowStyle::Font(10));
    addTopLevelItem(parentRow);
    m_items.insert(0, parentRow);

    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The font of the rows of disk listings, which carry none of their own.
    setFont(WindowStyle::Font(10));
    const double scale = WindowStyle::uiScale();
    setStyleSheet(QStringLiteral("QTreeWidget{border:none;color:white;background:transparent;}"
                                 "QTreeWidget::item{font-size:%1px;}"
                                 "QTreeWidget::item:selected{font-size:%1px;border:none;}"
                                 "QHeaderView{background:transparent;border:none;}"
                                 "QHeaderView::section{background:transparent;border:none;color:white;"
                                 "font-size:%2px;height:%3px;}")
                      .arg(WindowStyle::scaled(12, scale))
                      .arg(WindowStyle::scaled(15, scale))
                      .arg(WindowStyle::scaled(30, scale))
                  + WindowStyle::SelectedRowsStyle());
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Every row has the same height, which keeps the layout of very long listings cheap.
    setUniformRowHeights(true);
}

QTreeWidgetItem* TreeWidgetUI::getTreeWidgetItem(int key) const
{
    // Compared by address only: a row that a listing has replaced is deleted and must not be handed out.
    QTreeWidgetItem* row = m_items.get(key);
    return row && indexOfTopLevelItem(row) >= 0 ? row : nullptr;
}

// Adding needs no selection, renaming needs exactly one row, and two or more rows leave only
// extracting. Outside archive mode the list is empty.
QStringList TreeWidgetUI::ContextMenuEntries(bool archiveMode, int selectedRows)
{
    if (!archiveMode)
        return {};
    if (selectedRows <= 0)
        return {AddFileEntry};
    if (selectedRows == 1)
        return {AddFileEntry, RenameEntry, ExtractEntry};
    return {ExtractEntry};
}

const QVector<int>& TreeWidgetUI::ColumnShares()
{
    // In header order and adding up to 100, so the columns together never exceed the tree's width.
    static const QVector<int> shares = {20, 15, 15, 10, 20, 20};
    return shares;
}

QVector<int> TreeWidgetUI::ColumnWidths(int treeWidth)
{
    return ShareWidths(treeWidth, ColumnShares());
}

// Multiplies before dividing, in 64 bits so that a large width can't overflow. Each result is
// rounded down: 333 with 30, 30, 20 and 20 gives 99, 99, 66 and 66, which leaves 3 pixels free.
QVector<int> ShareWidths(int treeWidth, const QVector<int>& sharesInPercent)
{
    QVector<int> widths;
    for (int share : sharesInPercent)
        widths.append(static_cast<int>(static_cast<qint64>(treeWidth) * share / 100));
    return widths;
}

// On the empty area the base class is left out, since it would clear the selection. A right press
// on a row is handled by the base class first and then ignored, so that it also travels on to the
// parent widget.
void TreeWidgetUI::mousePressEvent(QMouseEvent* event)
{
    if (itemAt(event->localPos().toPoint()))
        QTreeWidget::mousePressEvent(event);
    else
        emit clickNull(); // the selection stays as it was
    if (event->button() == Qt::RightButton)
        event->ignore();
}

// A left double-click skips the base class, so a row is reported but not expanded or edited.
void TreeWidgetUI::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint position = event->localPos().toPoint();
    if (!indexAt(position).isValid())
        return;
    if (QTreeWidgetItem* row = itemAt(position))
        emit doubleclick(row);
}

void TreeWidgetUI::resizeEvent(QResizeEvent* event)
{
    const QVector<int> widths = ColumnWidths(event->size().width());
    for (int column = 0; column < columnCount() && column < widths.size(); ++column)
        setColumnWidth(column, widths.at(column));
    QTreeWidget::resizeEvent(event);
}

void TreeWidgetUI::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_archiveMode) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    const int selected = selectedItems().size();
    for (const QString& entry : ContextMenuEntries(m_archiveMode, selected))
        menu.addAction(entry);
    // Blocks in an event loop of its own until the menu closes; null means that it was dismissed
    // without a choice.
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen) {
        const QString entry = chosen->text();
        // The selection is read again: it may have changed while the menu was open.
        const bool anySelected = !selectedItems().isEmpty();
        // Adding goes ahead without a selection; the other two entries do nothing if it is empty
        // by now.
        if (entry == AddFileEntry) {
            qCDebug(lcFiles) << "点击了添加文件";
            emit SendAddFile();
        } else if (entry == RenameEntry) {
            qCDebug(lcFiles) << "点击了重命名文件";
            if (anySelected)
                emit SendResetFile();
        } else if (entry == ExtractEntry && anySelected) {
            emit SendDeCompressFile();
        }
    }
    QTreeWidget::contextMenuEvent(event);
}

// Serves both the enter and the move event. A drag without URLs is not accepted here.
void TreeWidgetUI::acceptUrlDrags(QDragMoveEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TreeWidgetUI::dragEnterEvent(QDragEnterEvent* event)
{
    acceptUrlDrags(event);
}
void TreeWidgetUI::dragMoveEvent(QDragMoveEvent* event)
{
    acceptUrlDrags(event);
}

void TreeWidgetUI::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    // The placeholder of our own drag-out, dropped back here, is no file of the user's: it is not passed on.
    const QString placeholder = QFileInfo(DragPlaceholderPath()).absoluteFilePath();
    // Both sides are compared as absolute paths. The placeholder together with one other file
    // passes on that file alone; the placeholder by itself sends nothing.
    QVector<QString> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).absoluteFilePath() == placeholder)
            continue;
        paths.append(path);
    }
    // Not accepted: the source of the drag sees no action performed.
    if (!paths.isEmpty())
        emit SendFiles(paths);
}

// Replaces the base class's drag, so the rows' own data never leaves the tree this way. The file
// is seen to before the drag begins, because the target is given its URL.
void TreeWidgetUI::startDrag(Qt::DropActions)
{
    if (!m_archiveMode)
        return;
    const QTreeWidgetItem* current = currentItem();
    const QString placeholder = DragPlaceholderPath();
    varnix::AppPaths::instance().ensureDataDir();
    if (ensureFileExists(placeholder))
        qCDebug(lcFiles).noquote() << QStringLiteral("路径已成功确认或创建: %1").arg(placeholder);
    if (!current)
        return;
    auto* mimeData = new QMimeData;
    mimeData->setUrls({QUrl::fromLocalFile(placeholder)});
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData);
    const Qt::DropAction result = DragRunner::instance().run(drag, Qt::CopyAction);
    // Only a copy or move means that a target took the file; a cancelled drag ends without the
    // signal.
    if (result == Qt::CopyAction || result == Qt::MoveAction) {
        qCDebug(lcFiles) << "File dragged successfully";
        emit getMousePath();
    }
}

QString DragPlaceholderPath()
{
    return varnix::AppPaths::instance().dataFile(QStringLiteral("tempfile_0.ys"));
}

// An existing file is left as it is: the early return matters, because opening with WriteOnly
// would empty it. Otherwise missing folders are created and opening the file makes an empty one. A
// directory of that name makes the open fail and gives false.
bool ensureFileExists(const QString& path)
{
    if (QFileInfo(path).isFile())
        return true;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        qWarning().noquote() << QStringLiteral("无法创建目录: %1").arg(folder);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning().noquote() << QStringLiteral("无法创建文件: %1").arg(path);
        return false;
    }
    file.close();
    return true;
}
