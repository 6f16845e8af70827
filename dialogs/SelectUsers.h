#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class VersionTitle;

// The user picker: a search edit with its hint and search button inside it, and a tree of users (用户名, ID, 备注).
// It holds no logic of its own; the main window creates it once without a parent, fills it and answers its signals.
// GUI thread only; closing it hides it and keeps the tree's rows.
class SelectUsers : public QWidget
{
    Q_OBJECT

public:
    explicit SelectUsers(QWidget* parent = nullptr);

    // The embedded title bar; its label 1 holds the title.
    VersionTitle* m_titleBar = nullptr;

    // Key 0 only in each map: the search edit, the user tree, the hint inside the edit, the search button.
    enum Key { SearchEdit = 0, UserTree = 0, SearchHint = 0, SearchButton = 0 };
    QLineEdit* getLineEdit(int key) const { return m_lineEditMap.get(key); }
    QTreeWidget* getTreeWidget(int key) const { return m_treeWidgetMap.get(key); }
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }

signals:
    // A press on the window's own surface (not on a child that takes the press).
    void ClickedTheUi();
    // The title bar's close button has closed (hidden) the picker.
    void sendcloseuserselect();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QLineEdit> m_lineEditMap;
    WidgetMap<QTreeWidget> m_treeWidgetMap;
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QPushButton> m_pushButtonMap;
};

// The user tree's style sheet with its item and header font sizes and header height (pixels, already scaled).
QString UserTreeStyle(int itemPixels, int headerPixels, int headerHeight);
