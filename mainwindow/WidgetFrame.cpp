// The main window's frame: the title bar, the tool bar, the status line and the settings menu, the popups that a
// press elsewhere hides, and the network icon.
#include "Widget.h"

#include "core/net/Session.h"

#include "fileviews/DropDownList.h"
#include "fileviews/FileViewsRoad.h"
#include "flows/ArchiveProgress.h"
#include "mainwindow/SettingsMenuSlide.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/WindowStyle.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

void Widget::CreateFrame()
{
    qRegisterMetaType<QVector<int>>("QVector<int>");
    m_frame.buildTitleBar();
}

void Widget::CreateToolBar()
{
    m_frame.buildToolBar();
    CreateQueryWindow();
    CreateFileViews();
    m_frame.alignTop();
}

void Widget::CreateStatusLineAndMenu()
{
    m_frame.buildStatusLine();
    m_progress->setStatusBar(m_frame.bottomDate()->getProgressBar(0));
    CreateQuickLocations();
    m_frame.buildSettingsMenu();
    // The icon shows the state the window starts with; later reports change it.
    ShowNetworkIcon(m_session->isOnline());
}

void Widget::ConnectFrame()
{
    const double scale = WindowStyle::uiScale();
    connect(m_frame.titleBar(), &TitleBar::sendMaxMin, m_frame.titleBar(), [this]() {
        m_fileViews->ResizeQuickLocations();
        HidePopups();
    });
    connect(m_frame.titleBar(), &TitleBar::clicked, m_frame.titleBar(), [this]() { HidePopups(); });
    connect(m_frame.titleBar(), &TitleBar::max, m_frame.titleBar(),
            [this]() { m_frame.menuPosition().onMaximized(width()); });
    connect(m_frame.titleBar(), &TitleBar::restore, m_frame.titleBar(),
            [this, scale]() { m_frame.menuPosition().onRestored(width(), scale); });
    QPushButton* settingsButton = m_frame.titleBar()->getPushButton(1);
    connect(settingsButton, &QPushButton::clicked, settingsButton, [this, settingsButton, scale]() {
        ToggleSettingsMenu(settingsButton, m_frame.settingSelect(), m_fileViews->quickLocations(),
                           m_frame.menuPosition(), scale);
    });
    connect(m_frame.actionBar(), &BtnActionBar::clicked, m_frame.actionBar(), [this]() { HidePopups(); });
    connect(m_frame.bottomDate(), &BottomDate::clicked, m_frame.bottomDate(), [this]() { HidePopups(); });
}

void Widget::HidePopups()
{
    m_fileViews->HidePopups();
}

void Widget::ShowNetworkIcon(bool online)
{
    QLabel* icon = m_frame.bottomDate() ? m_frame.bottomDate()->getLabel(8) : nullptr;
    if (!icon)
        return;
    const QPixmap picture(online ? QStringLiteral(":/Image/havenet.png") : QStringLiteral(":/Image/nonet.png"));
    icon->setPixmap(picture.scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
