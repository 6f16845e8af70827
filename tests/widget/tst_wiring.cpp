// The main window's wiring as one table: every connection its constructor makes between the bars, the file tree,
// the dialogs, its own signals and the handlers of the flows. For each row the test counts the connections the
// window added to the signal (beyond what the sending class makes on its own) and then emits the signal, or presses
// its widget, and checks what its handler does. Each area adds its rows to its own part of the table below.
#include "WidgetFixture.h"

#include "account/AccountFlows.h"
#include "account/CanceAccount.h"
#include "account/CancelAccountFlow.h"
#include "account/HelpUI.h"
#include "account/LoginBtnAction.h"
#include "account/LoginFlow.h"
#include "account/NoticeFlow.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/Verification.h"
#include "appearance/AppearanceRoad.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRoad.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"
#include "core/net/Session.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/RenamePasswordUi.h"
#include "dialogs/SelectUsers.h"
#include "dialogs/passWordUI.h"
#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/DocumentPreview.h"
#include "flows/DragOutFlow.h"
#include "flows/EntryEdits.h"
#include "flows/PackRoad.h"
#include "flows/PreviewFlow.h"
#include "flows/SiblingVolumes.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/WindowStyle.h"

#include "core/net/RequestThread.h"
#include "core/platform/DesktopOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

// QObject::receivers is protected; a pointer to it taken through a subclass may be called on any object.
struct Receivers : QObject
{
    // Taking the pointer through the subclass gives it the type of a QObject member, so no
    // Receivers object is ever made and the sender needs no cast. The signal text must be in
    // SIGNAL() form. The result counts connections, not distinct handlers, so a connection made
    // twice raises it by two and the test of the row fails.
    static int of(const QObject* sender, const char* signal) { return (sender->*(&Receivers::receivers))(signal); }
};

// One object of each class whose signals the window connects, built on its own: what such an object connects to
// its own signals is not the window's wiring.
struct Fresh
{
    // Declared first because the initializers below take its address. It owns the widgets held by
    // raw pointer and deletes them in its own destructor, so they must not be deleted separately.
    // The classes held by unique_ptr are built without a parent and are destroyed before it.
    QWidget parent;
    TitleBar* titleBar = new TitleBar(&parent);
    BtnActionBar* actionBar = new BtnActionBar(&parent);
    FileSelectBar* pathBar = new FileSelectBar(&parent);
    // Stands in for two objects of the window, since the quick locations and the user suggestions
    // are both DropDownList. Rows for either one take their baseline count from here.
    DropDownList* dropDown = new DropDownList(&parent);
    TreeWidgetUI* tree = new TreeWidgetUI(&parent);
    BottomDate* statusLine = new BottomDate(&parent);
    SettingSelect* settings = new SettingSelect(&parent);
    std::unique_ptr<CompressUI> compress = std::make_unique<CompressUI>();
    std::unique_ptr<SelectUsers> picker = std::make_unique<SelectUsers>();
    // The constructor argument matters for a fair comparison: the chooser built with 0 is the
    // baseline for the pack chooser and the add-files chooser, 1 for the unpack chooser and 2 for
    // the browse chooser. A new chooser row should use the one built with the same number as its
    // window counterpart.
    std::unique_ptr<SelectDialog> chooser0 = std::make_unique<SelectDialog>(0);
    std::unique_ptr<SelectDialog> chooser1 = std::make_unique<SelectDialog>(1);
    std::unique_ptr<DeCompressUI> decompress = std::make_unique<DeCompressUI>();
    std::unique_ptr<SelectDialog> chooser2 = std::make_unique<SelectDialog>(2);
    std::unique_ptr<passWordUI> password = std::make_unique<passWordUI>();
    std::unique_ptr<RenamePasswordUi> rename = std::make_unique<RenamePasswordUi>();
    std::unique_ptr<LoginBtnAction> login = std::make_unique<LoginBtnAction>();
    std::unique_ptr<QuitLoginUI> quitLogin = std::make_unique<QuitLoginUI>();
    std::unique_ptr<CanceAccount> cancelAccount = std::make_unique<CanceAccount>();
    std::unique_ptr<Verification> verification = std::make_unique<Verification>();
    std::unique_ptr<HelpUI> help = std::make_unique<HelpUI>();
    std::unique_ptr<QueryUi> query = std::make_unique<QueryUi>();
};

// The window under test with the seams of a test run and the helpers the rows share.
struct Rig
{
    // The real engine: the store's token goes through its string cipher.
    Rig()
        : fx(WidgetFixture::Engine::Real)
    {
        // The recording opener has to be installed before the window is built, so that a page
        // opened at any point of the window's life lands in `links` and not in the desktop's
        // browser.
        DesktopOpener::setInstance(&links);
        w = fx.build();
    }
    // The body of a destructor runs before the members are destroyed, so the global pointer to
    // `links` is cleared while `links` still exists. The fixture goes after `links`, and nothing
    // it does on the way down can reach a dead opener.
    ~Rig() { DesktopOpener::setInstance(nullptr); }

    // The start-up requests are over and the start folder is listed.
    bool settle() { return fx.waitForStartup(false, 30000); }

    // Shows both popups so that popupsHidden() afterwards proves something about each of them. A
    // handler that hides just one would otherwise pass when the other had never been open.
    void showPopups()
    {
        w->settingSelect()->show();
        w->fileViews()->quickLocations()->show();
    }
    // Uses isHidden() and not !isVisible(): a child shown inside a window that is itself not shown
    // is neither visible nor hidden. With !isVisible() this check would hold even before the
    // handler ran, and the rows using it would prove nothing.
    bool popupsHidden() const { return w->settingSelect()->isHidden() && w->fileViews()->quickLocations()->isHidden(); }
    QString pathLine() const { return w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->text(); }
    bool boxShown(const QString& text) const { return fx.boxes.texts().contains(text); }
    // Polls what the service has recorded, letting events run between looks, and gives up with
    // false after 30 seconds. Only the end of the path is compared, so the base address plays no
    // part. The whole recording is searched, not just requests made after this call, so the path
    // should be one that nothing earlier in the row sends.
    bool requestSent(const QString& path) const
    {
        return QTest::qWaitFor(
            [this, path]() {
                for (const RecordedRequest& request : fx.service.requests()) {
                    if (request.path.endsWith(path.toUtf8()))
                        return true;
                }
                return false;
            },
            30000);
    }
    // A folder row of the main tree, as a listing makes it (`path` is a folder).
    QTreeWidgetItem* folderRow(const QString& path) { return AddListingRow(*w, path); }
    // The main tree lists `folder`: a row for `name` is there.
    bool listed(const QString& name) const
    {
        // Both conditions are needed. A row may be left over from the previous listing while a new
        // one is being read, and an idle listing may belong to a folder without the name. The
        // match is exact and on the first column. It returns false after 30 seconds.
        return QTest::qWaitFor(
            [this, name]() {
                return !w->folderListing()->isBusy()
                    && !w->treeWidget()->findItems(name, Qt::MatchExactly, 0).isEmpty();
            },
            30000);
    }

    // The tree shows the root level of `archive` (its rows are the test's own).
    void showArchive(const QString& archive)
    {
        // Puts the window into the state of an open archive by setting the mode, the path and the
        // folder level directly. No catalog is read and the file need not exist, so rows can reach
        // the archive branch of a handler without making an archive. A row that needs entries in
        // the tree adds them itself.
        w->treeWidget()->m_archiveMode = true;
        w->openArchive()->setArchivePath(archive);
        w->openArchive()->setFolderLevels({0});
    }

    // The member order is part of the teardown: the fixture is declared first and is therefore
    // destroyed last, after the opener has been unregistered by the destructor above.
    WidgetFixture fx;
    RecordingDesktopOpener links;
    // Borrowed from the fixture's build() and not deleted here. It is null only until the
    // constructor body has run, so the helpers can use it without a check.
    Widget* w = nullptr;
};

using Pick = std::function<QObject*(Widget&)>;
using PickFresh = std::function<QObject*(Fresh&)>;
using Exercise = std::function<void(Rig&)>;

// One connection point of the window. connection() uses `pick` and `fresh` to find the two objects
// whose counts it subtracts, then runs `exercise`. QVERIFY and QCOMPARE inside `exercise` return
// from that lambda only. This works because running it is the last thing connection() does.
struct Row
{
    const char* sender; // as the table names it
    const char* signal; // SIGNAL() form
    // Appears in the name of the test row and nowhere else, so it is free text. A lambda that does
    // two jobs is described by both and still counts as one connection.
    const char* handler; // what the window runs
    // Counts connect calls, not functions reached. The title bar's sendMaxMin() row is 1 although
    // it names two actions, while button 5 of the packing dialog and the skin chooser's
    // sendBackground() are 2 because two separate connections exist.
    int handlers; // connections the window makes to this signal
    Pick pick;
    // May be null only when the sender has no receivers of its own for this signal, because
    // connection() then subtracts 0. If the sending class later connects to its own signal, the
    // row fails with a count that is too high until a baseline is given.
    PickFresh fresh; // the same object built on its own, or null when nothing else connects to it
    Exercise exercise; // emits or presses, then checks (QVERIFY and friends)
};

// Makes a folder by writing one file into it and returns the folder's absolute path. The file has
// a fixed name, so a row that enters the folder can wait for "inside.txt" to know the listing is
// really that of this folder. The name may be nested, as in "up/below".
QString TempFolder(Rig& rig, const QString& name)
{
    const QString file = rig.fx.folders.writeFile(name + QStringLiteral("/inside.txt"), "x");
    return QFileInfo(file).absolutePath();
}

// ---- network status ----

QList<Row> NetworkRows()
{
    // Each of these functions returns its rows by value and captures no window, so the table can
    // be built at any time, even before a Rig exists. The objects are looked up only when
    // connection() calls `pick` with the window of that run.
    return {
        {"NetworkStatus::instance()", SIGNAL(onlineChanged(bool)), "OnNetworkUpdate", 1,
         [](Widget&) -> QObject* { return &NetworkStatus::instance(); }, nullptr,
         [](Rig& r) {
             // The change is made from the GUI thread. The handler must show its box and also
             // carry the state into the session, so both are checked. The other direction, a
             // report from another thread, has a test of its own further down.
             r.fx.network.setOnline(false);
             QVERIFY(r.fx.boxes.waitForBoxes(1));
             QVERIFY(r.boxShown(QStringLiteral("网络已经断开，请检查网络！")));
             QVERIFY(!r.w->session()->isOnline());
         }},
    };
}

// ---- title bar ----

QList<Row> TitleBarRows()
{
    // Shared by the rows whose sender is the title bar itself. The return type is written out
    // because the lambda must yield a QObject pointer, not the derived type, to read the same as
    // the other pickers.
    const auto titleBar = [](Widget& w) -> QObject* { return w.titleBar(); };
    const auto freshTitleBar = [](Fresh& f) -> QObject* { return f.titleBar; };
    return {
        {"titleBar()", SIGNAL(sendMaxMin()), "ResizeQuickLocations, HidePopups", 1, titleBar, freshTitleBar,
         [](Rig& r) {
             r.showPopups();
             // Emitting a signal from outside its class is allowed since signals are public.
             // Direct connections within one thread run the handler before the emission returns,
             // which is why the checks follow at once and most short rows here need no waiting.
             emit r.w->titleBar()->sendMaxMin();
             QVERIFY(r.popupsHidden());
             const QLineEdit* line = r.w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect);
             // The drop-down has to follow the path line when the window changes size: one pixel
             // wider than the line and a fixed height that goes through the style's scaling. The
             // width is read after the signal, so it is the current one.
             QCOMPARE(r.w->fileViews()->quickLocations()->size(), QSize(line->width() + 1, WindowStyle::scaled(80)));
         }},
        {"titleBar()", SIGNAL(clicked()), "HidePopups", 1, titleBar, freshTitleBar,
         [](Rig& r) {
             r.showPopups();
             emit r.w->titleBar()->clicked();
             QVERIFY(r.popupsHidden());
         }},
        {"titleBar()", SIGNAL(max()), "settings menu place, maximised", 1, titleBar, freshTitleBar,
         [](Rig& r) {
             emit r.w->titleBar()->max();
             // The menu's left edge is derived from the window's present width, so a window 1000
             // pixels wide puts it at 830. The width is read from the window itself, so the row
             // does not depend on the start size.
             QCOMPARE(r.w->menuPosition().menuX(), r.w->width() - 170);
             QVERIFY(!r.w->menuPosition().windowNormal());
         }},
        {"titleBar()", SIGNAL(restore()), "settings menu place, normal", 1, titleBar, freshTitleBar,
         [](Rig& r) {
             // Maximises first so that restore() has something to undo. Without this step the
             // normal flag could already be set and the row would pass with a handler that does
             // nothing.
             emit r.w->titleBar()->max();
             emit r.w->titleBar()->restore();
             QVERIFY(r.w->menuPosition().windowNormal());
             QCOMPARE(r.w->menuPosition().menuX(), r.w->menuPosition().menuXNormal());
         }},
        {"titleBar() button 0", SIGNAL(clicked(bool)), "OnLoginButton", 1,
         [](Widget& w) -> QObject* { return w.titleBar()->getPushButton(0); },
         [](Fresh& f) -> QObject* { return f.titleBar->getPushButton(0); },
         [](Rig& r) {
             // The popups are opened beforehand because the handler has two effects, opening the
             // login panel and closing what is open, and the second could not be seen otherwise.
             r.showPopups();
             r.w->titleBar()->getPushButton(0)->click();
             QVERIFY(r.w->accountWindows()->login()->isVisible());
             QVERIFY(r.popupsHidden());
         }},
        {"titleBar() button 1", SIGNAL(clicked(bool)), "settings menu slide-in", 1,
         [](Widget& w) -> QObject* { return w.titleBar()->getPushButton(1); },
         [](Fresh& f) -> QObject* { return f.titleBar->getPushButton(1); },
         [](Rig& r) {
             // The menu shows and hides with its window: a second click on a shown window's button hides it.
             r.w->show();
             // click() goes through the button as a user's press would, so it also proves that the
             // button is enabled. The two presses run the same handler, which has to look at the
             // present state of the menu to decide between showing and hiding.
             r.w->titleBar()->getPushButton(1)->click();
             QVERIFY(r.w->settingSelect()->isVisible());
             r.w->titleBar()->getPushButton(1)->click();
             QVERIFY(r.w->settingSelect()->isHidden());
         }},
        {"titleBar() button 2", SIGNAL(clicked(bool)), "OnFeedbackButton", 1,
         [](Widget& w) -> QObject* { return w.titleBar()->getPushButton(2); },
         [](Fresh& f) -> QObject* { return f.titleBar->getPushButton(2); },
         [](Rig& r) {
             // Works like the login button's row, but with the feedback window as the target.
             r.showPopups();
             r.w->titleBar()->getPushButton(2)->click();
             QVERIFY(r.w->accountWindows()->help()->isVisible());
             QVERIFY(r.popupsHidden());
         }},
    };
}

// ---- tool bar ----

QList<Row> ToolBarRows()
{
    return {
        {"actionBar()", SIGNAL(clicked()), "HidePopups", 1, [](Widget& w) -> QObject* { return w.actionBar(); },
         [](Fresh& f) -> QObject* { return f.actionBar; },
         [](Rig& r) {
             // The settings menu and the quick locations must both close on a click on an empty
             // part of the tool bar, so the row opens both first.
             r.showPopups();
             emit r.w->actionBar()->clicked();
             QVERIFY(r.popupsHidden());
         }},
        {"actionBar() tool button 0", SIGNAL(clicked(bool)), "OnCompressButton", 1,
         [](Widget& w) -> QObject* { return w.actionBar()->getToolButton(0); },
         [](Fresh& f) -> QObject* { return f.actionBar->getToolButton(0); },
         [](Rig& r) {
             // Nothing selected in a disk listing: the file chooser asks what to pack.
             r.w->treeWidget()->clearSelection();
             // The start folder is already listed at this point, so a leftover selection would
             // lead the handler to other input. Clearing it selects the branch that asks for
             // files.
             r.w->actionBar()->getToolButton(0)->click();
             QVERIFY(r.w->packRoad()->packChooser()->isVisible());
         }},
        {"actionBar() tool button 2", SIGNAL(clicked(bool)), "OnDeleteButton", 1,
         [](Widget& w) -> QObject* { return w.actionBar()->getToolButton(2); },
         [](Fresh& f) -> QObject* { return f.actionBar->getToolButton(2); },
         [](Rig& r) {
             // An archive's level with no row selected: nothing to delete.
             r.showArchive(r.fx.folders.path(QStringLiteral("shown.vnx")));
             // The delete button must not act on an earlier selection. With the archive mode set
             // and nothing selected, a box is the whole expected effect, and the archive's path
             // need not point to a real file.
             r.w->treeWidget()->clearSelection();
             r.w->actionBar()->getToolButton(2)->click();
             QVERIFY(r.boxShown(QStringLiteral("请选择vnx文件")));
         }},
        {"actionBar() tool button 3", SIGNAL(clicked(bool)), "OnQueryButton", 1,
         [](Widget& w) -> QObject* { return w.actionBar()->getToolButton(3); },
         [](Fresh& f) -> QObject* { return f.actionBar->getToolButton(3); },
         [](Rig& r) {
             // The run is not logged in, so the query is turned into a login: first the message,
             // then the panel. The message texts about logging in differ between handlers in the
             // closing mark (none, half-width or full-width) and are compared as they stand, so
             // they must not be unified here alone.
             r.w->actionBar()->getToolButton(3)->click();
             QVERIFY(r.boxShown(QStringLiteral("请先登录账号!")));
             QVERIFY(r.w->accountWindows()->login()->isVisible());
         }},
        {"actionBar() tool button 5", SIGNAL(clicked(bool)), "OnHelpButton", 1,
         [](Widget& w) -> QObject* { return w.actionBar()->getToolButton(5); },
         [](Fresh& f) -> QObject* { return f.actionBar->getToolButton(5); },
         [](Rig& r) {
             // The opener records the address instead of opening it. Exactly one page is expected,
             // and only the end of its path is checked, so the host may be configured differently.
             r.w->actionBar()->getToolButton(5)->click();
             QCOMPARE(r.links.opened.size(), 1);
             QVERIFY(r.links.opened.first().path().endsWith(QStringLiteral("/help")));
         }},
    };
}

// ---- path bar and quick locations ----

QList<Row> PathBarRows()
{
    return {
        {"pathBar()", SIGNAL(clicked()), "hides the settings menu", 1,
         [](Widget& w) -> QObject* { return w.pathBar(); }, [](Fresh& f) -> QObject* { return f.pathBar; },
         [](Rig& r) {
             // Only the settings menu is opened and checked here. The quick locations belong to
             // the path bar's own toggle, which the next row covers, so this handler is not
             // expected to touch them.
             r.w->settingSelect()->show();
             emit r.w->pathBar()->clicked();
             QVERIFY(r.w->settingSelect()->isHidden());
         }},
        {"pathBar()", SIGNAL(sendisclicked()), "ToggleQuickLocations", 1,
         [](Widget& w) -> QObject* { return w.pathBar(); }, [](Fresh& f) -> QObject* { return f.pathBar; },
         [](Rig& r) {
             // The window must be shown because isVisible() is true only when all parents are
             // visible as well. The first emission has to fill the list as well as show it, and
             // the second has to close it again.
             r.w->show();
             emit r.w->pathBar()->sendisclicked();
             QVERIFY(r.w->fileViews()->quickLocations()->isVisible());
             QVERIFY(r.w->fileViews()->quickLocations()->getListWidget(0)->count() > 0);
             emit r.w->pathBar()->sendisclicked();
             QVERIFY(r.w->fileViews()->quickLocations()->isHidden());
         }},
        {"pathBar() EditFileSelect line", SIGNAL(returnPressed()), "OnPathEntered", 1,
         [](Widget& w) -> QObject* { return w.pathBar()->getLineEdit(FileSelectBar::EditFileSelect); },
         [](Fresh& f) -> QObject* { return f.pathBar->getLineEdit(FileSelectBar::EditFileSelect); },
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("typed"));
             QLineEdit* line = r.w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect);
             // setText() does not send returnPressed(), so the signal is emitted by hand. The
             // handler takes the folder from the line itself, as the signal carries no text. The
             // listing runs on after the emission and is waited for.
             line->setText(folder);
             emit line->returnPressed();
             QVERIFY(r.listed(QStringLiteral("inside.txt")));
         }},
        {"pathBar() UpButton", SIGNAL(clicked(bool)), "OnPathBarUpButton", 1,
         [](Widget& w) -> QObject* { return w.pathBar()->getToolButton(FileSelectBar::UpButton); },
         [](Fresh& f) -> QObject* { return f.pathBar->getToolButton(FileSelectBar::UpButton); },
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("up/below"));
             // The tree is emptied first so that the row "below" can only come from the new
             // listing. The path goes from ".../up/below" to ".../up", and that folder contains
             // "below". The line changes at once while the listing needs waiting.
             r.w->folderListing()->clearTree();
             r.w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->setText(folder);
             r.w->pathBar()->getToolButton(FileSelectBar::UpButton)->click();
             QCOMPARE(r.pathLine(), QFileInfo(folder).absolutePath());
             QVERIFY(r.listed(QStringLiteral("below")));
         }},
        {"pathBar() SearchButton", SIGNAL(clicked(bool)), "SearchEntries", 1,
         [](Widget& w) -> QObject* { return w.pathBar()->getToolButton(FileSelectBar::SearchButton); },
         [](Fresh& f) -> QObject* { return f.pathBar->getToolButton(FileSelectBar::SearchButton); },
         [](Rig& r) {
             // The button is enabled while an archive is shown; its signal is what counts here.
             emit r.w->pathBar()->getToolButton(FileSelectBar::SearchButton)->clicked();
             // click() does nothing on a disabled button, so the signal is emitted directly. The
             // search line was left empty, and the handler answers that with a box before it looks
             // at any entries.
             QVERIFY(r.boxShown(QStringLiteral("请输入文件名!")));
         }},
        {"fileViews()->quickLocations()", SIGNAL(sendDoubleClickedText(QString, QListWidgetItem*)),
         "OnQuickLocationChosen", 1, [](Widget& w) -> QObject* { return w.fileViews()->quickLocations(); },
         [](Fresh& f) -> QObject* { return f.dropDown; },
         [](Rig& r) {
             r.w->fileViews()->quickLocations()->show();
             // The item pointer is null and the folder does not exist, so the row shows that the
             // path line takes the text argument as given. A handler changed to read the item
             // would have to cope with null here.
             emit r.w->fileViews()->quickLocations()->sendDoubleClickedText(QStringLiteral("/chosen"), nullptr);
             QCOMPARE(r.pathLine(), QStringLiteral("/chosen"));
             QVERIFY(r.w->fileViews()->quickLocations()->isHidden());
         }},
        {"fileViews()->quickLocations() list widget 0", SIGNAL(itemDoubleClicked(QListWidgetItem*)),
         "EnterQuickLocation", 1,
         [](Widget& w) -> QObject* { return w.fileViews()->quickLocations()->getListWidget(0); },
         [](Fresh& f) -> QObject* { return f.dropDown->getListWidget(0); },
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("location"));
             QListWidget* list = r.w->fileViews()->quickLocations()->getListWidget(0);
             // Constructing the item with the list appends it and hands it over to the list, so it
             // is not deleted here. Unlike the row before, this one uses a real folder, because
             // entering it must produce a listing.
             auto* row = new QListWidgetItem(folder, list);
             emit list->itemDoubleClicked(row);
             QCOMPARE(r.pathLine(), folder);
             QVERIFY(r.listed(QStringLiteral("inside.txt")));
         }},
    };
}

// ---- file tree ----

QList<Row> FileTreeRows()
{
    const auto tree = [](Widget& w) -> QObject* { return w.treeWidget(); };
    const auto freshTree = [](Fresh& f) -> QObject* { return f.tree; };
    return {
        {"treeWidget()", SIGNAL(itemClicked(QTreeWidgetItem*, int)), "HidePopups", 1, tree, freshTree,
         [](Rig& r) {
             r.showPopups();
             // The handler only hides the popups and needs neither the item nor the column, so
             // null is enough. If it ever starts using the item, this row has to pass a real one.
             emit r.w->treeWidget()->itemClicked(nullptr, 0);
             QVERIFY(r.popupsHidden());
         }},
        {"treeWidget()", SIGNAL(clickNull()), "HidePopups", 1, tree, freshTree,
         [](Rig& r) {
             r.showPopups();
             emit r.w->treeWidget()->clickNull();
             QVERIFY(r.popupsHidden());
         }},
        {"treeWidget()", SIGNAL(itemSelectionChanged()), "OnTreeSelectionChanged", 1, tree, freshTree,
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("selected"));
             QTreeWidgetItem* row = r.folderRow(folder);
             QSignalSpy paths(r.w->fileViews(), &FileViewsRoad::SendSelectPaths);
             r.w->treeWidget()->clearSelection();
             // Adding the row and clearing the selection may already have reported paths. Emptying
             // the spy here leaves only what setCurrentItem() causes. The last report is compared,
             // so intermediate ones sent while the selection settles do no harm.
             paths.clear();
             // A click's selection: the row becomes the current one and the only one selected.
             r.w->treeWidget()->setCurrentItem(row);
             QVERIFY(!paths.isEmpty());
             QCOMPARE(paths.last().first().value<QVector<QString>>(), QVector<QString> {folder});
         }},
        {"treeWidget()", SIGNAL(doubleclick(QTreeWidgetItem*)), "OnTreeItemDoubleClicked", 1, tree, freshTree,
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("entered"));
             // The row is made the way a listing makes it, so the handler finds the folder's path
             // in the same place as in real use. The path line must follow at once and the
             // contents after the listing ends.
             emit r.w->treeWidget()->doubleclick(r.folderRow(folder));
             QCOMPARE(r.pathLine(), folder);
             QVERIFY(r.listed(QStringLiteral("inside.txt")));
         }},
        {"treeWidget()", SIGNAL(SendFiles(QVector<QString>)), "OnFilesDropped", 1, tree, freshTree,
         [](Rig& r) {
             // A drop on a disk listing copies into the listed folder.
             const QString target = TempFolder(r, QStringLiteral("drop-target"));
             const QString dropped = r.fx.folders.writeFile(QStringLiteral("elsewhere/dropped.txt"), "d");
             // The drop's destination is taken from the path line, so the line is set without
             // listing the folder. The copy is not finished when the signal returns, so the row
             // waits for the file to appear.
             r.w->pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->setText(target);
             emit r.w->treeWidget()->SendFiles({dropped});
             QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target + QStringLiteral("/dropped.txt")), 30000);
         }},
        {"treeWidget()", SIGNAL(SendAddFile()), "OnTreeAddFile", 1, tree, freshTree,
         [](Rig& r) {
             r.showArchive(r.fx.folders.path(QStringLiteral("shown.vnx")));
             // Adding is a matter of the open archive, so the archive state is set up before the
             // signal. The handler only opens the chooser. What is done with the chosen files is
             // tested with the chooser's own signal.
             emit r.w->treeWidget()->SendAddFile();
             QVERIFY(r.w->entryEdits()->addFilesChooser()->isVisible());
         }},
        {"treeWidget()", SIGNAL(SendResetFile()), "OnTreeRename", 1, tree, freshTree,
         [](Rig& r) {
             r.showArchive(r.fx.folders.path(QStringLiteral("shown.vnx")));
             // Only the opening of the dialog is checked here. Its two buttons have rows of their
             // own among the unpacking rows.
             emit r.w->treeWidget()->SendResetFile();
             QVERIFY(r.w->entryEdits()->renameDialog()->isVisible());
         }},
        {"treeWidget()", SIGNAL(getMousePath()), "OnGetMousePath", 1, tree, freshTree,
         [](Rig& r) {
             // The drag-target library is asked on a thread of its own; without one in the program folder the
             // answer is empty.
             QSignalSpy answered(r.w->dragOut(), &DragOutFlow::DecFileToDragPath);
             // The spy must exist before the signal is sent, because the answer is an emission and
             // would be lost otherwise. wait() runs the event loop, which an answer coming from
             // another thread needs in order to be delivered.
             emit r.w->treeWidget()->getMousePath();
             QVERIFY(answered.wait(30000));
             QCOMPARE(answered.first().first().toString(), QString());
         }},
    };
}

// ---- status line and settings menu ----

QList<Row> StatusLineRows()
{
    return {
        {"bottomDate()", SIGNAL(clicked()), "HidePopups", 1, [](Widget& w) -> QObject* { return w.bottomDate(); },
         [](Fresh& f) -> QObject* { return f.statusLine; },
         [](Rig& r) {
             r.showPopups();
             // The status line covers the bottom of the window, so a click there must close the
             // same two popups as a click on the bars.
             emit r.w->bottomDate()->clicked();
             QVERIFY(r.popupsHidden());
         }},
        {"settingSelect()", SIGNAL(clickedlist()), "OnSettingsMenuItem", 1,
         [](Widget& w) -> QObject* { return w.settingSelect(); }, [](Fresh& f) -> QObject* { return f.settings; },
         [](Rig& r) {
             // The logged-in menu's row.
             QListWidget* list = r.w->settingSelect()->getListWidget(0);
             list->addItem(QStringLiteral("退出登录"));
             // clickedlist() carries no argument, so the choice is passed on through the list's
             // current row. The item was appended, which makes its index count() - 1 whatever the
             // menu already holds. The handler must open the confirmation and close the menu.
             list->setCurrentRow(list->count() - 1);
             r.w->settingSelect()->show();
             emit r.w->settingSelect()->clickedlist();
             QVERIFY(r.w->accountWindows()->quitLogin()->isVisible());
             QVERIFY(r.w->settingSelect()->isHidden());
         }},
    };
}

// ---- packing dialog, advanced settings, user picker, choosers (the handlers are the pack road's) ----

QList<Row> PackingRows()
{
    // A small factory: button(3) yields a picker that will fetch the button with key 3 from
    // whatever window it is given. The key is captured by copy because the returned function
    // outlives this call. freshButton() does the same on the dialog of the baseline objects, and
    // the two must be given the same key in a row.
    const auto button
        = [](int key) -> Pick { return [key](Widget& w) { return w.packRoad()->dialog()->getPushButton(key); }; };
    const auto freshButton
        = [](int key) -> PickFresh { return [key](Fresh& f) { return f.compress->getPushButton(key); }; };
    const auto dialog = [](Widget& w) -> QObject* { return w.packRoad()->dialog(); };
    const auto freshDialog = [](Fresh& f) -> QObject* { return f.compress.get(); };
    return {
        {"packRoad()->dialog() button 1", SIGNAL(clicked(bool)), "OnCompressDialogOk", 1, button(1), freshButton(1),
         [](Rig& r) {
             // The dialog's own check passes (a name and a volume); the window's then finds the passwords differ.
             CompressUI* d = r.w->packRoad()->dialog();
             // Line edits 0 and 7 hold the two passwords, which here differ in the last letter
             // only. The row does not show the dialog itself, yet it has to be visible after the
             // message, so the handler must not close it on this failure.
             d->getcombobox(CompressCombo)->setEditText(r.fx.folders.path(QStringLiteral("new.vnx")));
             d->getLineedit(0)->setText(QStringLiteral("abcdef"));
             d->getLineedit(7)->setText(QStringLiteral("abcdeg"));
             d->getPushButton(1)->click();
             QVERIFY(r.boxShown(QStringLiteral("两次输入的密码不一致！")));
             QVERIFY(d->isVisible());
         }},
        {"packRoad()->dialog() button 2", SIGNAL(clicked(bool)), "OnCompressCancel", 1, button(2), freshButton(2),
         [](Rig& r) {
             CompressUI* d = r.w->packRoad()->dialog();
             d->show();
             // An entry is added so that an empty list afterwards proves the clean-up. The exit
             // code must still be -1, while rows that do end the program wait for 0: cancelling in
             // a window that was opened normally must not quit.
             d->getcombobox(CompressCombo)->addItem(QStringLiteral("kept.vnx"));
             d->getPushButton(2)->click();
             QVERIFY(d->isHidden());
             QCOMPARE(d->getcombobox(CompressCombo)->count(), 0);
             QCOMPARE(r.fx.processes.exitCode, -1);
         }},
        {"packRoad()->dialog() button 3", SIGNAL(clicked(bool)), "OnChooseFilesToCompress", 1, button(3),
         freshButton(3),
         [](Rig& r) {
             // Opens the chooser that belongs to the dialog's browse button. It is a different
             // object from the pack chooser of the tool bar and sends a different signal, which
             // has its own row below.
             r.w->packRoad()->dialog()->getPushButton(3)->click();
             QVERIFY(r.w->packRoad()->browseChooser()->isVisible());
         }},
        {"packRoad()->dialog() button 4", SIGNAL(clicked(bool)), "OnCompressUsersButton", 1, button(4), freshButton(4),
         [](Rig& r) {
             // Without a login there are no users to choose from, so the handler shows its message
             // and opens the login panel.
             r.w->packRoad()->dialog()->getPushButton(4)->click();
             QVERIFY(r.boxShown(QStringLiteral("请先登录账号!")));
             QVERIFY(r.w->accountWindows()->login()->isVisible());
         }},
        {"packRoad()->dialog() button 5", SIGNAL(clicked(bool)), "OnCompressUsersTab, then OnRemoveCompressUser", 2,
         button(5), freshButton(5),
         [](Rig& r) {
             // The order shows in what the two handlers change: the tab first, then the list.
             CompressUI* d = r.w->packRoad()->dialog();
             QListWidget* users = d->getListWidget(0);
             users->addItems({QStringLiteral("a(1)"), QStringLiteral("b(2)")});
             // Sets the start state before the two observers are attached: row 0 is current so
             // there is something to remove, and tab 0 is current so the change to tab 1 really
             // sends currentChanged(). From here on only the button's effects are recorded. Of
             // "a(1)" and "b(2)" the second must be left.
             users->setCurrentRow(0);
             d->getTabWidget(0)->setCurrentIndex(0);
             QStringList order;
             QObject::connect(d->getTabWidget(0), &QTabWidget::currentChanged, users,
                              [&order]() { order << QStringLiteral("tab"); });
             QObject::connect(users->model(), &QAbstractItemModel::rowsRemoved, users,
                              [&order]() { order << QStringLiteral("removed"); });
             d->getPushButton(5)->click();
             QCOMPARE(order, (QStringList {QStringLiteral("tab"), QStringLiteral("removed")}));
             QCOMPARE(d->getTabWidget(0)->currentIndex(), 1);
             QCOMPARE(users->count(), 1);
             QCOMPARE(users->item(0)->text(), QStringLiteral("b(2)"));
         }},
        {"packRoad()->dialog() button 6", SIGNAL(clicked(bool)), "OnAddMacRow", 1, button(6), freshButton(6),
         [](Rig& r) {
             r.w->packRoad()->dialog()->getPushButton(6)->click();
             // The device list starts empty, so a single row afterwards is the one that the button
             // added. What the row contains is not checked.
             QCOMPARE(r.w->packRoad()->dialog()->getListWidget(Maclist)->count(), 1);
         }},
        {"packRoad()->dialog() button 7", SIGNAL(clicked(bool)), "OnClearDevicesButton", 1, button(7), freshButton(7),
         [](Rig& r) {
             QListWidget* devices = r.w->packRoad()->dialog()->getListWidget(Maclist);
             // Two entries are used so that a handler removing just the current one would leave a
             // row behind and fail.
             devices->addItems({QStringLiteral("00-11-22-33-44-55"), QStringLiteral("66-77-88-99-AA-BB")});
             r.w->packRoad()->dialog()->getPushButton(7)->click();
             QCOMPARE(devices->count(), 0);
         }},
        {"packRoad()->dialog() button 8", SIGNAL(clicked(bool)), "OnAdvancedButton", 1, button(8), freshButton(8),
         [](Rig& r) {
             // The advanced settings need a login too. The second check makes sure that the
             // message replaces the window and does not just come before it.
             r.w->packRoad()->dialog()->getPushButton(8)->click();
             QVERIFY(r.boxShown(QStringLiteral("请先登录账号！")));
             QVERIFY(r.w->packRoad()->advancedWindow()->isHidden());
         }},
        {"packRoad()->dialog()", SIGNAL(SendNeedLogin()), "OnNeedLogin", 1, dialog, freshDialog,
         [](Rig& r) {
             // The dialog has already told the user why a login is needed, so the handler opens
             // the panel without a message. The count of 0 holds only because connection() empties
             // the recorded boxes before it runs the row.
             emit r.w->packRoad()->dialog()->SendNeedLogin();
             QVERIFY(r.w->accountWindows()->login()->isVisible());
             QCOMPARE(r.fx.boxes.count(), 0);
         }},
        {"packRoad()->dialog()", SIGNAL(CloseCompressUi()), "OnCloseCompressUi", 1, dialog, freshDialog,
         [](Rig& r) {
             // The user picker is a window that goes with the dialog, so it must not stay open
             // after the dialog has closed. As with the cancel button, the program keeps running.
             r.w->packRoad()->userPicker()->show();
             emit r.w->packRoad()->dialog()->CloseCompressUi();
             QVERIFY(r.w->packRoad()->userPicker()->isHidden());
             QCOMPARE(r.fx.processes.exitCode, -1);
         }},
        {"packRoad()->packChooser()", SIGNAL(sendSelectedPaths(QVector<QString>)), "OnCompressPathsChosen", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->packChooser(); },
         [](Fresh& f) -> QObject* { return f.chooser0.get(); },
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("chosen"));
             // The suggested archive name is the chosen path with ".vnx" added, so ".../chosen"
             // becomes ".../chosen.vnx". The chosen paths themselves are kept by the pack road for
             // the later packing and are compared in full.
             emit r.w->packRoad()->packChooser()->sendSelectedPaths({folder});
             QVERIFY(r.w->packRoad()->dialog()->isVisible());
             QCOMPARE(r.w->packRoad()->dialog()->getcombobox(CompressCombo)->currentText(),
                      folder + QStringLiteral(".vnx"));
             QCOMPARE(r.w->packRoad()->compressPaths(), QVector<QString> {folder});
         }},
        {"packRoad()->browseChooser()", SIGNAL(sendCompressPaths(QVector<QString>)), "OnSendCompressPaths", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->browseChooser(); },
         [](Fresh& f) -> QObject* { return f.chooser2.get(); },
         [](Rig& r) {
             const QString folder = TempFolder(r, QStringLiteral("browsed"));
             // Choosing through the dialog's browse button leads to the same naming rule as the
             // tool bar's chooser: ".../browsed" gives ".../browsed.vnx".
             emit r.w->packRoad()->browseChooser()->sendCompressPaths({folder});
             QCOMPARE(r.w->packRoad()->dialog()->getcombobox(CompressCombo)->currentText(),
                      folder + QStringLiteral(".vnx"));
         }},
        {"packRoad()->userPicker() button 0", SIGNAL(clicked(bool)), "OnSelectUsersSearch", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->userPicker()->getPushButton(0); },
         [](Fresh& f) -> QObject* { return f.picker->getPushButton(0); },
         [](Rig& r) {
             // The picker's search goes to the service, so without a login it ends in the message
             // and no list.
             r.w->packRoad()->userPicker()->getPushButton(0)->click();
             QVERIFY(r.boxShown(QStringLiteral("请先登录账号")));
         }},
        {"packRoad()->userPicker()", SIGNAL(sendcloseuserselect()), "OnSelectUsersClosed", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->userPicker(); },
         [](Fresh& f) -> QObject* { return f.picker.get(); },
         [](Rig& r) {
             // Closing the picker must leave nothing of the last search: the typed text is emptied
             // and the suggestion list hidden. The text is put in first so that the emptiness
             // afterwards is an effect.
             r.w->packRoad()->userPicker()->getLineEdit(0)->setText(QStringLiteral("ann"));
             emit r.w->packRoad()->userPicker()->sendcloseuserselect();
             QVERIFY(r.w->packRoad()->userPicker()->getLineEdit(0)->text().isEmpty());
             QVERIFY(r.w->packRoad()->userSuggestions()->isHidden());
         }},
        {"packRoad()->userPicker()", SIGNAL(ClickedTheUi()), "OnSelectUsersClicked", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->userPicker(); },
         [](Fresh& f) -> QObject* { return f.picker.get(); },
         [](Rig& r) {
             // Both windows are shown because the handler concerns a click on the picker while
             // suggestions are open. The list may go only in a later event, so the row waits
             // instead of checking at once.
             r.w->packRoad()->userPicker()->show();
             r.w->packRoad()->userSuggestions()->show();
             emit r.w->packRoad()->userPicker()->ClickedTheUi();
             QTRY_VERIFY_WITH_TIMEOUT(r.w->packRoad()->userSuggestions()->isHidden(), 30000);
         }},
        {"packRoad()->userPicker() tree widget 0", SIGNAL(itemDoubleClicked(QTreeWidgetItem*, int)),
         "OnSelectUserDoubleClicked", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->userPicker()->getTreeWidget(0); },
         [](Fresh& f) -> QObject* { return f.picker->getTreeWidget(0); },
         [](Rig& r) {
             // The name shown in the dialog is built from the first two columns, "Carol" and
             // "C-3", giving "Carol(C-3)". The third column does not appear in it. The numeric id
             // travels in the item's user data. After addTopLevelItem() the tree owns the item.
             auto* recent = new QTreeWidgetItem(QStringList {"Carol", "C-3", "r"});
             recent->setData(0, Qt::UserRole, 33);
             r.w->packRoad()->userPicker()->getTreeWidget(0)->addTopLevelItem(recent);
             emit r.w->packRoad()->userPicker()->getTreeWidget(0)->itemDoubleClicked(recent, 1);
             QListWidget* users = r.w->packRoad()->dialog()->getListWidget(0);
             QCOMPARE(users->count(), 1);
             QCOMPARE(users->item(0)->text(), QStringLiteral("Carol(C-3)"));
         }},
        {"packRoad()->userPicker() line edit 0", SIGNAL(textChanged(QString)), "OnSelectUsersTextChanged", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->userPicker()->getLineEdit(0); },
         [](Fresh& f) -> QObject* { return f.picker->getLineEdit(0); },
         [](Rig& r) {
             r.w->packRoad()->userPicker()->show();
             // setText() sends textChanged() itself, so no emission by hand is needed. The hint
             // label must vanish as soon as there is text, and the search starts from the typing
             // alone, without the button.
             r.w->packRoad()->userPicker()->getLineEdit(0)->setText(QStringLiteral("ann"));
             QVERIFY(r.w->packRoad()->userPicker()->getLabel(0)->isHidden());
             // Typing searches at the service, which needs a login.
             QVERIFY(r.boxShown(QStringLiteral("请先登录账号")));
         }},
        {"packRoad()->userSuggestions() list widget 0", SIGNAL(itemDoubleClicked(QListWidgetItem*)),
         "OnUserSuggestionDoubleClicked", 1,
         [](Widget& w) -> QObject* { return w.packRoad()->userSuggestions()->getListWidget(0); },
         [](Fresh& f) -> QObject* { return f.dropDown->getListWidget(0); },
         [](Rig& r) {
             QListWidget* suggestions = r.w->packRoad()->userSuggestions()->getListWidget(0);
             auto* row = new QListWidgetItem(QStringLiteral("Dan(D-4)"), suggestions);
             // A suggestion already has the combined form "Dan(D-4)", so its text is taken over
             // unchanged, unlike a row of the recent users that has to be put together from
             // columns. The id is again in the user data, and the list owns the item.
             row->setData(Qt::UserRole, 44);
             emit suggestions->itemDoubleClicked(row);
             QListWidget* users = r.w->packRoad()->dialog()->getListWidget(0);
             QCOMPARE(users->count(), 1);
             QCOMPARE(users->item(0)->text(), QStringLiteral("Dan(D-4)"));
         }},
    };
}

// ---- unpacking, password prompt, rename ----

QList<Row> UnpackingRows()
{
    const auto unpackRoad = [](Widget& w) -> QObject* { return w.unpackRoad(); };
    // The factories below follow the pattern of the packing rows: a key goes in and a picker for
    // that button comes out. The prompt's buttons start at 0 and those of the unpacking dialog at
    // 1, so keys cannot be carried over between them.
    const auto promptButton = [](int key) -> Pick {
        return [key](Widget& w) { return w.catalog()->passwordPrompt()->getPushButton(key); };
    };
    const auto freshPromptButton
        = [](int key) -> PickFresh { return [key](Fresh& f) { return f.password->getPushButton(key); }; };
    const auto dialogButton
        = [](int key) -> Pick { return [key](Widget& w) { return w.unpackRoad()->dialog()->getPushButton(key); }; };
    const auto freshDialogButton
        = [](int key) -> PickFresh { return [key](Fresh& f) { return f.decompress->getPushButton(key); }; };
    return {
        {"actionBar() tool button 1", SIGNAL(clicked(bool)), "OnDecompressButton", 1,
         [](Widget& w) -> QObject* { return w.actionBar()->getToolButton(1); },
         [](Fresh& f) -> QObject* { return f.actionBar->getToolButton(1); },
         [](Rig& r) {
             // Nothing selected: the file chooser asks which archive to unpack.
             r.w->treeWidget()->clearSelection();
             // The unpacking dialog must stay closed until an archive has been chosen. Its opening
             // is the work of the chooser's own handler, checked in the next row.
             r.w->actionBar()->getToolButton(1)->click();
             QVERIFY(r.w->unpackRoad()->unpackChooser()->isVisible());
             QVERIFY(r.w->unpackRoad()->dialog()->isHidden());
         }},
        {"unpackRoad()->unpackChooser()", SIGNAL(sendDecompressPaths(QVector<QString>)), "OnDecompressPathsChosen", 1,
         [](Widget& w) -> QObject* { return w.unpackRoad()->unpackChooser(); },
         [](Fresh& f) -> QObject* { return f.chooser1.get(); },
         [](Rig& r) {
             const QString archive = TempFolder(r, QStringLiteral("archives")) + QStringLiteral("/a.vnx");
             // The archive file is never created, only its folder. The suggested target is the
             // archive's path without the ending: ".../archives/a.vnx" gives ".../archives/a". The
             // road must also remember the archive, since the dialog itself shows only the target.
             emit r.w->unpackRoad()->unpackChooser()->sendDecompressPaths({archive});
             QVERIFY(r.w->unpackRoad()->dialog()->isVisible());
             QCOMPARE(r.w->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText(),
                      QFileInfo(archive).absolutePath() + QStringLiteral("/a"));
             QCOMPARE(r.w->unpackRoad()->chosenArchive(), archive);
         }},
        {"treeWidget()", SIGNAL(SendDeCompressFile()), "OnTreeDecompressRequest", 1,
         [](Widget& w) -> QObject* { return w.treeWidget(); }, [](Fresh& f) -> QObject* { return f.tree; },
         [](Rig& r) {
             r.showArchive(r.fx.folders.path(QStringLiteral("shown.vnx")));
             auto* entry = new QTreeWidgetItem;
             entry->setText(0, QStringLiteral("entry.txt"));
             // The entry's id in the archive is kept in the user data of column 0, and the handler
             // must hand exactly this id to the unpack road. The target is the entry's name below
             // the home folder, so "entry.txt" is proposed as a file there. The tree owns the item
             // once it is added.
             entry->setData(0, Qt::UserRole, 4);
             r.w->treeWidget()->addTopLevelItem(entry);
             r.w->treeWidget()->setCurrentItem(entry);
             emit r.w->treeWidget()->SendDeCompressFile();
             QVERIFY(r.w->unpackRoad()->dialog()->isVisible());
             QCOMPARE(r.w->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText(),
                      QDir::homePath() + QStringLiteral("/entry.txt"));
             QCOMPARE(r.w->unpackRoad()->entryIds(), QVector<int> {4});
         }},
        {"unpackRoad()->dialog() button 1", SIGNAL(clicked(bool)), "OnDecompressOk", 1, dialogButton(1),
         freshDialogButton(1),
         [](Rig& r) {
             r.w->unpackRoad()->dialog()->show();
             // An empty target is refused with a message before anything is asked of the service
             // or read from the archive, and the dialog stays open with its contents.
             r.w->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->setCurrentText(QString());
             r.w->unpackRoad()->dialog()->getPushButton(1)->click();
             QVERIFY(r.boxShown(QStringLiteral("请输入正确的路径！")));
             QVERIFY(r.w->unpackRoad()->dialog()->isVisible());
         }},
        {"unpackRoad()->dialog() button 2", SIGNAL(clicked(bool)), "OnDecompressCancel", 1, dialogButton(2),
         freshDialogButton(2),
         [](Rig& r) {
             r.w->unpackRoad()->dialog()->show();
             // A typed password must not survive the cancelled dialog, where it would turn up
             // again for the next archive. The exit code of -1 shows that cancelling does not quit
             // the program here.
             r.w->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->setText(QStringLiteral("typed-pw"));
             r.w->unpackRoad()->dialog()->getPushButton(2)->click();
             QVERIFY(r.w->unpackRoad()->dialog()->isHidden());
             QVERIFY(r.w->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->text().isEmpty());
             QCOMPARE(r.fx.processes.exitCode, -1);
         }},
        {"unpackRoad()", SIGNAL(HavaGetFileRuleAndFileId(UnpackRequest)), "AskDecompressPermission", 1, unpackRoad,
         nullptr,
         [](Rig& r) {
             // The service refuses: its box, and nothing is extracted.
             r.fx.service.setDefaultReply(CannedReply::json(R"({"code":500,"msg":"no"})"));
             UnpackRequest request;
             request.archivePath = r.fx.folders.path(QStringLiteral("asked.vnx"));
             request.fileMark = QString(64, QLatin1Char('A'));
             request.ids = {0};
             // The request is filled by hand and sent as the road would send it, so the row enters
             // the flow right at the question to the service. It first waits for the request, then
             // for the refusal's box, and last until no request thread is running, so that none is
             // still at work when the rig is taken down.
             emit r.w->unpackRoad()->HavaGetFileRuleAndFileId(request);
             QVERIFY(r.requestSent(QStringLiteral("server/secretLog/judgmentDecrypt")));
             QTRY_VERIFY_WITH_TIMEOUT(r.boxShown(QStringLiteral("您暂时没有此文件的解压权限！")), 30000);
             QTRY_COMPARE_WITH_TIMEOUT(RunningRequestThreads(), 0, 30000);
         }},
        {"unpackRoad()", SIGNAL(DecompressDeleteVnxFile(UnpackRequest)), "DeleteSiblingVolumes", 1, unpackRoad, nullptr,
         [](Rig& r) {
             // A candidate that is no archive gets the rule reader's box and stays.
             const QString notes = r.fx.folders.writeFile(QStringLiteral("volumes/notes.vnx"), "no archive");
             UnpackRequest request;
             request.archivePath = notes;
             request.fileMark = QString(64, QLatin1Char('A'));
             request.ids = {0};
             request.deleteArchive = true;
             emit r.w->unpackRoad()->DecompressDeleteVnxFile(request);
             QVERIFY(r.fx.boxes.waitForBoxes(1, 30000));
             // The deletion runs as an object below the window and removes itself when done.
             // Waiting for it to go matters for the next check: the file would still exist while
             // the work was in progress, and its existence would prove nothing.
             QTRY_VERIFY_WITH_TIMEOUT(r.w->findChildren<SiblingDeletion*>().isEmpty(), 30000);
             QVERIFY(QFileInfo::exists(notes));
         }},
        {"catalog()->passwordPrompt() button 0", SIGNAL(clicked(bool)), "OnPasswordOk", 1, promptButton(0),
         freshPromptButton(0),
         [](Rig& r) {
             // Nothing to open: the prompt only hides.
             r.w->catalog()->passwordPrompt()->show();
             // No archive is waiting for a password, so the handler has nothing to pass on. The
             // row covers the case in which it must not start an opening with empty data.
             r.w->catalog()->passwordPrompt()->getPushButton(0)->click();
             QVERIFY(r.w->catalog()->passwordPrompt()->isHidden());
         }},
        {"catalog()->passwordPrompt() button 1", SIGNAL(clicked(bool)), "OnPasswordCancel", 1, promptButton(1),
         freshPromptButton(1),
         [](Rig& r) {
             r.w->catalog()->passwordPrompt()->show();
             // Text is typed in first so that its disappearance can be seen. Cancelling clears the
             // password and leaves the program running.
             r.w->catalog()->passwordPrompt()->getLineEdit(0)->setText(QStringLiteral("typed"));
             r.w->catalog()->passwordPrompt()->getPushButton(1)->click();
             QVERIFY(r.w->catalog()->passwordPrompt()->isHidden());
             QVERIFY(r.w->catalog()->passwordPrompt()->getLineEdit(0)->text().isEmpty());
             QCOMPARE(r.fx.processes.exitCode, -1);
         }},
        {"entryEdits()->addFilesChooser()", SIGNAL(sendSelectedPaths(QVector<QString>)), "OnAddFilesChosen", 1,
         [](Widget& w) -> QObject* { return w.entryEdits()->addFilesChooser(); },
         [](Fresh& f) -> QObject* { return f.chooser0.get(); },
         [](Rig& r) {
             // The archive shown is gone: the add runs and the engine's refusal is shown.
             r.showArchive(r.fx.folders.path(QStringLiteral("gone.vnx")));
             const QString file = r.fx.folders.writeFile(QStringLiteral("add/new.txt"), "n");
             // The file to add is real, so the box can only stem from the archive that is not
             // there. The add runs on after the signal, which is why the row waits for the box for
             // up to 30 seconds.
             emit r.w->entryEdits()->addFilesChooser()->sendSelectedPaths({file});
             QVERIFY(r.fx.boxes.waitForBoxes(1, 30000));
         }},
        {"entryEdits()->renameDialog() button 0", SIGNAL(clicked(bool)), "OnRenameOk", 1,
         [](Widget& w) -> QObject* { return w.entryEdits()->renameDialog()->getPushButton(0); },
         [](Fresh& f) -> QObject* { return f.rename->getPushButton(0); },
         [](Rig& r) {
             // In a disk listing there is nothing to rename: the dialog goes and its text with it.
             r.w->entryEdits()->renameDialog()->show();
             // The text is emptied when the dialog is confirmed, even though nothing could be
             // renamed. The cancel row below expects the opposite, so the two handlers cannot
             // share one clean-up.
             r.w->entryEdits()->renameDialog()->getLineEdit(0)->setText(QStringLiteral("new name"));
             r.w->entryEdits()->renameDialog()->getPushButton(0)->click();
             QVERIFY(r.w->entryEdits()->renameDialog()->isHidden());
             QVERIFY(r.w->entryEdits()->renameDialog()->getLineEdit(0)->text().isEmpty());
         }},
        {"entryEdits()->renameDialog() button 1", SIGNAL(clicked(bool)), "OnRenameCancel", 1,
         [](Widget& w) -> QObject* { return w.entryEdits()->renameDialog()->getPushButton(1); },
         [](Fresh& f) -> QObject* { return f.rename->getPushButton(1); },
         [](Rig& r) {
             r.w->entryEdits()->renameDialog()->show();
             r.w->entryEdits()->renameDialog()->getLineEdit(0)->setText(QStringLiteral("kept"));
             r.w->entryEdits()->renameDialog()->getPushButton(1)->click();
             QVERIFY(r.w->entryEdits()->renameDialog()->isHidden());
             // Cancelling only hides the dialog and leaves the text in place. That is the present
             // behaviour and is pinned here.
             QCOMPARE(r.w->entryEdits()->renameDialog()->getLineEdit(0)->text(), QStringLiteral("kept"));
         }},
    };
}

// ---- account windows ----

QList<Row> AccountRows()
{
    return {
        {"accountWindows()->login()", SIGNAL(loginsuccess()), "OnLoginSubmit", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->login(); },
         [](Fresh& f) -> QObject* { return f.login.get(); },
         [](Rig& r) {
             // Emptying one field is enough for the handler to refuse. It must do so before a
             // request goes out, and the message names both the user name and the password.
             r.w->accountWindows()->login()->getLineEdit(0)->clear();
             emit r.w->accountWindows()->login()->loginsuccess();
             QVERIFY(r.boxShown(QStringLiteral("请填写完整的用户名或密码！")));
         }},
        {"accountWindows()->login() button 1", SIGNAL(clicked(bool)), "OnRegisterButton", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->login()->getPushButton(1); },
         [](Fresh& f) -> QObject* { return f.login->getPushButton(1); },
         [](Rig& r) {
             // Registering is tied to the check box for the user agreement. It is switched off
             // explicitly so that the row does not depend on its default.
             r.w->accountWindows()->login()->getCheckBox(1)->setChecked(false);
             r.w->accountWindows()->login()->getPushButton(1)->click();
             QVERIFY(r.boxShown(QStringLiteral("请勾选用户协议！")));
         }},
        {"accountWindows()->login() button 2", SIGNAL(clicked(bool)), "OnTogglePasswordVisible", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->login()->getPushButton(2); },
         [](Fresh& f) -> QObject* { return f.login->getPushButton(2); },
         [](Rig& r) {
             QLineEdit* password = r.w->accountWindows()->login()->getLineEdit(1);
             // The mode before the press is kept because the row is about the toggle, not about
             // which mode comes first. Only a difference is asked for.
             const QLineEdit::EchoMode before = password->echoMode();
             r.w->accountWindows()->login()->getPushButton(2)->click();
             QVERIFY(password->echoMode() != before);
         }},
        {"accountWindows()->quitLogin() button 0", SIGNAL(clicked(bool)), "OnQuitLoginOk", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->quitLogin()->getPushButton(0); },
         [](Fresh& f) -> QObject* { return f.quitLogin->getPushButton(0); },
         [](Rig& r) {
             // The press must reach the service. The row ends when the request is seen and does
             // not look at what the reply changes in the window.
             r.w->accountWindows()->quitLogin()->getPushButton(0)->click();
             QVERIFY(r.requestSent(QStringLiteral("server/user/logout")));
         }},
        {"accountWindows()->quitLogin() button 1", SIGNAL(clicked(bool)), "OnQuitLoginCancel", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->quitLogin()->getPushButton(1); },
         [](Fresh& f) -> QObject* { return f.quitLogin->getPushButton(1); },
         [](Rig& r) {
             // Shown first, so that being hidden afterwards is an effect of the button.
             r.w->accountWindows()->quitLogin()->show();
             r.w->accountWindows()->quitLogin()->getPushButton(1)->click();
             QVERIFY(r.w->accountWindows()->quitLogin()->isHidden());
         }},
        {"accountWindows()->cancelAccount() button 0", SIGNAL(clicked(bool)), "OnCancelAccountOk", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->cancelAccount()->getPushButton(0); },
         [](Fresh& f) -> QObject* { return f.cancelAccount->getPushButton(0); },
         [](Rig& r) {
             // Confirming does not cancel the account yet. It only opens the window for the
             // verification code, and the rest depends on that code.
             r.w->accountWindows()->cancelAccount()->getPushButton(0)->click();
             QVERIFY(r.w->accountWindows()->verification()->isVisible());
         }},
        // The confirmation closes itself on either button; the window's handler of 取消 has nothing more to do, so
        // only its connection is counted.
        {"accountWindows()->cancelAccount() button 1", SIGNAL(clicked(bool)), "OnCancelAccountCancel", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->cancelAccount()->getPushButton(1); },
         [](Fresh& f) -> QObject* { return f.cancelAccount->getPushButton(1); },
         [](Rig& r) {
             r.w->accountWindows()->cancelAccount()->show();
             r.w->accountWindows()->cancelAccount()->getPushButton(1)->click();
             QVERIFY(r.w->accountWindows()->cancelAccount()->isHidden());
             // Guards against the two buttons being mixed up: the code window belongs to the
             // confirming button and must stay closed after this one.
             QVERIFY(r.w->accountWindows()->verification()->isHidden());
         }},
        {"accountWindows()->verification()", SIGNAL(SendVerification()), "OnSendVerification", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->verification(); },
         [](Fresh& f) -> QObject* { return f.verification.get(); },
         [](Rig& r) {
             // All code fields are empty in a new window, so the handler must stop at its
             // completeness check.
             emit r.w->accountWindows()->verification()->SendVerification();
             QVERIFY(r.boxShown(QStringLiteral("请将验证码填写完整！")));
         }},
        {"accountWindows()->verification()", SIGNAL(startSendVerification()), "OnStartSendVerification", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->verification(); },
         [](Fresh& f) -> QObject* { return f.verification.get(); },
         [](Rig& r) {
             // Only the sending of the request is checked. The window's own countdown or messages
             // are not part of this connection.
             emit r.w->accountWindows()->verification()->startSendVerification();
             QVERIFY(r.requestSent(QStringLiteral("server/user/sendVerificationCode")));
         }},
        {"accountWindows()->help()", SIGNAL(ishide()), "OnHelpHidden", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->help(); },
         [](Fresh& f) -> QObject* { return f.help.get(); },
         [](Rig& r) {
             // A draft and a ticked box are put in first, since both are to be reset when the
             // window hides. Otherwise the next opening would show the old feedback.
             r.w->accountWindows()->help()->getTextEdit(0)->setPlainText(QStringLiteral("draft"));
             r.w->accountWindows()->help()->getCheckBox(1)->setChecked(true);
             emit r.w->accountWindows()->help()->ishide();
             QVERIFY(r.w->accountWindows()->help()->getTextEdit(0)->toPlainText().isEmpty());
             QVERIFY(!r.w->accountWindows()->help()->getCheckBox(1)->isChecked());
         }},
        {"accountWindows()->help() button 0", SIGNAL(clicked(bool)), "OnFeedbackSubmit", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->help()->getPushButton(0); },
         [](Fresh& f) -> QObject* { return f.help->getPushButton(0); },
         [](Rig& r) {
             // An empty text is outside the permitted length, so it is refused with a message.
             // Clearing it makes the row independent of any default text.
             r.w->accountWindows()->help()->getTextEdit(0)->clear();
             r.w->accountWindows()->help()->getPushButton(0)->click();
             QVERIFY(r.boxShown(QStringLiteral("输入字数不合法")));
         }},
        {"accountWindows()->help() text edit 0", SIGNAL(textChanged()), "OnFeedbackTextChanged", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->help()->getTextEdit(0); },
         [](Fresh& f) -> QObject* { return f.help->getTextEdit(0); },
         [](Rig& r) {
             // The window is shown so that the hint label can count as visible at all in the last
             // check. Text hides the hint and emptying the field brings it back, so both
             // directions of the handler are run. setPlainText() and clear() send textChanged()
             // themselves.
             r.w->accountWindows()->help()->show();
             QLabel* hint = r.w->accountWindows()->help()->getLabel(2);
             r.w->accountWindows()->help()->getTextEdit(0)->setPlainText(QStringLiteral("some words"));
             QVERIFY(hint->isHidden());
             r.w->accountWindows()->help()->getTextEdit(0)->clear();
             QVERIFY(hint->isVisible());
         }},
        {"accountWindows()->query() tab widget 0", SIGNAL(currentChanged(int)), "OnQueryTabChanged", 1,
         [](Widget& w) -> QObject* { return w.accountWindows()->query()->getTabWidget(0); },
         [](Fresh& f) -> QObject* { return f.query->getTabWidget(0); },
         [](Rig& r) {
             // Both trees get an old row because the handler has to empty both, not just the one
             // that comes to the front. The items belong to the trees they are built with.
             for (int key : {0, 1})
                 new QTreeWidgetItem(r.w->accountWindows()->query()->getTreeWidget(key),
                                     QStringList {QStringLiteral("old")});
             QTabWidget* tabs = r.w->accountWindows()->query()->getTabWidget(0);
             // Moves to whichever of the first two tabs is not current, since currentChanged() is
             // only sent on a real change: 0 goes to 1, anything else goes to 0.
             tabs->setCurrentIndex(tabs->currentIndex() == 0 ? 1 : 0);
             QCOMPARE(r.w->accountWindows()->query()->getTreeWidget(0)->topLevelItemCount(), 0);
             QCOMPARE(r.w->accountWindows()->query()->getTreeWidget(1)->topLevelItemCount(), 0);
         }},
    };
}

// ---- the main window's own signals ----

// An edit of the archive shown ended: its level is read again (the old rows go first); an edit of another archive
// leaves the rows alone.
void ReloadsTheLevel(Rig& r, const std::function<void(const QString&)>& emitEnd)
{
    // Shared by the three edits that end with the same handler. The caller passes the emission, so
    // the signal can differ while the check stays the same. The tree is emptied before the marker
    // row is added, which makes a count of 1 meaningful. After the first emission, for
    // "other.vnx", the marker must remain, and after the second, for "shown.vnx", it must be gone
    // at once, whatever the reading of the level then brings.
    const QString archive = r.fx.folders.path(QStringLiteral("shown.vnx"));
    r.showArchive(archive);
    r.w->folderListing()->clearTree();
    r.w->treeWidget()->addTopLevelItem(new QTreeWidgetItem(QStringList {QStringLiteral("old row")}));
    emitEnd(r.fx.folders.path(QStringLiteral("other.vnx")));
    QCOMPARE(r.w->treeWidget()->topLevelItemCount(), 1);
    emitEnd(archive);
    QVERIFY(r.w->treeWidget()->findItems(QStringLiteral("old row"), Qt::MatchExactly).isEmpty());
}

QList<Row> OwnSignalRows()
{
    // The sender can be the window itself, which is the only object whose connections are all its
    // own wiring, so no baseline object is given.
    const auto window = [](Widget& w) -> QObject* { return &w; };
    const auto edits = [](Widget& w) -> QObject* { return w.entryEdits(); };
    return {
        {"packRoad()", SIGNAL(GotoVnxPath(QString)), "OnGotoVnxPath", 1,
         [](Widget& w) -> QObject* { return w.packRoad(); }, nullptr,
         [](Rig& r) {
             // The archive's folder is listed again (folders and archives only).
             const QString folder = QFileInfo(TempFolder(r, QStringLiteral("packed/sub"))).absolutePath();
             // TempFolder() returned ".../packed/sub" and its parent ".../packed" is the folder
             // used here. The archive named in the signal does not exist, as only its folder
             // counts. Waiting for "sub" proves that the folder was really listed and not just
             // written into the path line.
             emit r.w->packRoad()->GotoVnxPath(folder + QStringLiteral("/a.vnx"));
             QTRY_COMPARE_WITH_TIMEOUT(r.pathLine(), folder, 30000);
             QVERIFY(r.listed(QStringLiteral("sub")));
         }},
        {"entryEdits()", SIGNAL(AddFileComplete(QString)), "ReloadCatalogLevel", 1, edits, nullptr,
         [](Rig& r) {
             // The lambda only chooses which signal to emit. Both the foreign and the shown
             // archive go through it, called by the helper in that order.
             ReloadsTheLevel(r, [&r](const QString& archive) { emit r.w->entryEdits()->AddFileComplete(archive); });
         }},
        {"entryEdits()", SIGNAL(UpdateVnxAfterDeleteUi(QString)), "ReloadCatalogLevel", 1, edits, nullptr,
         [](Rig& r) {
             ReloadsTheLevel(r,
                             [&r](const QString& archive) { emit r.w->entryEdits()->UpdateVnxAfterDeleteUi(archive); });
         }},
        {"entryEdits()", SIGNAL(UpdateRenameFile(QString)), "ReloadCatalogLevel", 1, edits, nullptr,
         [](Rig& r) {
             ReloadsTheLevel(r, [&r](const QString& archive) { emit r.w->entryEdits()->UpdateRenameFile(archive); });
         }},
        {"dragOut()", SIGNAL(DecFileToDragPath(QString)), "OnDecFileToDragPath", 1,
         [](Widget& w) -> QObject* { return w.dragOut(); }, nullptr,
         [](Rig& r) {
             // The drop folder's copy of the placeholder goes, on the GUI thread; a disk listing extracts nothing.
             const QString marker = r.fx.folders.writeFile(QStringLiteral("drop/tempfile_0.ys"), "");
             // The signal carries the folder the drag ended in, not the marker file. The marker is
             // made in that folder first so that its removal can be observed, and the removal is
             // waited for.
             emit r.w->dragOut()->DecFileToDragPath(QFileInfo(marker).absolutePath());
             QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(marker), 30000);
         }},
        {"catalog()", SIGNAL(PreviewRequested(int, QString)), "preview()->RequestPreview", 1,
         [](Widget& w) -> QObject* { return w.catalog(); }, nullptr,
         [](Rig& r) {
             // A preview gets a private folder of its own and waits for its extraction by the unpack road; with no
             // archive open the rule read fails, and the folder goes.
             QVERIFY(r.w->preview()->pending().isEmpty());
             // The map of pending previews goes from the private folder to the file expected in
             // it. The emission must add one entry at once, with the folder also set as the
             // unpacking target, and the entry must be removed again when the extraction fails.
             // Otherwise a failed preview would leave its folder on the disk.
             emit r.w->catalog()->PreviewRequested(4, QStringLiteral("plan.pdf"));
             QCOMPARE(r.w->preview()->pending().size(), 1);
             const QString folder = r.w->preview()->pending().keys().first();
             QCOMPARE(r.w->preview()->pending().value(folder), folder + QStringLiteral("/plan.pdf"));
             QCOMPARE(r.w->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText(), folder);
             QTRY_VERIFY_WITH_TIMEOUT(r.w->preview()->pending().isEmpty(), 30000);
             QVERIFY(!QFileInfo::exists(folder));
         }},
        {"unpackRoad()", SIGNAL(openDoubleClickFileInVnx(UnpackRequest)), "Widget::openDoubleClickFileInVnx", 1,
         [](Widget& w) -> QObject* { return w.unpackRoad(); }, nullptr,
         [](Rig& r) {
             // A preview's or drag-out's extraction is the main window's signal too.
             QStringList opened;
             // The window passes the request on from one signal to another. Recording the output
             // folder at the window's end shows that the same request arrives there, and that it
             // arrives exactly once.
             QObject::connect(r.w, &Widget::openDoubleClickFileInVnx,
                              [&opened](const UnpackRequest& request) { opened << request.outputFolder; });
             UnpackRequest request;
             request.origin = UnpackOrigin::Preview;
             request.outputFolder = QStringLiteral("/tmp/preview");
             emit r.w->unpackRoad()->openDoubleClickFileInVnx(request);
             QCOMPARE(opened, QStringList {request.outputFolder});
         }},
        {"Widget", SIGNAL(closeSoftware()), "KillSelf", 1, window, nullptr,
         [](Rig& r) {
             r.w->show();
             emit r.w->closeSoftware();
             QVERIFY(r.w->isHidden());
             QTRY_COMPARE_WITH_TIMEOUT(r.fx.processes.exitCode, 0, 30000);
         }},
        {"accountFlows()->login()", SIGNAL(DoAutoLogin()), "OnDoAutoLogin", 1,
         [](Widget& w) -> QObject* { return w.accountFlows()->login(); }, nullptr,
         [](Rig& r) {
             // The stored login consists of these three values and is read when the signal
             // arrives, so they must be written before it. The title bar's first button then shows
             // the nickname in place of its usual text, and the session counts as logged in.
             r.w->store()->write(QStringLiteral("Token"), QStringLiteral("stored-token"));
             r.w->store()->write(QStringLiteral("nickName"), QStringLiteral("Ann"));
             r.w->store()->write(QStringLiteral("userId"), QStringLiteral("42"));
             emit r.w->accountFlows()->login()->DoAutoLogin();
             QTRY_COMPARE_WITH_TIMEOUT(r.w->titleBar()->getPushButton(0)->text(), QStringLiteral("Ann"), 30000);
             QVERIFY(r.w->session()->isLoggedIn());
         }},
        {"accountFlows()->cancelAccount()", SIGNAL(VerificateSuccess()), "OnVerificateSuccess (queued)", 1,
         [](Widget& w) -> QObject* { return w.accountFlows()->cancelAccount(); }, nullptr,
         [](Rig& r) {
             // Both fields are given values that differ from the expected ones: "42" has to turn
             // into "user" and the code field has to empty. As the connection is queued, nothing
             // has happened when the emission returns, and the row waits for the first change. The
             // second belongs to the same handler and needs no wait of its own.
             r.w->packRoad()->dialog()->getLineedit(6)->setText(QStringLiteral("42"));
             r.w->accountWindows()->verification()->getLineEdit(0)->setText(QStringLiteral("1"));
             emit r.w->accountFlows()->cancelAccount()->VerificateSuccess();
             QTRY_COMPARE_WITH_TIMEOUT(r.w->packRoad()->dialog()->getLineedit(6)->text(), QStringLiteral("user"),
                                       30000);
             QVERIFY(r.w->accountWindows()->verification()->getLineEdit(0)->text().isEmpty());
         }},
        {"accountFlows()->cancelAccount()", SIGNAL(VerificateFailed()), "OnVerificateFailed", 1,
         [](Widget& w) -> QObject* { return w.accountFlows()->cancelAccount(); }, nullptr,
         [](Rig& r) {
             // The four code fields receive 0, 1, 2 and 3, so each holds a digit and none can be
             // empty by accident. A failed check must clear all of them for a new attempt.
             for (int key = 0; key < 4; ++key)
                 r.w->accountWindows()->verification()->getLineEdit(key)->setText(QString::number(key));
             emit r.w->accountFlows()->cancelAccount()->VerificateFailed();
             for (int key = 0; key < 4; ++key)
                 QVERIFY(r.w->accountWindows()->verification()->getLineEdit(key)->text().isEmpty());
         }},
        {"accountFlows()->notices()", SIGNAL(SendNotice(QString, int)), "OnSendNotice", 1,
         [](Widget& w) -> QObject* { return w.accountFlows()->notices(); }, nullptr,
         [](Rig& r) {
             // The notice window is made by the flow and reaches the test only through this second
             // signal, so the spy has to be set up before the emission. The row closes the window
             // itself so that it does not stay open for the rows that follow.
             QSignalSpy shown(r.w->accountFlows()->notices(), &NoticeFlow::NoticeShown);
             emit r.w->accountFlows()->notices()->SendNotice(QStringLiteral("<p>news</p>"), 7);
             QVERIFY(shown.wait(30000));
             auto* notice = shown.first().first().value<QWidget*>();
             QVERIFY(notice && notice->isVisible());
             notice->close();
         }},
    };
}

// ---- appearance and version ----

// What the background label shows now, and what it shows for the still picture at `path` at its size.
QImage Shown(Widget& w)
{
    // Turned into an image because images can be compared pixel by pixel. Asking for the pixmap by
    // value gives a copy that stays valid when the label changes its picture.
    return w.appearance()->background()->bkLabel()->pixmap(Qt::ReturnByValue).toImage();
}
QImage StillPicture(Widget& w, const QString& path)
{
    // Repeats the scaling the window is expected to do, to the label's present size, with the same
    // modes. The detour through a pixmap brings the result into the format that Shown() delivers,
    // since a plain image could differ in format alone. It has to be called after any resize.
    return QPixmap::fromImage(QImage(path).scaled(w.appearance()->background()->bkLabel()->size(),
                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
        .toImage();
}

QList<Row> AppearanceRows()
{
    // The rows below capture these by copy. Their lambdas are kept in the returned list and run
    // long after this function has ended, so a reference would point to nothing.
    const QString tile1 = QStringLiteral(":/Image/P1.jpg");
    const QString tile2 = QStringLiteral(":/Image/P2.jpg");
    const auto background = [](Widget& w) -> QObject* { return w.appearance()->background(); };
    return {
        {"titleBar()", SIGNAL(changebk()), "OnChangeBackgroundClicked", 1,
         [](Widget& w) -> QObject* { return w.titleBar(); }, [](Fresh& f) -> QObject* { return f.titleBar; },
         [](Rig& r) {
             // The menu of a shown window; the resize's own event emits the signal too.
             r.w->show();
             r.w->settingSelect()->show();
             // The label must take the new size and the picture must be scaled to it. The size is
             // set to fixed values so that the label can be compared with numbers and not with the
             // window alone.
             r.w->resize(900, 500);
             emit r.w->titleBar()->changebk();
             QCOMPARE(r.w->appearance()->background()->bkLabel()->size(), QSize(900, 500));
             QCOMPARE(Shown(*r.w), StillPicture(*r.w, MainBackground::DefaultPicture()));
             QVERIFY(r.w->settingSelect()->isHidden());
         }},
        {"appearance()->skinChooser()", SIGNAL(sendBackground(QString, QString, bool)),
         "OnBackgroundChosen, OnSendBackground", 2, [](Widget& w) -> QObject* { return w.appearance()->skinChooser(); },
         nullptr,
         [tile1, tile2](Rig& r) {
             // The last argument decides between trying and applying. With false, the first tile
             // is only shown and kept as pending. With true, the second becomes the picture in use
             // and is stored. Run in the wrong order, the applying handler would find the first
             // tile still pending and store that one, and the row would fail.
             emit r.w->appearance()->skinChooser()->sendBackground(tile1, QString(), false);
             QCOMPARE(r.w->appearance()->background()->pendingColor(), tile1);
             QCOMPARE(Shown(*r.w), StillPicture(*r.w, tile1));
             // Applying uses the pending choice, so the handler that stores it runs first.
             emit r.w->appearance()->skinChooser()->sendBackground(tile2, QString(), true);
             QCOMPARE(r.w->appearance()->background()->imagepath(), tile2);
             QString stored;
             stored = r.w->store()->read(QStringLiteral("backgroundpath"));
             QCOMPARE(stored, tile2);
         }},
        {"appearance()->skinChooser()", SIGNAL(ChangebkClose()), "OnChangeBackgroundClosed", 1,
         [](Widget& w) -> QObject* { return w.appearance()->skinChooser(); }, nullptr,
         [tile1](Rig& r) {
             // A tile is tried without being applied, so the closing of the chooser must bring
             // back the picture in use, which is still the default one.
             emit r.w->appearance()->skinChooser()->sendBackground(tile1, QString(), false);
             emit r.w->appearance()->skinChooser()->ChangebkClose();
             QCOMPARE(Shown(*r.w), StillPicture(*r.w, MainBackground::DefaultPicture()));
         }},
        {"appearance()->languageWindow() button 0", SIGNAL(clicked(bool)), "OnLanguageDialogOk", 1,
         [](Widget& w) -> QObject* { return w.appearance()->languageWindow()->getPushButton(0); }, nullptr,
         [](Rig& r) {
             // The language is chosen by its check box and put into effect by the button. The
             // first tool button's label stands for all translated texts, and the dialog must
             // close.
             r.w->appearance()->languageWindow()->getCheckBox(1)->click();
             r.w->appearance()->languageWindow()->show();
             r.w->appearance()->languageWindow()->getPushButton(0)->click();
             QCOMPARE(r.w->actionBar()->getToolButton(0)->text(), QStringLiteral("Encode"));
             QVERIFY(r.w->appearance()->languageWindow()->isHidden());
         }},
        {"updateRoad()->versionWindow() button 0", SIGNAL(clicked(bool)), "OnUpdateClicked", 1,
         [](Widget& w) -> QObject* { return w.updateRoad()->versionWindow()->getPushButton(0); }, nullptr,
         [](Rig& r) {
             // The number of started processes is read beforehand because earlier ones may be on
             // record. The press must add two, the last of which runs the script whose path ends
             // in "/update.sh", and afterwards the program has to end so that it can be replaced.
             const int before = r.fx.processes.started.size();
             r.w->updateRoad()->versionWindow()->getPushButton(0)->click();
             QCOMPARE(r.fx.processes.started.size(), before + 2);
             QVERIFY(
                 r.fx.processes.started.last().arguments.join(QLatin1Char(' ')).endsWith(QStringLiteral("/update.sh")));
             QTRY_COMPARE_WITH_TIMEOUT(r.fx.processes.exitCode, 0, 30000);
         }},
        {"updateRoad()->prompt() okButton()", SIGNAL(clicked(bool)), "OnUpdateNow", 1,
         [](Widget& w) -> QObject* { return w.updateRoad()->prompt()->okButton(); }, nullptr,
         [](Rig& r) {
             // Agreeing to the update closes the prompt, stores "1" under isTip and ends the
             // program with 0. The stored value is the counterpart of the "0" in the row below.
             r.w->updateRoad()->prompt()->show();
             r.w->updateRoad()->prompt()->okButton()->click();
             QVERIFY(r.w->updateRoad()->prompt()->isHidden());
             QString isTip;
             isTip = r.w->store()->read(QStringLiteral("isTip"));
             QCOMPARE(isTip, QStringLiteral("1"));
             QTRY_COMPARE_WITH_TIMEOUT(r.fx.processes.exitCode, 0, 30000);
         }},
        {"updateRoad()->prompt() cancelButton()", SIGNAL(clicked(bool)), "OnUpdateLater", 1,
         [](Widget& w) -> QObject* { return w.updateRoad()->prompt()->cancelButton(); }, nullptr,
         [](Rig& r) {
             r.w->updateRoad()->prompt()->show();
             // The box is ticked before putting the update off, and this choice must be stored as
             // "0" under isTip. Unlike the other button, this one starts no exit.
             r.w->updateRoad()->prompt()->quietBox()->setChecked(true);
             r.w->updateRoad()->prompt()->cancelButton()->click();
             QVERIFY(r.w->updateRoad()->prompt()->isHidden());
             QString isTip;
             isTip = r.w->store()->read(QStringLiteral("isTip"));
             QCOMPARE(isTip, QStringLiteral("0"));
         }},
        {"appearance()->background()", SIGNAL(updateiniFile(QString)), "OnUpdateIniFile", 1, background, nullptr,
         [](Rig& r) {
             // The handler only stores the path it is given, so no picture with that name is
             // needed. This signal writes to the key backgroundpath, the next row's signal to
             // originalpath, and different names are used so that a mix-up of the two would show.
             emit r.w->appearance()->background()->updateiniFile(QStringLiteral("/pictures/a.png"));
             QString stored;
             stored = r.w->store()->read(QStringLiteral("backgroundpath"));
             QCOMPARE(stored, QStringLiteral("/pictures/a.png"));
         }},
        {"appearance()->background()", SIGNAL(updateOriginalpath(QString)), "OnUpdateOriginalPath", 1, background,
         nullptr,
         [](Rig& r) {
             emit r.w->appearance()->background()->updateOriginalpath(QStringLiteral("/pictures/b.gif"));
             QString stored;
             stored = r.w->store()->read(QStringLiteral("originalpath"));
             QCOMPARE(stored, QStringLiteral("/pictures/b.gif"));
         }},
        {"updateRoad()", SIGNAL(SendVersion(QJsonObject)), "OnSendVersion (queued)", 1,
         [](Widget& w) -> QObject* { return w.updateRoad(); }, nullptr,
         [](Rig& r) {
             // The field is empty right after the emission and filled later, and checking both is
             // what tells a queued connection from a direct one. A direct one would already have
             // written "V1.1.3" at the first check.
             emit r.w->updateRoad()->SendVersion(
                 QJsonObject {{QStringLiteral("versionNumber"), QStringLiteral("V1.1.3")}});
             // Queued: the field changes once the GUI thread turns to its events.
             QVERIFY(r.w->updateRoad()->versionWindow()->getLineEdit(1)->text().isEmpty());
             QTRY_COMPARE_WITH_TIMEOUT(r.w->updateRoad()->versionWindow()->getLineEdit(1)->text(),
                                       QStringLiteral("V1.1.3"), 30000);
         }},
    };
}

QList<Row> WiringTable()
{
    // The order of the parts has no meaning of its own but must be the same on each call, because
    // connection_data() and connection() build the table separately and agree only on an index.
    return NetworkRows() + TitleBarRows() + ToolBarRows() + PathBarRows() + FileTreeRows() + StatusLineRows()
        + PackingRows() + UnpackingRows() + AccountRows() + AppearanceRows() + OwnSignalRows();
}

// The connections of the main window's table that are not made, each with the reason. The table has 97
// connections (two signals lead to two handlers each); the rows above and this list together must account for all.
struct LeftOut
{
    // Both texts are for the reader of the test log. Only the number of entries takes part in a
    // check, so an entry must stand for exactly one connection.
    const char* connection;
    const char* reason;
};

QList<LeftOut> LeftOutConnections()
{
    return {
        {"Widget CanLogin -> OnCanLogin",
         "nothing emits it: the remembered login is deciphered straight into the login panel, and an automatic "
         "login goes through DoAutoLogin"},
    };
}

} // namespace

class TestWiring : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function, and cleanupTestCase() once after the last. The
    // data function is matched by its name, so renaming connection() means renaming
    // connection_data() too.
    void initTestCase();
    void cleanupTestCase();

    void connection_data();
    void connection();
    void networkConnectionIsAutomatic();
    void everyConnectionAccountedFor();

private:
    // Built once for all rows, as building it for each would only cost time. This holds as long as
    // the rows merely count on these objects. Connecting to one or changing it would shift the
    // baseline of every later row.
    std::unique_ptr<Fresh> m_fresh;
};

void TestWiring::initTestCase()
{
    m_fresh = std::make_unique<Fresh>();
}

void TestWiring::cleanupTestCase()
{
    // Released here and not in the destructor of the test object, so the widgets are gone as soon
    // as the last row has run.
    m_fresh.reset();
}

void TestWiring::connection_data()
{
    // Only the index is handed over, because a Row holds std::function members and is no type that
    // the test's data columns know. connection() looks the row up again by it.
    QTest::addColumn<int>("index");
    const QList<Row> table = WiringTable();
    for (int index = 0; index < table.size(); ++index) {
        // The reference is valid because `table` is kept in a local variable for the whole loop.
        const Row& row = table.at(index);
        // The signal's name without the SIGNAL() code and arguments.
        QString signal = QString::fromLatin1(row.signal + 1);
        // For "itemClicked(QTreeWidgetItem*,int)" the bracket is at index 11, which leaves
        // "itemClicked". The result is used for the row's name only. The count in connection()
        // works with the full SIGNAL() text.
        signal.truncate(signal.indexOf(QLatin1Char('(')));
        QTest::addRow("%s %s -> %s", row.sender, qPrintable(signal), row.handler) << index;
    }
}

// The window adds exactly the row's connections to the signal, and an emission reaches the row's handler.
void TestWiring::connection()
{
    QFETCH(int, index);
    // Copied, not referenced: the table is a temporary that is gone at the end of this statement,
    // and with it the functions that the row holds. The text pointers refer to literals and stay
    // valid.
    const Row row = WiringTable().at(index);
    Rig rig;
    // Start-up has to be over before anything is counted or emitted. Its requests and boxes would
    // otherwise mix with those of the row, and the end of the first listing could overwrite what
    // the row has set up in the tree.
    QVERIFY(rig.settle());
    QObject* sender = row.pick(*rig.w);
    QVERIFY(sender);
    // An object with one connection of its own and one from the window reports 2 here against 1
    // for its counterpart, which leaves 1 for the window. Without a counterpart the whole count is
    // the window's.
    const int own = row.fresh ? Receivers::of(row.fresh(*m_fresh), row.signal) : 0;
    // Counted before the row is exercised, since spies and observers that a row attaches to its
    // sender would be counted as well. A wrong count ends the test here, and the handler is not
    // tried.
    QCOMPARE(Receivers::of(sender, row.signal) - own, row.handlers);
    // Boxes from start-up are dropped so that rows may wait for the first box or demand that there
    // is none.
    rig.fx.boxes.clear();
    row.exercise(rig);
}

// The one automatic connection: a status report from another thread reaches the handler on the GUI thread, once the
// GUI thread turns to its events again.
void TestWiring::networkConnectionIsAutomatic()
{
    Rig rig;
    QVERIFY(rig.settle());
    rig.fx.boxes.clear();
    // The thread function uses the rig by reference, which is valid because the thread is waited
    // for before the rig can go out of scope. The caller owns the thread object and deletes it
    // below, after it has finished.
    QThread* reporter = QThread::create([&rig]() { rig.fx.network.setOnline(false); });
    reporter->start();
    // wait() blocks the GUI thread without running its events. A queued call therefore stays in
    // the queue, and the next two checks see the old state. Waiting with an event loop at this
    // point would deliver the call and make them fail.
    QVERIFY(reporter->wait(30000));
    delete reporter;
    // The report has been sent; the handler has not run on the reporting thread.
    QVERIFY(rig.w->session()->isOnline());
    // No box at this point, together with the unchanged session, shows that the handler did not
    // run inside setOnline(). A direct connection would have run it on the reporting thread, where
    // widgets must not be touched.
    QCOMPARE(rig.fx.boxes.count(), 0);
    // This wait runs the event loop, so the queued call is now delivered and the handler works on
    // the GUI thread as in the row for the network status.
    QVERIFY(rig.fx.boxes.waitForBoxes(1));
    QVERIFY(!rig.w->session()->isOnline());
}

// The rows and the connections left out add up to the table's 98; a row is never listed twice.
void TestWiring::everyConnectionAccountedFor()
{
    int connections = 0;
    QSet<QString> seen;
    for (const Row& row : WiringTable()) {
        // Adds the expected connections of each row and not the rows, because two of them stand
        // for two connections each.
        connections += row.handlers;
        // The handler is left out of the key on purpose: the count at a signal cannot be split
        // between handlers. Two handlers of one signal therefore belong in a single row with the
        // value 2, and a second row for the same sender and signal is refused here with its key as
        // the message.
        const QString key = QStringLiteral("%1 %2").arg(QLatin1String(row.sender), QLatin1String(row.signal));
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
    }
    const QList<LeftOut> leftOut = LeftOutConnections();
    // Writes the connections that are not made, with their reasons, to the log, so that they stay
    // in sight although the test passes.
    for (const LeftOut& missing : leftOut)
        qInfo("left out: %s (%s)", missing.connection, missing.reason);
    // The 95 rows give 97 connections, since two of them count double, and the one entry left out
    // makes 98. The test builds no window, so it only keeps the table complete. Whoever adds a row
    // or a left-out entry has to raise this number, and the counts in the window are checked by
    // connection().
    QCOMPARE(connections + leftOut.size(), 98);
}

// Supplies main() with an application object, which the widgets need before they can be built. The
// moc file included after it is required because a class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
