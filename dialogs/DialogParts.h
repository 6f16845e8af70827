#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Building blocks shared by the packing and unpacking dialogs: their common style sheets, the device rows, the
// OK/Cancel row, the separator and the password field's eye button. GUI thread; every widget built here is given
// to the caller's layout, which makes it a child of the dialog.
namespace DialogParts {

// The tab widget's style sheet of both dialogs.
QString TabStyle();
// The style of the editable name and target boxes, with the pixel font size scaled.
QString NameComboStyle(double scale);
// The style of the OK and Cancel buttons.
QString BottomButtonStyle();
// The style of the browse button beside the name and target boxes.
QString BrowseButtonStyle();

// One read-only device row of the certificate page: the caption (fixed width 90) and then its field.
QWidget* DeviceRow(int width, QLabel* caption, int captionPointSize, QLineEdit* field, int fieldPointSize,
                   double scale);

// The bottom row: the tip at the left, free space, then OK and Cancel at the right edge. It is laid out right to
// left, Cancel inserted first, as both dialogs do.
QWidget* BottomRow(QLabel* tip, QPushButton* ok, QPushButton* cancel, double scale, bool tipAlignedRight);

// A separator line of 370 x 2 (scaled) showing ":/Line.png" stretched to its size.
QLabel* Separator(double scale);

// The eye button inside a password field; the field's inner layout holds it at the right end.
struct EyeButton
{
    QPushButton* button = nullptr;
    QHBoxLayout* layout = nullptr;
    int leftMargin = 0; // the inner layout's left margin, in pixels as given
};

// Puts an eye button (28 x 17 scaled, ":/NoSee.png") at the right end of the field through an inner layout with
// margins (leftMargin, 0, 3 scaled, 0).
EyeButton AddEyeButton(QLineEdit* field, int leftMargin, double scale);

// Shows the field's text in clear with ":/CanSee.png" when it was hidden, else hides it with ":/NoSee.png"; the
// button is then put back at the right end of the field.
void ToggleEcho(QLineEdit* field, const EyeButton& eye, double scale);

// The icon of an eye state: shown or hidden.
QString EyePicture(bool textShown);

} // namespace DialogParts
