#pragma once

#include "widgets/WidgetMap.h"

#include <QString>
#include <QWidget>

class QIcon;
class QLabel;
class QPushButton;

// Shows a window icon in a title bar's icon label, rendered at the label's current size.
void ShowWindowIcon(QLabel* label, const QIcon& icon);

// The small title bar of the secondary windows and the operation dialogs: an icon, a title, minimise and close.
// It moves its frameless window on a press and follows the window icon of every widget it watches.
// Lives on the GUI thread as a child of its window; the window's layout owns the four widgets.
class SmallTitleBar : public QWidget
{
    Q_OBJECT

public:
    // What differs between the bars built on this one; sizes at 96 dpi.
    struct Look
    {
        int height = 30;
        QString background;
        int iconSide = 20;
        QString iconPicture; // empty: no picture until the window icon arrives
        QString title;
        int titlePointSize = 12;
        bool scaleLeftMargin = true;
        bool scaleRightMargin = true;
    };

    enum LabelKey { IconLabel = 0, TitleLabel = 1 };
    enum PushButtonKey { MinimiseButton = 0, CloseButton = 1 };
    // The label of the key (0 icon, 1 title) or null.
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    // The button of the key (0 minimise, 1 close) or null.
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }

    // A window-icon change of a watched widget shows that icon in label 0 and is consumed; the rest passes on.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    SmallTitleBar(const Look& look, QWidget* parent);

    // A press of any button moves the window; the press is then ignored, so it goes on to the window.
    void mousePressEvent(QMouseEvent* event) override;

    // Minimise (button 0) or close (button 1) the bar's window; nothing when the bar has no window of its own.
    void OnButtonClicked();
    // Runs after button 1 has closed the window.
    virtual void afterClose() { }

private:
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QPushButton> m_pushButtonMap;
};
