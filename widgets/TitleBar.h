#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The main window's title bar: icon and title, the login and settings text buttons, help, minimise,
// maximise/restore and close. It moves the main window, keeps the maximise button in step with the window state
// and reports every change of size and state. A child of the main window on the GUI thread; the main window
// installs it as an event filter on itself so the bar sees the window's resizes.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget* parent);

    // Buttons 0 login, 1 settings, 2 help, 3 minimise, 4 maximise/restore, 5 close; null for another key.
    enum PushButtonKey {
        LoginButton = 0,
        SettingsButton = 1,
        HelpButton = 2,
        MinimiseButton = 3,
        MaximiseButton = 4,
        CloseButton = 5,
    };
    enum LabelKey { IconLabel = 0, TitleLabel = 1 };
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    // Labels 0 icon, 1 title; null for another key.
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }

    // Brings button 4's tool tip and property in step with the window state and emits the state signals.
    void updateMaximize();

signals:
    void sendMaxMin();
    void changebk();
    // A left press on the bar's free area or its labels.
    void clicked();
    void max();
    void restore();

protected:
    // A resize of the bar or of a watched window updates the maximise button; a window-icon change shows the icon.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Toggles maximised and normal, whatever mouse button was used.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void onButtonClicked();

private:
    WidgetMap<QPushButton> m_pushButtonMap;
    WidgetMap<QLabel> m_labelMap;
};
