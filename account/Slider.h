#pragma once

#include <QWidget>

class QLabel;
class QSlider;

// Where the puzzle counts as solved: a released slider value within 235 to 246 at 96 dpi, both bounds multiplied by
// the UI scale and not rounded.
bool SliderSolved(int value, double scale);
// The end of the slider's range: 310 at 96 dpi, scaled and truncated.
int SliderRangeEnd(double scale);
// The piece's x for a slider value: the value plus 25 at 96 dpi, truncated.
int PieceX(int value, double scale);

// The slider puzzle ("安全验证"): dragging the slider moves a piece over a picture; releasing it with the piece in the
// gap solves the puzzle, reports pintuSuccess and closes the window. Any other release puts the piece back.
// A normal framed window, application-modal; the verification dialog owns one for the whole run. GUI thread only.
class Slider : public QWidget
{
    Q_OBJECT
public:
    Slider();

    // The parts, for the owner and for tests.
    QSlider* slider() const { return m_slider; }
    QLabel* piece() const { return m_piece; }

signals:
    void pintuSuccess();

private:
    void MovePiece(int value);
    void CheckPosition();

    QSlider* m_slider = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_piece = nullptr;
    QLabel* m_hint = nullptr;
    double m_scale = 1.0;
};
