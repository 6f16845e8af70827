// The main window's frame: the title bar, the tool bar, the status line and the settings menu, the popups that a
// press elsewhere hides, and the network icon.
#include "Widget.h"

#include "core/net/Session.h"

#include "fileviews/DropDownList.h"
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
    setWindowFlags(Qt::FramelessWindowHint);
    m_titleBar = new TitleBar(this);
    // The title bar watches this window's resizes and state changes.
    installEventFilter(m_titleBar);
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addWidget(m_titleBar);
}

void Widget::CreateToolBar()
{
    m_actionBar = new BtnActionBar(this);
    m_mainLayout->addWidget(m_actionBar);
    CreateQueryWindow();
    CreateFileViews();
    m_mainLayout->setAlignment(Qt::AlignTop);
}

void Widget::CreateStatusLineAndMenu()
{
    m_bottomDate = new BottomDate(this);
    m_bottomDate->getProgressBar(0)->hide();
    m_progress->setStatusBar(m_bottomDate->getProgressBar(0));
    m_mainLayout->addWidget(m_bottomDate);
    CreateQuickLocations();
    m_settingSelect = new SettingSelect(this);
    m_settingSelect->hide();
    // The icon shows the state the window starts with; later reports change it.
    ShowNetworkIcon(m_session->isOnline());
}

void Widget::ConnectFrame()
{
    const double scale = WindowStyle::uiScale();
    connect(m_titleBar, &TitleBar::sendMaxMin, m_titleBar, [this]() {
        ResizeQuickLocations();
        HidePopups();
    });
    connect(m_titleBar, &TitleBar::clicked, m_titleBar, [this]() { HidePopups(); });
    connect(m_titleBar, &TitleBar::max, m_titleBar, [this]() { m_menuPosition.onMaximized(width()); });
    connect(m_titleBar, &TitleBar::restore, m_titleBar, [this, scale]() { m_menuPosition.onRestored(width(), scale); });
    QPushButton* settingsButton = m_titleBar->getPushButton(1);
    connect(settingsButton, &QPushButton::clicked, settingsButton, [this, settingsButton, scale]() {
        ToggleSettingsMenu(settingsButton, m_settingSelect, m_quickLocationList, m_menuPosition, scale);
    });
    connect(m_actionBar, &BtnActionBar::clicked, m_actionBar, [this]() { HidePopups(); });
    connect(m_bottomDate, &BottomDate::clicked, m_bottomDate, [this]() { HidePopups(); });
}

void Widget::HidePopups()
{
    m_settingSelect->hide();
    if (m_quickLocationList)
        m_quickLocationList->hide();
}

void Widget::ShowNetworkIcon(bool online)
{
    QLabel* icon = m_bottomDate ? m_bottomDate->getLabel(8) : nullptr;
    if (!icon)
        return;
    const QPixmap picture(online ? QStringLiteral(":/Image/havenet.png") : QStringLiteral(":/Image/nonet.png"));
    icon->setPixmap(picture.scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
