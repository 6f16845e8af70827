#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The rename dialog of an archive entry: one name field and the buttons 确认 and 取消, frameless and above the main
// window but not modal, so the file tree stays usable while it is shown. It checks nothing and connects nothing; the
// main window answers its buttons. Created once by the main window without a parent and kept for the whole run;
// GUI thread only.
class RenamePasswordUi : public QWidget
{
    Q_OBJECT

public:
    explicit RenamePasswordUi(QWidget* parent = nullptr);

    // Label 0 "文件名:"; push button 0 确认, 1 取消; line edit 0 the new name. Null for another key.
    enum Key { CaptionLabel = 0, OkButton = 0, CancelButton = 1, NameEdit = 0 };
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    QLineEdit* getLineEdit(int key) const { return m_lineEditMap.get(key); }

private:
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QPushButton> m_pushButtonMap;
    WidgetMap<QLineEdit> m_lineEditMap;
};
