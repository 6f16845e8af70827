#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class Slider;

// The verification dialog of the account cancellation: four one-digit code boxes, a send-code button that opens
// the slider puzzle and then counts 60 seconds down, and the buttons "注销账号" and "取消".
// Made once by the main window without a parent and kept for the run; it owns its puzzle window. GUI thread only.
class Verification : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CountdownSeconds = 60;

    explicit Verification(QWidget* parent = nullptr);
    ~Verification() override;

    enum LabelKey { TitleLabel = 0, InstructionLabel = 1 };
    enum PushButtonKey { CancelAccountButton = 0, CancelButton = 1, SendCodeButton = 2 };
    enum LineEditKey { FirstCodeEdit = 0 }; // 0 to 3 the code boxes in order

    QLabel* getLabel(int key) const { return m_labels.get(key); }
    QPushButton* getPushButton(int key) const { return m_buttons.get(key); }
    QLineEdit* getLineEdit(int key) const { return m_edits.get(key); }

    // Stops a running countdown, sets it back to 60 and puts the idle text on the send-code button.
    void resetCountdown();
    // Empties the four code boxes and focuses the first.
    void clearCode();
    // The four boxes joined in order, as typed.
    QString code() const;
    // True when every box holds a character.
    bool codeComplete() const;

    // Which idle text the send-code button gets from now on ("SMS" in English); the text table sets the flag.
    void setEnglish(bool english);
    bool isEnglish() const { return m_english; }
    QString idleText() const;

    int secondsLeft() const { return m_countdown; }
    bool countdownRunning() const;
    Slider* puzzle() const { return m_slider; }
    // One second of the countdown; the timer calls it every 1000 ms (tests call it themselves).
    void Tick();

signals:
    void SendVerification();
    void startSendVerification();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnSendCodeClicked();
    void OnPuzzleSolved();
    void OnCancel();

    int m_countdown = CountdownSeconds;
    Slider* m_slider = nullptr;
    QTimer* m_timer = nullptr;
    bool m_english = false;
    WidgetMap<QLabel> m_labels; // 0 title, 1 instruction
    WidgetMap<QPushButton> m_buttons; // 0 "注销账号", 1 "取消", 2 send code
    WidgetMap<QLineEdit> m_edits; // 0-3 the code boxes
};
