#pragma once

#include "widgets/WidgetMap.h"

#include <QDate>
#include <QTime>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class VersionTitle;

// The packing dialog's advanced settings: an optional time window (start and end, each switched on by its own box)
// and the view-only mark. It only holds the values in its widgets; the main window reads them through the getters
// when a pack starts. Created once by the main window without a parent, hidden between uses; GUI thread only.
// Closing it puts back the values it was opened with, as its closing warning says.
class CompressAdvancedUI : public QWidget
{
    Q_OBJECT

public:
    explicit CompressAdvancedUI(QWidget* parent = nullptr);
    ~CompressAdvancedUI() override;

    // Date edits 0 start, 1 end, 2 never placed; labels 0 "开始时间", 1 "结束时间", 2 never placed; check boxes
    // 0 start enabled, 1 end enabled, 2 and 4 never placed, 3 view only; time edits 0 start, 1 end; push buttons
    // 0 "确定", 1 "取消". Null for another key.
    QDateEdit* getDateEdit(int key) const { return m_dateEditMap.get(key); }
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    QCheckBox* getCheckBox(int key) const { return m_checkBoxMap.get(key); }
    QTimeEdit* getTimeEdit(int key) const { return m_timeEditMap.get(key); }
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }

    VersionTitle* titleBar() const { return m_titleBar; }

    // Runs on every change of the start box: with the end box ticked the start must lie strictly between now and
    // the end, else a warning and the start box is unticked again.
    void CheckStartTime();
    // Runs when the person clicks the end box, with its new state: a ticked end must lie after a ticked start, or
    // after now when the start is off, else a warning and the end box is unticked again.
    void CheckEndTime(bool checked);

protected:
    // Warns that the settings of this opening are not kept, puts back the values of the opening and lets the
    // window close (it hides).
    void closeEvent(QCloseEvent* event) override;
    // Notes the values of this opening.
    void showEvent(QShowEvent* event) override;

private:
    struct Values
    {
        bool ticked[4] = {};
        QDate dates[2];
        QTime times[2];
    };
    Values Current() const;
    void Restore(const Values& values);

    VersionTitle* m_titleBar = nullptr;
    WidgetMap<QDateEdit> m_dateEditMap;
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QCheckBox> m_checkBoxMap;
    WidgetMap<QTimeEdit> m_timeEditMap;
    WidgetMap<QPushButton> m_pushButtonMap;

    Values m_opening;
    bool m_hasOpening = false;
};
