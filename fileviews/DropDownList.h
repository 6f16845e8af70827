#pragma once

#include "widgets/WidgetMap.h"

#include <QDialog>

class QListWidget;
class QPropertyAnimation;
class QListWidgetItem;

// A frameless panel with one list, drawn inside its parent: the main window's quick locations, the file chooser's
// drives and the user picker's suggestions. Its owner fills, sizes, places and shows it. GUI thread; a child of its
// owner for the owner's whole life.
class DropDownList : public QDialog
{
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent);

    enum ListWidgetKey { List = 0 };
    QListWidget* getListWidget(int key) const { return m_lists.get(key); }

    void SetWidth(int width) { m_width = width; }
    // The width set last (the panel itself is 18 pixels wider once sized).
    int listWidth() const { return m_width; }
    // Fixes the panel's size to (width + 18) x max(22 x rows, 130) pixels, not scaled.
    void UpdateSize();
    static QSize PanelSize(int width, int rows);
    // Shows the panel at `place` (in its parent's coordinates), sliding it there over 100 ms from 10 pixels higher.
    // Returns the slide, which deletes itself when it stops.
    QPropertyAnimation* SlideIn(const QPoint& place);

signals:
    void sendDoubleClickedText(QString text, QListWidgetItem* row);

private:
    WidgetMap<QListWidget> m_lists;
    int m_width = 0;
};
