#pragma once

#include <QListWidget>
#include <QStringList>
#include <QTreeWidget>

namespace varnix::test {

// The texts of a list widget's rows, top to bottom, for comparing a list with what a test expects.
inline QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int index = 0; index < list->count(); ++index)
        rows << list->item(index)->text();
    return rows;
}

// The first-column texts of a tree's top-level rows, top to bottom.
inline QStringList TopLevelNames(const QTreeWidget* tree)
{
    QStringList names;
    for (int index = 0; index < tree->topLevelItemCount(); ++index)
        names << tree->topLevelItem(index)->text(0);
    return names;
}

} // namespace varnix::test
