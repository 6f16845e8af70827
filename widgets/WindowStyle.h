#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The look shared by every window: the dark palette, the font family, the scale of fixed sizes and the object
// names of title-bar widgets. Pure values and small helpers; safe on the GUI thread.
namespace WindowStyle {

// Colours as the style sheets carry them.
inline const QString DialogBackground = QStringLiteral("#535353");
inline const QString PanelBackground = QStringLiteral("#424242");
inline const QString LightText = QStringLiteral("#CCCCCC");
inline const QString FieldBorder = QStringLiteral("#646464");
inline const QString DialogTitleBackground = QStringLiteral("#767676");
inline const QString SmallTitleBackground = QStringLiteral("#878787");
inline const QString TabBackground = QStringLiteral("#585e65");
inline const QString WhiteText = QStringLiteral("white");
inline const QColor StatusLineBackground = QColor(42, 42, 42);
// The fill of the selected rows of the main file tree: opaque, so a selected row stands out on every background
// picture, and dark enough for its white text (contrast 5.7:1).
inline const QString SelectedRowBackground = QStringLiteral("#0067c0");

// Object names of title-bar widgets.
inline const QString TitleLabelName = QStringLiteral("whiteLabel");
inline const QString MinimizeButtonName = QStringLiteral("minimizeButton");
inline const QString MaximizeButtonName = QStringLiteral("maximizeButton");
inline const QString CloseButtonName = QStringLiteral("closeButton");
inline const char* const MaximizeProperty = "maximizeProperty";

// The font family every text uses.
inline const QString PreferredFamily = QStringLiteral("微软雅黑");

// The family to use: the preferred one when installed, else the first installed CJK family of `fallbacks`, else the
// preferred name (Qt then substitutes). Chosen from the given list of installed families, so tests can pass their own.
QString ChooseFamily(const QStringList& installedFamilies);
// The family on this system (looked up once).
QString Family();
// A font of the family at a point size; point sizes never follow the UI scale.
QFont Font(int pointSize);

// The scale of this screen: logical dpi of the primary screen / 96, or the installed override.
double uiScale();
// A base size at 96 dpi scaled and truncated toward zero.
int scaled(double base, double scale);
int scaled(double base);

// "font-size: <scaled>px; color: <colour>;"
QString FontSizeStyle(int basePixels, const QString& colour, double scale);

// Fills the widget's Window role with the dialog background.
void ApplyDialogPalette(QWidget* widget);

// What a check box stands on: the program's dark window colours, or a light picture or panel.
enum class CheckBoxGround { Dark, Light };

// The whole style sheet of a check box: `textRules` (declarations for the box's text, such as its colour) and a box
// drawn by the program on every style: an outlined square that stands out from the ground at 3:1 or more, filled
// with the selection blue and a white tick when ticked, sized for the scale.
QString CheckBoxStyle(const QString& textRules, double scale, CheckBoxGround ground = CheckBoxGround::Dark);

// Style-sheet rules that fill a selected row of a QTreeWidget whole: every column and the space left of the first.
QString SelectedRowsStyle();

} // namespace WindowStyle
