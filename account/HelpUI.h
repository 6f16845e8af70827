#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class HelpTitleBar;
class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;

// The feedback window: four categories, a description box with a hint, a submit button, a link to the web site
// and two group pictures. Every hiding reports ishide, on which the main window empties it.
// Made once by the main window without a parent, not modal; GUI thread only.
class HelpUI : public QWidget
{
    Q_OBJECT
public:
    HelpUI();

    enum LabelKey { SiteLink = 0, QuestionLabel = 1, HintLabel = 2 };
    enum PushButtonKey { SubmitButton = 0 };
    // The category boxes; a submission names the ticked ones by key.
    enum CheckBoxKey {
        OthersBox = 0,
        CompressBox = 1,
        ContentBox = 2,
        EncryptBox = 3,
        FirstCategory = OthersBox,
        LastCategory = EncryptBox,
    };
    enum TextEditKey { DescriptionEdit = 0 };

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }
    QCheckBox* getCheckBox(int key) const { return m_checks.get(key); }
    QTextEdit* getTextEdit(int key) const { return m_edits.get(key); }
    HelpTitleBar* titleBar() const { return m_titleBar; }
    QLabel* groupCaption() const { return m_groupCaption; }

signals:
    void ishide();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_groupCaption = nullptr;
    HelpTitleBar* m_titleBar = nullptr;
    WidgetMap<QLabel> m_labels; // 0 site link, 1 question, 2 hint in the description
    WidgetMap<QPushButton> m_buttons; // 0 submit
    WidgetMap<QCheckBox> m_checks; // 0 "其他功能", 1 "压缩与解压", 2 "内容错误", 3 "加密与解密"
    WidgetMap<QTextEdit> m_edits; // 0 description
};
