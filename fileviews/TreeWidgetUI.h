#pragma once

#include "widgets/WidgetMap.h"

#include <QStringList>
#include <QTreeWidget>
#include <QVector>

// The main window's central list: a disk folder's entries (folder mode) or one level of an archive's catalog
// (archive mode). It does no file or archive work itself: it shows rows, and reports drops, its context menu's
// choices, double clicks and the drag-out of entries as signals. Created once by the main window on the GUI thread
// and kept for the whole run.
class TreeWidgetUI : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TreeWidgetUI(QWidget* parent = nullptr);

    // True while the rows are a level of an archive's catalog. The open archive's state (OpenArchiveState) switches
    // it and announces the change; the tree reads it for its context menu.
    bool m_archiveMode = false;

    // The entries of the context menu for a mode and a number of selected rows; empty in folder mode.
    static QStringList ContextMenuEntries(bool archiveMode, int selectedRows);
    // Each column's share of the tree's width in percent.
    static const QVector<int>& ColumnShares();
    // The column widths for a tree width: each share of it, truncated to whole pixels.
    static QVector<int> ColumnWidths(int treeWidth);

    // The row made under the key by the constructor, while it is still a row of this tree (a listing replaces it);
    // null otherwise.
    QTreeWidgetItem* getTreeWidgetItem(int key) const;
    void toggleArchiveMode() { m_archiveMode = !m_archiveMode; }

signals:
    void SendAddFile();
    void SendResetFile();
    void SendDeCompressFile();
    void SendFiles(QVector<QString> paths);
    void doubleclick(QTreeWidgetItem* item);
    void clickNull();
    void getMousePath();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void acceptUrlDrags(QDragMoveEvent* event);

    QStringList m_headers;
    WidgetMap<QTreeWidgetItem> m_items;
};

// Column widths that are each a share (in percent) of a tree's width, truncated to whole pixels.
QVector<int> ShareWidths(int treeWidth, const QVector<int>& sharesInPercent);

// The path of the drag-out placeholder in the data folder.
QString DragPlaceholderPath();

// Makes sure a file exists at the path, creating its folder and an empty file when missing; failures are logged.
bool ensureFileExists(const QString& path);
