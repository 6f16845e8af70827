#pragma once

#include <QString>
#include <QVector>
#include <Qt>

class QTreeWidget;

// The main tree's selection rule and search, as functions of the tree so they run without the main window.
// GUI thread.

// The numbers the status line shows for a selection: the size in thousands of bytes (integer division), the files
// and the folders among the rows.
struct SelectionStatus
{
    qint64 kilobytes = 0;
    int files = 0;
    int folders = 0;
    bool operator==(const SelectionStatus& other) const
    {
        return kilobytes == other.kilobytes && files == other.files && folders == other.folders;
    }
};

struct SelectionOutcome
{
    // False when the status line keeps what it shows (Ctrl held and nothing selected).
    bool showStatus = false;
    SelectionStatus status;
    // The Qt::UserRole paths of the selected rows (only the first without Ctrl).
    QVector<QString> paths;
};

// Applies the selection rule after the selection changed: with exactly Ctrl held several rows may stay selected and
// the numbers add up over them; otherwise every selected row but the current one is deselected and the numbers are
// the current row's (all zero when there is no current row). A row is a folder when its type column reads "文件夹".
SelectionOutcome ApplySelectionRule(QTreeWidget* tree, Qt::KeyboardModifiers modifiers);

// Makes the last top-level row whose name contains `text` (case-sensitive) the current and only selected row.
// Returns false, leaving the selection as it was, when no row matches.
bool SelectLastMatch(QTreeWidget* tree, const QString& text);
