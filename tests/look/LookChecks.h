#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>

class QCheckBox;
class QWidget;

namespace varnix::test {

// A text that its widget does not show whole.
struct CutText
{
    QString window; // the window's class and title
    QString widget; // the widget's class, with its object name when it has one
    QString text;
    QString problem; // "too narrow", "too low", "clipped by <ancestor>", "overlapped by <sibling>"
    int needed = 0; // pixels the text needs (its width, or its height for "too low")
    int given = 0; // pixels the widget or the ancestor gives it
    QString describe() const;
};

// The windows of the program: the main window and every window it owns (its parentless widgets that are laid out
// windows; unplaced widgets that windows keep in their maps are left out).
QList<QWidget*> ProgramWindows(QWidget* mainWindow);

// Calls `visit` with the window as it is, then once with each other page of each visible tab widget shown; the
// current pages are restored.
void ForEachTabPage(QWidget* window, const std::function<void()>& visit);

// Checks the text of every visible label, check box, radio button, push button, tool button and tab of a shown
// window, and the value of every date, time or number field and of every combo box that cannot be typed into: against
// the room its widget gives it (font metrics against the contents rectangle, or the height a word-wrapped label needs
// at its width), against the rectangles of its ancestors, and against the siblings stacked above it. Every page of
// every tab widget is checked in turn; the current pages are restored.
QVector<CutText> FindCutTexts(QWidget* window);

// What a check box shows of its box, measured on the rendered window.
struct CheckBoxLook
{
    // A box: a shape at least `MinimumSide` pixels high and wide whose four sides stand out from what surrounds it
    // at 3:1 or more, unticked and ticked.
    bool boxShown = false;
    QRect box; // the shape found, in window coordinates
    QRect indicator; // where the style puts the indicator, in window coordinates
    double sideContrast = 1.0; // the weakest side's contrast with the surroundings, unticked
    // The share of the box's inside whose colour changes at 3:1 or more when the box is ticked.
    double tickedChange = 0.0;
    QString describe() const;
};

// Renders the check box's window unticked and ticked (the box's signals blocked; its state restored) and measures
// its box. `minimumSide` is the smallest box, in pixels, that counts as one.
CheckBoxLook MeasureCheckBox(QCheckBox* box, int minimumSide);

} // namespace varnix::test
