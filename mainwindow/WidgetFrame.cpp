// The main window's frame: the title bar, the tool bar, the status line and the settings menu, the popups that a
// press elsewhere hides, and the network icon.
#include "mainwindow/WidgetSetup.h"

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

// Fills m_frame piece by piece and then connects the pieces to the file-views road and the
// settings menu. The order counts: the tool bar step makes the file views that the status line
// step and the connections use, and the status line step also expects the progress display and the
// session to exist already. Popups are hidden along one path, FileViewsRoad::HidePopups, reached
// directly by clicks on the bars and through Widget::HidePopups from elsewhere.
void Widget::Setup::CreateFrame(Widget* w)
{
    // Registered under its name so that a queued connection can carry a QVector<int>; Qt can't
    // copy an argument of an unregistered type into an event.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    w->m_frame.buildTitleBar();
}

void Widget::Setup::CreateToolBar(Widget* w)
{
    // The file views take the frame's path bar and main tree, so they are made before
    // CreateQuickLocations and ConnectFrame, which both go through m_fileViews.
    w->m_frame.buildToolBar();
    CreateQueryWindow(w);
    CreateFileViews(w);
    w->m_frame.alignTop();
}

void Widget::Setup::CreateStatusLineAndMenu(Widget* w)
{
    w->m_frame.buildStatusLine();
    // The progress display was made before any status line existed, so it gets its bar only here,
    // once buildStatusLine has run.
    w->m_progress->setStatusBar(w->m_frame.bottomDate()->getProgressBar(BottomDate::Bar));
    CreateQuickLocations(w);
    w->m_frame.buildSettingsMenu();
    // The icon shows the state the window starts with; later reports change it.
    w->ShowNetworkIcon(w->m_session->isOnline());
}

void Widget::Setup::ConnectFrame(Widget* w)
{
    // Read once while connecting; the lambdas below keep a copy, so a later change of the scale
    // would not reach them.
    const double scale = WindowStyle::uiScale();
    QObject::connect(w->m_frame.titleBar(), &TitleBar::sendMaxMin, w->m_frame.titleBar(), [w]() {
        w->m_fileViews->ResizeQuickLocations();
        w->HidePopups();
    });
    QObject::connect(w->m_frame.titleBar(), &TitleBar::clicked, w->m_fileViews, &FileViewsRoad::HidePopups);
    QObject::connect(w->m_frame.titleBar(), &TitleBar::max, w->m_frame.titleBar(),
                     [w]() { w->m_frame.menuPosition().onMaximized(w->width()); });
    QObject::connect(w->m_frame.titleBar(), &TitleBar::restore, w->m_frame.titleBar(),
                     [w, scale]() { w->m_frame.menuPosition().onRestored(w->width(), scale); });
    QPushButton* settingsButton = w->m_frame.titleBar()->getPushButton(TitleBar::SettingsButton);
    QObject::connect(settingsButton, &QPushButton::clicked, settingsButton, [w, settingsButton, scale]() {
        ToggleSettingsMenu(settingsButton, w->m_frame.settingSelect(), w->m_fileViews->quickLocations(),
                           w->m_frame.menuPosition(), scale);
    });
    QObject::connect(w->m_frame.actionBar(), &BtnActionBar::clicked, w->m_fileViews, &FileViewsRoad::HidePopups);
    QObject::connect(w->m_frame.bottomDate(), &BottomDate::clicked, w->m_fileViews, &FileViewsRoad::HidePopups);
}

void Widget::HidePopups()
{
    m_fileViews->HidePopups();
}

void Widget::ShowNetworkIcon(bool online)
{
    // Session::onlineChanged is connected to this slot before the status line is built. A report
    // that arrives that early finds no label and is dropped; CreateStatusLineAndMenu then draws
    // the icon from the session's current state.
    QLabel* icon = m_frame.bottomDate() ? m_frame.bottomDate()->getLabel(BottomDate::NetworkIcon) : nullptr;
    if (!icon)
        return;
    const QPixmap picture(online ? QStringLiteral(":/Image/havenet.png") : QStringLiteral(":/Image/nonet.png"));
    // Stretched to the label's size at this moment, without keeping proportions, so the label must
    // have its size before the first call.
    icon->setPixmap(picture.scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
