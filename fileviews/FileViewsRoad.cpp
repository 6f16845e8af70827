/*
 * Connects the path bar, the quick-location list and the main tree, turning their signals into
 * folder listings, path texts and selection reports. Folder requests meet in ListFolder(), which
 * closes the quick-location list and hands the folder to the listing object. Tree selection
 * changes go the other way, to the status line and out through two signals. Call
 * CreateQuickLocations() before Wire(), because Wire() connects to the list it makes.
 */
#include "fileviews/FileViewsRoad.h"

#include "fileviews/DropDownList.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/InitFolder.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/TreeSelection.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "widgets/BottomDate.h"
#include "widgets/SettingSelect.h"
#include "widgets/WindowStyle.h"

#include "core/engine/WorkerThread.h"
#include "core/platform/MessageCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

using WindowStyle::scaled;

namespace {
QLineEdit* PathLine(const FileSelectBar* bar)
{
    return bar->getLineEdit(FileSelectBar::EditFileSelect);
}
} // namespace

FileViewsRoad::FileViewsRoad(FileSelectBar* pathBar, TreeWidgetUI* tree, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_pathBar(pathBar)
    , m_tree(tree)
    , m_window(window)
{
    SetSearchEnabled(false);
    // Parented to this object, which therefore deletes the listing with itself.
    m_folderListing = new FolderListing(m_tree, this);
}

void FileViewsRoad::CreateQuickLocations()
{
    m_quickLocationList = new DropDownList(m_window);
    m_quickLocationList->setStyleSheet(QStringLiteral("border: none;"));
    m_quickLocationList->hide();
    // Provisional width and position: ToggleQuickLocations() computes both again each time it
    // opens the list.
    m_quickLocationList->SetWidth(PathLine(m_pathBar)->width() + 1);
    m_quickLocationList->move(m_pathBar->getToolButton(FileSelectBar::UpButton)->width(), scaled(150));
}

void FileViewsRoad::Wire(BottomDate* statusLine, SettingSelect* settingsMenu)
{
    m_statusLine = statusLine;
    m_settingsMenu = settingsMenu;
    connect(m_pathBar, &FileSelectBar::clicked, this, [this]() {
        if (m_settingsMenu)
            m_settingsMenu->hide();
    });
    connect(m_pathBar, &FileSelectBar::sendisclicked, this, &FileViewsRoad::ToggleQuickLocations);
    connect(PathLine(m_pathBar), &QLineEdit::returnPressed, this, &FileViewsRoad::OnPathEntered);
    connect(m_pathBar->getToolButton(FileSelectBar::SearchButton), &QToolButton::clicked, this,
            &FileViewsRoad::SearchEntries);
    // One double click reaches both handlers. The panel's own connection, made in its constructor,
    // runs first and emits sendDoubleClickedText, so OnQuickLocationChosen() sets the path line
    // and hides the list before EnterQuickLocation() lists the folder.
    connect(m_quickLocationList, &DropDownList::sendDoubleClickedText, this, &FileViewsRoad::OnQuickLocationChosen);
    connect(m_quickLocationList->getListWidget(DropDownList::List), &QListWidget::itemDoubleClicked, this,
            &FileViewsRoad::EnterQuickLocation);
    connect(m_tree, &QTreeWidget::itemClicked, this, &FileViewsRoad::HidePopups);
    connect(m_tree, &TreeWidgetUI::clickNull, this, &FileViewsRoad::HidePopups);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &FileViewsRoad::OnTreeSelectionChanged);
}

void FileViewsRoad::StartInitFolder()
{
    auto* worker = new initFolder;
    // Read here on the calling thread; the lambda captures the path and the tree pointer by value,
    // so it doesn't need this object.
    const QString desktop = DesktopFolder();
    TreeWidgetUI* tree = m_tree;
    QThread* thread = varnix::PrepareWorkerThread(worker, &initFolder::endinit,
                                                  [tree, desktop](initFolder* w) { w->Run(tree, desktop); });
    thread->start();
}

void FileViewsRoad::SetSearchEnabled(bool enabled)
{
    m_pathBar->getLineEdit(FileSelectBar::SearchEdit)->setEnabled(enabled);
    m_pathBar->getToolButton(FileSelectBar::SearchButton)->setEnabled(enabled);
}

void FileViewsRoad::HideSettingsMenu()
{
    // The pointer is null until Wire() has run.
    if (m_settingsMenu && m_settingsMenu->isVisible())
        m_settingsMenu->hide();
}

// The leading :: selects the free function; without it the name would resolve to this member,
// which takes no arguments.
void FileViewsRoad::HidePopups()
{
    ::HidePopups(m_settingsMenu, m_quickLocationList);
}

void FileViewsRoad::ListFolder(const QDir& folder, int mode)
{
    // The list doesn't exist before CreateQuickLocations(), so a folder can be listed earlier than
    // that.
    if (m_quickLocationList && m_quickLocationList->isVisible())
        m_quickLocationList->hide();
    m_folderListing->list(folder, MainTreeFormat(mode));
}

void FileViewsRoad::ShowDiskFolder(const QString& folder)
{
    m_folderListing->clearTree();
    PathLine(m_pathBar)->setText(folder);
    // Archive mode is switched off before the listing is requested, so the new rows belong to a
    // disk folder.
    m_folderListing->openArchive()->setArchiveMode(false);
    ListFolder(QDir(folder), 1);
}

void FileViewsRoad::TranslateTypeColumn()
{
    ::TranslateTypeColumn(m_tree, CurrentTextLanguage());
}

void FileViewsRoad::ShowArchiveFolder(const QString& archivePath)
{
    m_folderListing->clearTree();
    const QString folder = QFileInfo(archivePath).absolutePath();
    PathLine(m_pathBar)->setText(folder);
    m_folderListing->openArchive()->setArchiveMode(false);
    ListFolder(QDir(folder), 0);
}

void FileViewsRoad::ShowStartFolder()
{
    const QString folder = StartFolder();
    PathLine(m_pathBar)->setText(folder);
    m_folderListing->openArchive()->setArchiveMode(false);
    ListFolder(QDir(folder), 0);
}

void FileViewsRoad::FillQuickLocations()
{
    FillLocationList(m_quickLocationList->getListWidget(DropDownList::List));
    m_desktopPath = DesktopFolder();
}

void FileViewsRoad::ToggleQuickLocations()
{
    // isHidden() asks whether the list itself was hidden, whereas isVisible() would also be false
    // while a parent window is not shown.
    if (m_quickLocationList->isHidden()) {
        const double scale = WindowStyle::uiScale();
        m_quickLocationList->SetWidth(scaled(PathLine(m_pathBar)->width() + 6 * scale, 1.0));
        FillQuickLocations();
        // Must follow both SetWidth() and the filling, since the size comes from the stored width
        // and the current number of rows.
        m_quickLocationList->UpdateSize();
        const QPoint place(scaled(m_pathBar->getToolButton(FileSelectBar::UpButton)->width() + 6 * scale, 1.0),
                           scaled(145, scale));
        m_quickLocationList->SlideIn(place);
    } else {
        m_quickLocationList->hide();
    }
    HideSettingsMenu();
}

void FileViewsRoad::OnQuickLocationChosen(const QString& text, QListWidgetItem*)
{
    PathLine(m_pathBar)->setText(text);
    m_quickLocationList->hide();
    HideSettingsMenu();
}

void FileViewsRoad::EnterQuickLocation(QListWidgetItem* row)
{
    m_folderListing->openArchive()->setArchiveMode(false);
    SetSearchEnabled(false);
    const QString folder = row->text();
    PathLine(m_pathBar)->setText(folder);
    // A row whose folder can't be reached, such as a drive without a medium, still puts its text
    // in the path line but starts no listing.
    if (QFileInfo(folder).isDir())
        ListFolder(QDir(folder), 0);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (m_quickLocationList->isVisible())
        m_quickLocationList->hide();
}

void FileViewsRoad::ResizeQuickLocations()
{
    // Sets the size directly, past the stored width and row count; the next opening replaces it
    // through UpdateSize().
    m_quickLocationList->setFixedSize(PathLine(m_pathBar)->width() + 1, scaled(80));
}

void FileViewsRoad::OnPathEntered()
{
    // An empty line also stops at the check below, as an empty path is no directory.
    const QString text = PathLine(m_pathBar)->text();
    if (!QFileInfo(text).isDir())
        return;
    ListFolder(QDir(text), 0);
    m_folderListing->openArchive()->setArchiveMode(false);
}

void FileViewsRoad::SearchEntries()
{
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QString text = m_pathBar->getLineEdit(FileSelectBar::SearchEdit)->text();
    if (text.isEmpty())
        varnix::ShowBox(varnix::Box::EnterFileName);
    else
        SelectLastMatch(m_tree, text);
    HideSettingsMenu();
}

void FileViewsRoad::OnTreeSelectionChanged()
{
    // Read once, so the selection rule and the choice of signals at the end act on the same key
    // state.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const SelectionOutcome outcome = ApplySelectionRule(m_tree, modifiers);
    if (outcome.showStatus && m_statusLine) {
        m_statusLine->getLabel(BottomDate::SizeLabel)->setText(QString::number(outcome.status.kilobytes));
        m_statusLine->getLabel(BottomDate::FilesLabel)->setText(QString::number(outcome.status.files));
        m_statusLine->getLabel(BottomDate::FoldersLabel)->setText(QString::number(outcome.status.folders));
    }
    HidePopups();
    // Sent for an empty selection too, so receivers learn that nothing is selected any more; the
    // single-path signal below is skipped then, as first() needs an element.
    emit SendSelectPaths(outcome.paths);
    // The comparison is exact: with Ctrl alone the single path is withheld, but Ctrl+Shift differs
    // from ControlModifier and still sends it.
    if (modifiers != Qt::ControlModifier && !outcome.paths.isEmpty())
        emit SendDeCompressionPath(outcome.paths.first());
}
