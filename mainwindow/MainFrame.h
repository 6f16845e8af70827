#pragma once

#include "mainwindow/SettingsMenuSlide.h"

class BottomDate;
class BtnActionBar;
class FileSelectBar;
class QVBoxLayout;
class QWidget;
class SettingSelect;
class TitleBar;
class TreeWidgetUI;

// The main window's frame: the title bar, the tool bar, the path bar, the main file tree and the status line laid
// out top to bottom, the settings menu floating above them, and where that menu opens. The parts are built in the
// order of the main window's start-up, one call each, and are children of the window (they live as long as it);
// until its call a part is null. GUI thread.
class MainFrame
{
public:
    explicit MainFrame(QWidget* window);

    // The window made frameless, the title bar (watching the window's resizes and state changes) and the layout.
    void buildTitleBar();
    // The tool bar, next in the layout.
    void buildToolBar();
    // The path bar and the main file tree, next in the layout.
    void buildFileViews();
    // The layout's parts kept at the top of the window.
    void alignTop();
    // The status line with its progress bar hidden, last in the layout.
    void buildStatusLine();
    // The settings menu, hidden, outside the layout.
    void buildSettingsMenu();

    TitleBar* titleBar() const { return m_titleBar; }
    BtnActionBar* actionBar() const { return m_actionBar; }
    FileSelectBar* pathBar() const { return m_pathBar; }
    TreeWidgetUI* treeWidget() const { return m_treeWidget; }
    BottomDate* bottomDate() const { return m_bottomDate; }
    SettingSelect* settingSelect() const { return m_settingSelect; }
    QVBoxLayout* mainLayout() const { return m_mainLayout; }
    SettingsMenuPosition& menuPosition() { return m_menuPosition; }
    const SettingsMenuPosition& menuPosition() const { return m_menuPosition; }

private:
    QWidget* m_window;
    QVBoxLayout* m_mainLayout = nullptr;
    TitleBar* m_titleBar = nullptr;
    BtnActionBar* m_actionBar = nullptr;
    FileSelectBar* m_pathBar = nullptr;
    TreeWidgetUI* m_treeWidget = nullptr;
    BottomDate* m_bottomDate = nullptr;
    SettingSelect* m_settingSelect = nullptr;
    SettingsMenuPosition m_menuPosition;
};
