#pragma once

#include "WidgetFixture.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QTreeWidgetItem;
class Widget;

namespace varnix::test {

// The main window built as the program builds it, ready for unpacks: the device identifier known, the start-up's
// requests over and the start folder listed; helpers drive the tree, the unpacking dialog and the chooser as a
// person would. One per test function, on the GUI thread.
class UnpackRig
{
public:
    // With a service base address (and its certificate as a CA file) the window talks to that service instead of
    // the canned one.
    explicit UnpackRig(WidgetFixture::Engine engine = WidgetFixture::Engine::Fake, const QString& serviceBase = {},
                       const QString& caFile = {});

    WidgetFixture fx;
    Widget* window = nullptr;
    bool ready = false;

    // A folder-listing row for a path (name, type text, the path under Qt::UserRole), not selected.
    QTreeWidgetItem* addRow(const QString& path);
    // A catalog row for an entry of the open archive (name, the id under Qt::UserRole); the tree is switched to
    // the catalog.
    QTreeWidgetItem* addEntry(const QString& name, int id);
    // Selects exactly these rows, the first current; the path bar shows `pathBar`.
    void select(const QList<QTreeWidgetItem*>& rows, const QString& pathBar);

    // The unpack button.
    void clickUnpack();
    // The archive chosen in the unpack chooser.
    void chooseArchive(const QString& path);
    // Sets the target and password (and the delete box), then presses OK.
    void confirm(const QString& target, const QString& password = QString(), bool deleteArchive = false);
    // The dialog's target text now.
    QString target() const;

    // Logs in as far as the window is concerned: the token in memory and in the store, the login button.
    void logIn(const QString& token, const QString& nickName = QStringLiteral("tester"));
    QString storedToken() const;

    // Waits until no archive operation runs, no rule read or request is under way and the bar stands at 100.
    bool waitIdle(int timeoutMs = 30000) const;
    // The bodies of the canned service's requests to a path ending in `endpoint`.
    QList<QJsonObject> bodies(const QString& endpoint) const;
};

} // namespace varnix::test
