#pragma once

#include <QList>

#include <functional>

class QObject;
class QTreeWidgetItem;

// Deletes rows taken out of a tree without blocking the GUI thread: a large list is deleted on a thread of its own
// (freeing a hundred thousand rows at once can hold a thread for a tenth of a second), and what the rows hold that
// belongs to the GUI thread (icons, fonts, brushes) is handed back and released there. A short list is deleted at once.
// Call on the GUI thread with rows that belong to no tree. `done` runs on the GUI thread once the rows are gone,
// unless `context` is gone by then; the thread ends on its own.
void DisposeRows(QList<QTreeWidgetItem*> rows, QObject* context, std::function<void()> done);
