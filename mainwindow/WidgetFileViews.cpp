// The main window's share of the file views: the path bar, the main file tree and its listings, the quick
// locations, the search, the selection's figures in the status line, and the four file choosers.
#include "mainwindow/Widget.h"

#include "fileviews/DropDownList.h"
#include "fileviews/FileIcons.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/InitFolder.h"
#include "fileviews/QuickLocations.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeSelection.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"

#include "core/engine/WorkerThread.h"
#include "core/platform/MessageSink.h"
#include "widgets/BottomDate.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/WindowStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

namespace {
QLineEdit* PathLine(const FileSelectBar* bar)
{
    return bar->getLineEdit(FileSelectBar::EditFileSelect);
}
} // namespace

void Widget::SetSearchEnabled(bool enabled)
{
    FileChooseBar->getLineEdit(FileSelectBar::SearchEdit)->setEnabled(enabled);
    FileChooseBar->getToolButton(FileSelectBar::SearchButton)->setEnabled(enabled);
}

void Widget::CreateFileViews()
{
    FileChooseBar = new FileSelectBar(this);
    SetSearchEnabled(false);
    m_mainLayout->addWidget(FileChooseBar);
    m_treeWidget = new TreeWidgetUI;
    m_folderListing = new FolderListing(m_treeWidget, this);
    StartInitFolder(m_treeWidget);
    m_mainLayout->addWidget(m_treeWidget);
}

void Widget::CreateQuickLocations()
{
    m_quickLocationList = new DropDownList(this);
    m_quickLocationList->setStyleSheet(QStringLiteral("border: none;"));
    m_quickLocationList->hide();
    m_quickLocationList->SetWidth(PathLine(FileChooseBar)->width() + 1);
    m_quickLocationList->move(FileChooseBar->getToolButton(FileSelectBar::UpButton)->width(), scaled(150));
}

void Widget::StartInitFolder(TreeWidgetUI* tree)
{
    auto* worker = new initFolder;
    const QString desktop = DesktopFolder();
    QThread* thread = varnix::PrepareWorkerThread(worker, &initFolder::endinit,
                                                  [tree, desktop](initFolder* w) { w->Run(tree, desktop); });
    thread->start();
}

void Widget::ConnectFileViews()
{
    connect(FileChooseBar, &FileSelectBar::clicked, FileChooseBar, [this]() { m_settingSelect->hide(); });
    connect(FileChooseBar, &FileSelectBar::sendisclicked, FileChooseBar, [this]() { ToggleQuickLocations(); });
    QLineEdit* pathLine = PathLine(FileChooseBar);
    connect(pathLine, &QLineEdit::returnPressed, pathLine, [this]() { OnPathEntered(); });
    QToolButton* search = FileChooseBar->getToolButton(FileSelectBar::SearchButton);
    connect(search, &QToolButton::clicked, search, [this]() { SearchEntries(); });
    connect(m_quickLocationList, &DropDownList::sendDoubleClickedText, m_quickLocationList,
            [this](const QString& text, QListWidgetItem* row) { OnQuickLocationChosen(text, row); });
    QListWidget* locations = m_quickLocationList->getListWidget(0);
    connect(locations, &QListWidget::itemDoubleClicked, locations,
            [this](QListWidgetItem* row) { EnterQuickLocation(row); });

    connect(m_treeWidget, &QTreeWidget::itemClicked, m_treeWidget, [this]() { HidePopups(); });
    connect(m_treeWidget, &TreeWidgetUI::clickNull, m_treeWidget, [this]() { HidePopups(); });
    connect(m_treeWidget, &QTreeWidget::itemSelectionChanged, m_treeWidget, [this]() { OnTreeSelectionChanged(); });
    // SendDeCompressFile and the unpack chooser's paths: the unpack road.
    // The pack chooser's and the browse chooser's paths, the user suggestions' rows: the pack road.
    // The catalog and its edits connect the up button, the tree's double click, drops, drag-out and context menu,
    // and the add-files chooser (ConnectCatalog).
}

void Widget::ListFolder(const QDir& folder, QTreeWidget* tree, int mode)
{
    if (m_quickLocationList->isVisible())
        m_quickLocationList->hide();
    // The main tree is the one tree this window lists folders into.
    Q_ASSERT(tree == m_treeWidget);
    Q_UNUSED(tree)
    m_folderListing->list(folder, MainTreeFormat(mode));
}

void Widget::TranslateTypeColumn()
{
    ::TranslateTypeColumn(m_treeWidget, CurrentTextLanguage());
}

void Widget::ShowArchiveFolder()
{
    m_folderListing->clearTree();
    const QString folder = QFileInfo(m_vnxPath).absolutePath();
    PathLine(FileChooseBar)->setText(folder);
    m_treeWidget->m_archiveMode = false;
    ListFolder(QDir(folder), m_treeWidget, 0);
}

QIcon Widget::GetFileIcon(const QString& path)
{
    return ::GetFileIcon(path);
}

void Widget::FillQuickLocations()
{
    FillLocationList(m_quickLocationList->getListWidget(0));
    m_desktopPath = DesktopFolder();
}

void Widget::ToggleQuickLocations()
{
    if (m_quickLocationList->isHidden()) {
        const double scale = WindowStyle::uiScale();
        m_quickLocationList->SetWidth(scaled(PathLine(FileChooseBar)->width() + 6 * scale, 1.0));
        FillQuickLocations();
        m_quickLocationList->UpdateSize();
        const QPoint place(scaled(FileChooseBar->getToolButton(FileSelectBar::UpButton)->width() + 6 * scale, 1.0),
                           scaled(145, scale));
        m_quickLocationList->SlideIn(place);
    } else {
        m_quickLocationList->hide();
    }
    if (m_settingSelect->isVisible())
        m_settingSelect->hide();
}

void Widget::OnQuickLocationChosen(const QString& text, QListWidgetItem*)
{
    PathLine(FileChooseBar)->setText(text);
    m_quickLocationList->hide();
    if (m_settingSelect->isVisible())
        m_settingSelect->hide();
}

void Widget::EnterQuickLocation(QListWidgetItem* row)
{
    m_treeWidget->m_archiveMode = false;
    SetSearchEnabled(false);
    const QString folder = row->text();
    PathLine(FileChooseBar)->setText(folder);
    if (QFileInfo(folder).isDir())
        ListFolder(QDir(folder), m_treeWidget, 0);
    m_treeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (m_quickLocationList->isVisible())
        m_quickLocationList->hide();
}

void Widget::OnPathEntered()
{
    const QString text = PathLine(FileChooseBar)->text();
    if (!QFileInfo(text).isDir())
        return;
    ListFolder(QDir(text), m_treeWidget, 0);
    m_treeWidget->m_archiveMode = false;
}

void Widget::SearchEntries()
{
    m_treeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QString text = FileChooseBar->getLineEdit(FileSelectBar::SearchEdit)->text();
    if (text.isEmpty())
        varnix::ShowWarningBox(QStringLiteral("Warning"), QStringLiteral("请输入文件名!"));
    else
        SelectLastMatch(m_treeWidget, text);
    if (m_settingSelect->isVisible())
        m_settingSelect->hide();
}

void Widget::OnTreeSelectionChanged()
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const SelectionOutcome outcome = ApplySelectionRule(m_treeWidget, modifiers);
    if (outcome.showStatus) {
        m_bottomDate->getLabel(1)->setText(QString::number(outcome.status.kilobytes));
        m_bottomDate->getLabel(4)->setText(QString::number(outcome.status.files));
        m_bottomDate->getLabel(6)->setText(QString::number(outcome.status.folders));
    }
    HidePopups();
    emit SendSelectPaths(outcome.paths);
    if (modifiers != Qt::ControlModifier && !outcome.paths.isEmpty())
        emit SendDeCompressionPath(outcome.paths.first());
}

void Widget::ResizeQuickLocations()
{
    m_quickLocationList->setFixedSize(PathLine(FileChooseBar)->width() + 1, scaled(80));
}
