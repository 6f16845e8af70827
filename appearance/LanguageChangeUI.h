#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class VersionTitle;

// The language window: "简体中文" and "English" as two check boxes of which exactly one is ticked, and "确认".
// The boxes are the one record of the interface language: never stored, so every start is Chinese. The main window
// applies the choice when "确认" is clicked and after every change that writes Chinese texts again.
// Made once by the main window without a parent and kept for the run; GUI thread only.
class LanguageChangeUI : public QWidget
{
    Q_OBJECT

public:
    explicit LanguageChangeUI(QWidget* parent = nullptr);
    ~LanguageChangeUI() override;

    // Boxes 0 "简体中文" (ticked at the start), 1 "English"; null for another key.
    enum CheckBoxKey { ChineseBox = 0, EnglishBox = 1 };
    enum PushButtonKey { OkButton = 0 };
    QCheckBox* getCheckBox(int key) const { return m_checkBoxMap.get(key); }
    // Button 0 "确认"; null for another key.
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    VersionTitle* titleBar() const { return m_titleBar; }

    // Keep exactly one box ticked: a click that unticks a box ticks the other, one that ticks it unticks the other.
    void OnChineseClicked();
    void OnEnglishClicked();

private:
    VersionTitle* m_titleBar = nullptr;
    WidgetMap<QCheckBox> m_checkBoxMap;
    WidgetMap<QPushButton> m_pushButtonMap;
};
