#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Pieces of look shared by the small account windows (logout and cancellation confirmations, verification).
// GUI thread only.
namespace AccountStyle {

// The two bottom buttons of the confirmation windows: the left one without a left border, the right one without a
// right border, so the pair reads as one bar.
inline const QString LeftButtonStyle = QStringLiteral(
    "QPushButton {background-color: #535353;color: #CCCCCC;border:1px solid white;border-left: 0px;border-bottom: "
    "0px;}");
inline const QString RightButtonStyle = QStringLiteral(
    "QPushButton {background-color: #535353;color: #CCCCCC;border:1px solid white;border-right: 0px;border-bottom: "
    "0px;}");
inline const QString ButtonPanelStyle = QStringLiteral("background-color:#424242;");
inline const QString WhiteTextStyle = QStringLiteral("color:white;");

// Gives the window the shape of a rectangle with rounded corners (radius in plain pixels), over its current size.
void SetRoundedShape(QWidget* window, int radius);

// The thin line under a window's title: ":/Line.png" stretched over a 320 x 2 label (scaled).
QLabel* MakeSeparator(double scale);

// A push button of fixed scaled size with a style sheet and a point size.
QPushButton* MakeBarButton(const QString& text, int width, int height, const QString& style, int pointSize,
                           double scale);

} // namespace AccountStyle
