#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QToolButton;

// The main window's tool bar: the large pack, unpack, delete, query and help buttons (keys 0, 1, 2, 3 and 5).
// A child of the main window on the GUI thread; the main window connects the buttons to its actions.
class BtnActionBar : public QWidget
{
    Q_OBJECT

public:
    explicit BtnActionBar(QWidget* parent);

    // Tool buttons 0 pack, 1 unpack, 2 delete, 3 query, 5 help; null for another key (there is no key 4).
    enum ToolButtonKey { PackButton = 0, UnpackButton = 1, DeleteButton = 2, QueryButton = 3, HelpButton = 5 };
    QToolButton* getToolButton(int key) const { return m_toolButtonMap.get(key); }
    // Label 0 exists but is never shown; null for another key.
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }

signals:
    // A left press on the bar's free area (not on a tool button).
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QToolButton> m_toolButtonMap;
    WidgetMap<QLabel> m_labelMap;
};
