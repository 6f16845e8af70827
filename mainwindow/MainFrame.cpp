/*
 * Creates the parts of the main window and stacks them in one vertical layout, so the order of the
 * build calls is the order on screen. buildTitleBar has to come first: it creates the layout that
 * the tool bar, file views, alignment and status line use without a null test.
 */
#include "mainwindow/MainFrame.h"

#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"

#include <QProgressBar>
#include <QVBoxLayout>

MainFrame::MainFrame(QWidget* window)
    : m_window(window)
{
}

void MainFrame::buildTitleBar()
{
    // This replaces the window's flags as a whole, and Qt hides a visible window when they change,
    // so it belongs before the first show.
    m_window->setWindowFlags(Qt::FramelessWindowHint);
    m_titleBar = new TitleBar(m_window);
    m_window->installEventFilter(m_titleBar);
    m_mainLayout = new QVBoxLayout(m_window);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addWidget(m_titleBar);
}

void MainFrame::buildToolBar()
{
    m_actionBar = new BtnActionBar(m_window);
    m_mainLayout->addWidget(m_actionBar);
}

void MainFrame::buildFileViews()
{
    m_pathBar = new FileSelectBar(m_window);
    m_mainLayout->addWidget(m_pathBar);
    // The layout makes the tree a child of the window.
    m_treeWidget = new TreeWidgetUI;
    m_mainLayout->addWidget(m_treeWidget);
}

void MainFrame::alignTop()
{
    m_mainLayout->setAlignment(Qt::AlignTop);
}

void MainFrame::buildStatusLine()
{
    m_bottomDate = new BottomDate(m_window);
    m_bottomDate->getProgressBar(BottomDate::Bar)->hide();
    m_mainLayout->addWidget(m_bottomDate);
}

void MainFrame::buildSettingsMenu()
{
    m_settingSelect = new SettingSelect(m_window);
    // Without an explicit hide, a child made before the window is shown would appear together with
    // it.
    m_settingSelect->hide();
}
