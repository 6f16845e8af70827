#pragma once

#include <QPoint>

class QPropertyAnimation;
class QWidget;

// Where the settings menu opens inside the main window. The title bar's max() and restore() keep it current;
// the normal-state place is the first one computed and is kept from then on. GUI thread, owned by the main window.
class SettingsMenuPosition
{
public:
    // The window was maximised to `windowWidth`: the menu's x is the width less 170 (not scaled).
    void onMaximized(int windowWidth);
    // The window is in the normal state at `windowWidth`: x is the width less 170 scaled, truncated as a whole.
    void onRestored(int windowWidth, double scale);

    // The menu's place: the kept normal-state x or the maximised x, just below the title bar (30 scaled).
    QPoint target(double scale) const;

    int menuX() const { return m_menuX; }
    int menuXNormal() const { return m_menuXNormal; }
    bool windowNormal() const { return m_windowNormal; }

private:
    int m_menuX = 0;
    int m_menuXNormal = 0;
    bool m_windowNormal = true;
};

// The settings button's click. An open menu is hidden at once, without animation; a hidden one is moved to its
// place, shown and slid in over 100 ms from 10 px higher (the 10 is not scaled). The quick-location list, when given
// and visible, is hidden either way. Returns the slide started (it deletes itself when it stops), or null.
QPropertyAnimation* ToggleSettingsMenu(QWidget* settingsButton, QWidget* menu, QWidget* quickList,
                                       const SettingsMenuPosition& position, double scale);
