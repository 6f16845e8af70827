#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// A small window of one text field with its caption and the buttons 确认 and 取消 below: the password prompt
// (passWordUI) and the rename dialog (RenamePasswordUi) are its two forms, which lay out the field's row. It checks
// nothing and connects nothing; its owner answers the buttons. Created once without a parent and kept for the whole
// run; GUI thread only.
class OneFieldWindow : public QWidget
{
    Q_OBJECT

public:
    // Label 0 the caption; push button 0 确认, 1 取消; line edit 0 the field. Null for another key.
    enum Key { CaptionLabel = 0, OkButton = 0, CancelButton = 1, FieldEdit = 0 };
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    QLineEdit* getLineEdit(int key) const { return m_lineEditMap.get(key); }

protected:
    // Makes the caption, the field and the two buttons, titles the window and gives it its size (300 x 120 at UI
    // scale 1); the form then builds the field's row and hands it to PlaceRows.
    OneFieldWindow(const QString& title, QWidget* parent);

    QLabel* caption() const { return m_labelMap.get(CaptionLabel); }
    QLineEdit* field() const { return m_lineEditMap.get(FieldEdit); }
    // Lays out the field's row (with `alignment`) above the buttons' row, centred.
    void PlaceRows(QWidget* fieldRow, Qt::Alignment alignment);

private:
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QPushButton> m_pushButtonMap;
    WidgetMap<QLineEdit> m_lineEditMap;
};
