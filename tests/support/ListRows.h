#pragma once

#include <QListWidget>
#include <QStringList>

namespace varnix::test {

// The texts of a list widget's rows, top to bottom, for comparing a list with what a test expects.
inline QStringList Rows(const QListWidget* list)
{
    QStringList rows;
    for (int index = 0; index < list->count(); ++index)
        rows << list->item(index)->text();
    return rows;
}

} // namespace varnix::test
