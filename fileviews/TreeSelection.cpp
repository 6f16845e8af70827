/*
 * Turns the tree's selection into numbers and paths, and finds a row by its name.
 * ApplySelectionRule() takes a Ctrl selection as it is and otherwise first narrows it to the
 * current row. Both functions set ExtendedSelection before they work on the tree.
 */
#include "TreeSelection.h"

#include "TypeTexts.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
// Positions in the header order that TreeWidgetUI sets. The size must be a plain number, since
// toLongLong() gives 0 for other text.
constexpr int SizeColumn = 1;
constexpr int TypeColumn = 3;

bool IsFolderRow(const QTreeWidgetItem* row)
{
    return row->text(TypeColumn) == TypeTexts::Folder;
}
} // namespace

SelectionOutcome ApplySelectionRule(QTreeWidget* tree, Qt::KeyboardModifiers modifiers)
{
    SelectionOutcome outcome;
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An exact comparison: Ctrl with Shift takes the single-row way below.
    if (modifiers == Qt::ControlModifier) {
        const QList<QTreeWidgetItem*> rows = tree->selectedItems();
        if (rows.isEmpty())
            return outcome;
        qint64 total = 0;
        for (const QTreeWidgetItem* row : rows) {
            total += row->text(SizeColumn).toLongLong();
            if (IsFolderRow(row))
                ++outcome.status.folders;
            else
                ++outcome.status.files;
            outcome.paths.append(row->data(0, Qt::UserRole).toString());
        }
        // Divided after adding: two rows of 600 give 1, not 0.
        outcome.status.kilobytes = total / 1000;
        outcome.showStatus = true;
        return outcome;
    }

    QTreeWidgetItem* current = tree->currentItem();
    {
        // Deselecting changes the selection again; this handler has already taken care of the result.
        // One selection change for any number of rows: the current row alone, if it was selected.
        const QSignalBlocker blocker(tree);
        // Only the tree's own signals are blocked; the selection model's still reach the view,
        // which repaints.
        const QModelIndex currentIndex = tree->currentIndex();
        if (current && current->isSelected())
            tree->selectionModel()->select(currentIndex,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            tree->selectionModel()->clearSelection();
    }
    outcome.showStatus = true;
    if (current) {
        outcome.status.kilobytes = current->text(SizeColumn).toLongLong() / 1000;
        if (IsFolderRow(current))
            outcome.status.folders = 1;
        else
            outcome.status.files = 1;
    }
    // Empty if the current row was not selected, although its numbers are shown.
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (!selected.isEmpty())
        outcome.paths.append(selected.first()->data(0, Qt::UserRole).toString());
    return outcome;
}

// Searches upwards and stops at the first hit; an empty text matches the last row.
bool SelectLastMatch(QTreeWidget* tree, const QString& text)
{
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QTreeWidgetItem* match = nullptr;
    for (int i = tree->topLevelItemCount() - 1; i >= 0 && !match; --i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        if (row->text(0).contains(text, Qt::CaseSensitive))
            match = row;
    }
    if (!match)
        return false;
    tree->setCurrentItem(match);
    return true;
}
