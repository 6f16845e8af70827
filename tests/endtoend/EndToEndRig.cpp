/*
 * Starts the service and the program's main window for an end-to-end test, drives the window with
 * key and mouse events, and waits for the effects. The constructor's steps depend on each other:
 * service, fixture pointed at it, command line, window, start-up. The waiting helpers poll with
 * QTest::qWaitFor or QTest::qWait, which keep the event loop running so that the program can go on
 * working meanwhile. A test checks `ready` before it uses a helper, because a failed start leaves
 * the window null.
 */
#include "EndToEndRig.h"

#include "MenuChooser.h"

#include "app/Startup.h"
#include "core/engine/ArchiveOperation.h"
#include "core/engine/EngineCalls.h"
#include "core/net/RequestThread.h"
#include "dialogs/passWordUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/EntryEdits.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QItemSelection>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace varnix::test {

EndToEndRig::EndToEndRig()
    : EndToEndRig([](TempFolders&) { return QStringList(); })
{
}

EndToEndRig::EndToEndRig(const std::function<QStringList(TempFolders&)>& commandLine)
{
    // On failure `fx` and `window` stay null and `ready` stays false. The destructor copes with
    // that state.
    if (!service.start()) {
        qWarning().noquote() << "varnix-service did not start:" << service.output();
        return;
    }
    fx = std::make_unique<WidgetFixture>(WidgetFixture::Engine::Real);
    // Must come before the window is built, since the window sends requests to the service as it
    // starts.
    fx->useService(service.baseUrl(), service.caFile());

    // As the program's start: the selection type registered, the end only through the one end of the program.
    qRegisterMetaType<QItemSelection>("QItemSelection");
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = commandLine(fx->folders);
    window = fx->build();
    const StartupOutcome outcome = ApplyCommandLine(*window, arguments);
    runLoop = outcome.runLoop;
    exitCode = outcome.exitCode;
    // A command line that asks to end at once has no run for the last window to end.
    if (runLoop)
        EndWithLastWindow(arguments);
    ready = fx->waitForStartup(false, 30000);
}

EndToEndRig::~EndToEndRig()
{
    // Lets running work finish before the window goes. The result is not used: after the default
    // timeout the teardown continues anyway.
    if (window && !ProgramEnding())
        waitIdle();
    // The end of a command-line run belongs to this run alone.
    QObject::disconnect(qApp, &QGuiApplication::lastWindowClosed, qApp, nullptr);
    // The fixture goes before the service stops, so the program never runs on without the service
    // it talks to.
    fx.reset();
    service.stop();
}

int EndToEndRig::waitForExit(int timeoutMs) const
{
    // -1 stands for "not ended yet" in the fixture, and for a timeout in this method's result.
    if (!QTest::qWaitFor([this]() { return fx->processes.exitCode != -1; }, timeoutMs))
        return -1;
    // This wait gets the full timeout again, so the call can take up to twice `timeoutMs`.
    if (!QTest::qWaitFor([]() { return EngineCalls::instance().inFlight() == 0; }, timeoutMs))
        return -1;
    return fx->processes.exitCode;
}

void EndToEndRig::type(QWidget* field, const QString& text)
{
    // One key press per character with its text, as a keyboard or an input method delivers it (QTest::keyClicks
    // knows only Latin-1 keys).
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

bool EndToEndRig::openFolder(const QString& folder)
{
    QLineEdit* line = window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect);
    line->setFocus();
    // With the old path selected, the first typed character replaces it; otherwise the new path
    // would be mixed into it.
    line->selectAll();
    type(line, folder);
    QTest::keyClick(line, Qt::Key_Return);
    return QTest::qWaitFor([this]() { return !window->folderListing()->isBusy(); }, 30000);
}

QTreeWidgetItem* EndToEndRig::waitForRow(const QString& name, int timeoutMs) const
{
    QTreeWidgetItem* found = nullptr;
    const bool there = QTest::qWaitFor(
        [&]() {
            // Looked up afresh on each poll, because a new listing can replace the rows. For the
            // same reason a caller should fetch the row again after the tree is refilled.
            const QList<QTreeWidgetItem*> rows = window->treeWidget()->findItems(name, Qt::MatchExactly, 0);
            found = rows.isEmpty() ? nullptr : rows.first();
            return found != nullptr;
        },
        timeoutMs);
    return there ? found : nullptr;
}

bool EndToEndRig::waitForNoRow(const QString& name, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&]() {
            // A tree that is still being filled may lack the row only for the moment, so a
            // finished listing is required too.
            return !window->folderListing()->isBusy()
                && window->treeWidget()->findItems(name, Qt::MatchExactly, 0).isEmpty();
        },
        timeoutMs);
}

QStringList EndToEndRig::rowNames() const
{
    QStringList names;
    for (int index = 0; index < window->treeWidget()->topLevelItemCount(); ++index)
        names << window->treeWidget()->topLevelItem(index)->text(0);
    return names;
}

void EndToEndRig::click(QTreeWidgetItem* row)
{
    TreeWidgetUI* tree = window->treeWidget();
    // The row must be scrolled into view first: its rectangle is in viewport coordinates, and a
    // click outside the visible part would miss it.
    tree->scrollToItem(row);
    const QPoint centre = tree->visualItemRect(row).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

void EndToEndRig::doubleClick(QTreeWidgetItem* row)
{
    TreeWidgetUI* tree = window->treeWidget();
    tree->scrollToItem(row);
    const QPoint centre = tree->visualItemRect(row).center();
    // A person's double click: press, release, then the double-click press and its release.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

bool EndToEndRig::chooseFromContextMenu(QTreeWidgetItem* row, const QString& entry)
{
    TreeWidgetUI* tree = window->treeWidget();
    tree->scrollToItem(row);
    const QPoint at = tree->visualItemRect(row).center();
    MenuChooser chooser;
    // Arranged before the event is sent, because sendEvent does not return until the menu has
    // closed.
    chooser.chooseLater(entry);
    // The right click's menu event; the menu runs its own loop until the chooser picks the entry.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
    return chooser.shown && chooser.offered.contains(entry);
}

void EndToEndRig::enterArchivePassword(const QString& password)
{
    QLineEdit* field = window->catalog()->passwordPrompt()->getLineEdit(0);
    type(field, password);
    window->catalog()->passwordPrompt()->getPushButton(0)->click();
}

bool EndToEndRig::waitIdle(int timeoutMs) const
{
    return QTest::qWaitFor(
        [this]() {
            // Requests count as well: one may still be on its way to the service after the archive
            // work has ended.
            return !ArchiveOperationRunning() && window->bottomDate()->getProgressBar(0)->value() == 100
                && RunningRequestThreads() == 0;
        },
        timeoutMs);
}

bool EndToEndRig::waitForServiceRows(const QString& table, qint64 count, int timeoutMs) const
{
    // Each look runs the service's admin command: a few looks a second are enough.
    QDeadlineTimer deadline(timeoutMs);
    do {
        // More rows than asked for also pass, so a test gives running totals: 1 after the first
        // extraction, 2 after the second.
        if (service.stats().value(table) >= count)
            return true;
        QTest::qWait(200);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace varnix::test
