/*
 * Works out where the settings menu stands and opens or closes it there. The maximise and restore
 * handlers store an x and the window state, and a later click reads both through target(). One
 * handler must have run before the first click, otherwise x is still 0.
 */
#include "SettingsMenuSlide.h"

#include "core/platform/UiScale.h"

#include <QPropertyAnimation>
#include <QWidget>

void SettingsMenuPosition::onMaximized(int windowWidth)
{
    m_menuX = windowWidth - 170;
    m_windowNormal = false;
}

void SettingsMenuPosition::onRestored(int windowWidth, double scale)
{
    m_menuX = static_cast<int>(windowWidth - 170 * scale);
    // Zero means no normal place is kept yet. At scale 1.5 a first restore to width 1000 keeps
    // 745; a later one to 1200 sets m_menuX to 945, but target() still gives 745.
    if (m_menuXNormal == 0)
        m_menuXNormal = m_menuX;
    m_windowNormal = true;
}

QPoint SettingsMenuPosition::target(double scale) const
{
    return QPoint(m_windowNormal ? m_menuXNormal : m_menuX, varnix::Scaled(30, scale));
}

QPropertyAnimation* ToggleSettingsMenu(QWidget* settingsButton, QWidget* menu, QWidget* quickList,
                                       const SettingsMenuPosition& position, double scale)
{
    if (settingsButton)
        settingsButton->setFocusPolicy(Qt::NoFocus);
    QPropertyAnimation* slide = nullptr;
    if (menu->isVisible()) {
        menu->hide();
    } else {
        const QPoint place = position.target(scale);
        menu->move(place);
        menu->show();
        slide = new QPropertyAnimation(menu, "pos");
        slide->setDuration(100);
        slide->setStartValue(QPoint(place.x(), place.y() - 10));
        slide->setEndValue(place);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (quickList && quickList->isVisible())
        quickList->hide();
    return slide;
}
