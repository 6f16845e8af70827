#pragma once

#include "ServiceProcess.h"
#include "WidgetFixture.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTreeWidgetItem;
class QWidget;
class Widget;

namespace varnix::test {

// The whole program in this process as a person meets it: the real archive engine beside the program, the real
// varnix-service on loopback over TLS, and the main window built as the program builds it and given the command
// line (no arguments: the main window is shown; with arguments the run also ends with its last window, as the
// program's does). The helpers press, type and double-click as a person would, through
// the widgets; only the desktop shell's part of a drag stays outside. One per test function, on the GUI thread.
class EndToEndRig
{
public:
    // No arguments: the main window.
    EndToEndRig();
    // The command line that `commandLine` makes once the test's folders exist, before the window is built (it may
    // write files there first, a pack list say).
    explicit EndToEndRig(const std::function<QStringList(TempFolders&)>& commandLine);
    ~EndToEndRig();

    ServiceProcess service;
    std::unique_ptr<WidgetFixture> fx;
    Widget* window = nullptr;
    // The service runs, the window was built, its start-up requests are over and the start folder is listed.
    bool ready = false;
    // What applying the command line asked for: run the event loop, or end at once with this code.
    bool runLoop = true;
    int exitCode = 0;

    // Types `text` into `field` a character at a time, Chinese included.
    static void type(QWidget* field, const QString& text);
    // Types `folder` into the path line and presses Enter; true once the tree lists it.
    bool openFolder(const QString& folder);
    // The main tree's row named `name`, once it is there (null after a while otherwise).
    QTreeWidgetItem* waitForRow(const QString& name, int timeoutMs = 60000) const;
    // True once no row named `name` is left in the main tree.
    bool waitForNoRow(const QString& name, int timeoutMs = 60000) const;
    QStringList rowNames() const;
    // A click on the row (it becomes the one selected row), a double click on it.
    void click(QTreeWidgetItem* row);
    void doubleClick(QTreeWidgetItem* row);
    // The row's context menu (a right click on it) and its entry `entry`; false when the menu did not offer it.
    bool chooseFromContextMenu(QTreeWidgetItem* row, const QString& entry);
    // The password prompt's field and 确认.
    void enterArchivePassword(const QString& password);

    // Waits until the program has ended its run (the exit code the process would have ended with), then for the
    // engine calls to return; -1 when either did not happen in time.
    int waitForExit(int timeoutMs = 60000) const;
    // Waits until no archive operation runs and the status line's bar is back at 100.
    bool waitIdle(int timeoutMs = 60000) const;
    // Rows of one of the service's tables ("pack_records", "unpack_records"), once it holds `count` of them.
    bool waitForServiceRows(const QString& table, qint64 count, int timeoutMs = 60000) const;
};

} // namespace varnix::test
