#pragma once

#include "WidgetFixture.h"

#include <QString>
#include <QStringList>
#include <QVector>

class QTreeWidgetItem;
class Widget;

namespace varnix::test {

// The main window built as the program builds it, ready for packs: the device identifier known and registered, the
// start folder listed, and helpers that drive the tree, the packing dialog and its advanced window as a person
// would. One per test function, on the GUI thread.
class PackRig
{
public:
    // With a service base address (and its certificate as a CA file) the window talks to that service instead of
    // the canned one.
    explicit PackRig(WidgetFixture::Engine engine = WidgetFixture::Engine::Fake, const QString& serviceBase = {},
                     const QString& caFile = {});

    WidgetFixture fx;
    Widget* window = nullptr;
    // The window was built and its start-up requests are over.
    bool ready = false;

    // A row of the main tree for `path` (its name in column 0, its type text in column 3), not selected.
    QTreeWidgetItem* addRow(const QString& path);
    // Selects exactly these rows; the first becomes the current row. The path bar shows `folder`.
    void select(const QList<QTreeWidgetItem*>& rows, const QString& folder);
    // The tree's ".." row.
    QTreeWidgetItem* parentRow() const;
    // Opens the packing dialog through the pack button for the selection.
    void openDialog();
    // Types the passwords and presses OK, as a person would (the dialog's own check runs first).
    void confirm(const QString& password = QString(), const QString& repeat = QString());
    // The archive name the dialog proposes now.
    QString proposedName() const;
    // Adds an allowed-user row carrying its user id, and device rows as typed.
    void addUserRow(const QString& text, int userId);
    void addDeviceRows(const QStringList& rows);
    // Ticks the advanced window's start and end with the given instants (start first, so no check refuses a
    // window in the past), and the view-only box.
    void setTimeWindow(const QDateTime& start, const QDateTime& end);
    void setViewOnly(bool on);

    // Waits until no archive operation runs, the status line's bar is back at 100 and no pack's sources are still
    // being deleted.
    bool waitIdle(int timeoutMs = 30000) const;
    // The record requests that reached the canned service, their bodies as objects.
    QList<QJsonObject> records() const;
};

} // namespace varnix::test
