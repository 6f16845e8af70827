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

    // Keys of the maps; date edits 2, label 2 and check boxes 2 and 4 exist but are never placed. The getters give
    // null for another key.
    enum DateTimeKey { StartKey = 0, EndKey = 1 }; // date edits, time edits
    enum LabelKey { StartCaption = 0, EndCaption = 1, DestructionCaption = 2 };
    enum CheckBoxKey { StartBox = 0, EndBox = 1, DestructionBox = 2, ViewOnlyBox = 3 };
    enum PushButtonKey { OkButton = 0, CancelButton = 1 };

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
