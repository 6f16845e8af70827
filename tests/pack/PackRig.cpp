/*
 * Drives the main window from tests through its own widgets. The constructor builds the window on
 * the fixture and waits for start-up. A test then adds and selects tree rows, opens the packing
 * dialog, fills in that dialog and its advanced window, and confirms. Work may go on after
 * confirm() returns, so waitIdle() belongs before any look at the results. records() reads back
 * what the fixture's canned service received.
 */
#include "PackRig.h"

#include "core/engine/ArchiveOperation.h"
#include "dialogs/AllowedUsers.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/PackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace varnix::test {

PackRig::PackRig(WidgetFixture::Engine engine, const QString& serviceBase, const QString& caFile)
    : fx(engine)
{
    // The service is set before build(), so that the window's start-up requests already go to it.
    if (!serviceBase.isEmpty())
        fx.useService(serviceBase, caFile);
    window = fx.build();
    // The device registration has been answered and the start folder listed before a test begins.
    ready = fx.waitForStartup(serviceBase.isEmpty());
}

QTreeWidgetItem* PackRig::addRow(const QString& path)
{
    return AddListingRow(*window, path);
}

void PackRig::select(const QList<QTreeWidgetItem*>& rows, const QString& folder)
{
    SelectRows(*window, rows, folder);
}

QTreeWidgetItem* PackRig::parentRow() const
{
    return window->treeWidget()->getTreeWidgetItem(0);
}

void PackRig::openDialog()
{
    window->actionBar()->getToolButton(0)->click();
}

void PackRig::confirm(const QString& password, const QString& repeat)
{
    window->packRoad()->dialog()->getLineedit(0)->setText(password);
    window->packRoad()->dialog()->getLineedit(7)->setText(repeat);
    window->packRoad()->dialog()->getPushButton(1)->click();
}

QString PackRig::proposedName() const
{
    return window->packRoad()->dialog()->getcombobox(CompressCombo)->currentText();
}

void PackRig::addUserRow(const QString& text, int userId)
{
    // The row is created without a parent; addItem() hands it to the list, which then deletes it.
    auto* row = new QListWidgetItem(text);
    row->setData(Qt::UserRole, userId);
    window->packRoad()->dialog()->getListWidget(0)->addItem(row);
}

void PackRig::addDeviceRows(const QStringList& rows)
{
    for (const QString& text : rows)
        window->packRoad()->dialog()->getListWidget(Maclist)->addItem(text);
}

void PackRig::setTimeWindow(const QDateTime& start, const QDateTime& end)
{
    CompressAdvancedUI* advanced = window->packRoad()->advancedWindow();
    advanced->getDateEdit(0)->setDate(start.date());
    advanced->getTimeEdit(0)->setTime(start.time());
    advanced->getDateEdit(1)->setDate(end.date());
    advanced->getTimeEdit(1)->setTime(end.time());
    // Unticking by the program runs no end check. It makes the later click tick the end box, and
    // the start is ticked while no end is on. The start box must be off on entry, because its
    // click toggles too.
    advanced->getCheckBox(1)->setChecked(false);
    advanced->getCheckBox(0)->click();
    advanced->getCheckBox(1)->click();
}

void PackRig::setViewOnly(bool on)
{
    window->packRoad()->advancedWindow()->getCheckBox(3)->setChecked(on);
}

bool PackRig::waitIdle(int timeoutMs) const
{
    // A timeout of 0 has expired at once, so it gives false without a look at the state.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!ArchiveOperationRunning() && window->bottomDate()->getProgressBar(0)->value() == 100
            && !window->packRoad()->SourceDeletionPending())
            return true;
        // qWait() keeps handling events, so work that reports back to the GUI thread can finish; a
        // plain sleep would hold it up.
        QTest::qWait(10);
    }
    return false;
}

QList<QJsonObject> PackRig::records() const
{
    QList<QJsonObject> bodies;
    // A body that is no JSON object gives an empty object, so the list still has one entry per
    // record request.
    for (const RecordedRequest& request : fx.service.requests()) {
        if (request.path.endsWith("server/secretLog/add"))
            bodies.append(QJsonDocument::fromJson(request.body).object());
    }
    return bodies;
}

} // namespace varnix::test
