#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QMovie;
class QPushButton;

// The update prompt: "有新的版本立即更新吗?" over a picture, "7天内不再提醒", "确定" and "取消". It has no title bar;
// only its two buttons hide it, and the main window handles both. Its texts stay Chinese in both languages.
// Made once by the main window without a parent, hidden until the version check shows it; GUI thread only.
class UpdateSoftware : public QWidget
{
    Q_OBJECT

public:
    explicit UpdateSoftware(QWidget* parent = nullptr);

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* quietBox() const { return m_quiet; }
    QLabel* promptLabel() const { return m_prompt; }
    QLabel* backgroundLabel() const { return m_background; }

private:
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_background = nullptr;
    QMovie* m_backgroundMovie = nullptr;
    QCheckBox* m_quiet = nullptr;
    QLabel* m_prompt = nullptr;
};
