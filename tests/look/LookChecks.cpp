/*
 * Measures two things about windows on screen: texts their widgets do not show whole, and how
 * clearly a check box is drawn. For texts, FindCutTexts turns the pages of the window's tab
 * widgets, and on each visit every visible widget is turned into text spots, which CheckSpot holds
 * against the widget's own room, its ancestors and the siblings above it. That part works on
 * geometry and font metrics alone, while MeasureCheckBox compares pixels of the window rendered
 * unticked and ticked. The window must be shown and laid out first, since hidden widgets are
 * skipped. Pages and tick are put back afterwards.
 */
#include "LookChecks.h"

#include "Contrast.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace varnix::test {

QString CutText::describe() const
{
    return QStringLiteral("%1 | %2 | \"%3\" | %4 | needs %5 px, has %6 px")
        .arg(window, widget, text, problem)
        .arg(needed)
        .arg(given);
}

// Each arg() fills the lowest marker still left, so the values must stay in the order of their
// numbers. The changed share is kept as a fraction: 0.25 is printed as "25%", the last percent
// sign being plain text after marker 11.
QString CheckBoxLook::describe() const
{
    return QStringLiteral("box %1 (%2x%3 at %4,%5; indicator %6x%7 at %8,%9), weakest side %10:1, ticking changes "
                          "%11% of its inside")
        .arg(boxShown ? QStringLiteral("shown") : QStringLiteral("missing"))
        .arg(box.width())
        .arg(box.height())
        .arg(box.x())
        .arg(box.y())
        .arg(indicator.width())
        .arg(indicator.height())
        .arg(indicator.x())
        .arg(indicator.y())
        .arg(sideContrast, 0, 'f', 2)
        .arg(tickedChange * 100, 0, 'f', 0);
}

namespace {

    // Gives for example "QLabel#status", or just "QLabel" for a widget without an object name.
    // FindCutTexts compares these names when it drops repeats.
    QString Name(const QWidget* widget)
    {
        QString name = QString::fromLatin1(widget->metaObject()->className());
        if (!widget->objectName().isEmpty())
            name += QLatin1Char('#') + widget->objectName();
        return name;
    }

    QString WindowName(const QWidget* window)
    {
        const QString title = window->windowTitle();
        return title.isEmpty() ? Name(window) : QStringLiteral("%1 \"%2\"").arg(Name(window), title);
    }

    // One text as its widget lays it out: the box of its lines (`box`) and the pixels its glyphs cover (`ink`),
    // both in the widget's coordinates, and the room the widget gives it (`room`).
    struct TextSpot
    {
        // The widget whose coordinates the rectangles use; for a spin box this is the line edit
        // inside it, not the spin box.
        QWidget* widget = nullptr;
        QString text;
        QRect room;
        // May be larger than `room` or stick out of it; that is how a cut is recognised.
        QRect box;
        QRect ink;
        int neededWidth = 0; // what the text needs across, where the widget measures it differently from `box`
    };

    // A single- or multi-line plain text laid out in `room` with `alignment`.
    TextSpot PlainSpot(QWidget* widget, const QString& text, const QFont& font, const QRect& room,
                       Qt::Alignment alignment, int extraWidth = 0)
    {
        // The box is as wide as the widest line and is placed in the room as the widget would
        // place it. Only the ink's height is narrowed to the glyphs; across, it keeps the full
        // width of the box.
        const QFontMetrics metrics(font);
        const QStringList lines = text.split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        // Room for an icon drawn beside the text: both are aligned together as one block.
        width += extraWidth;
        // The last line needs no spacing after it: with a height of 16 and a line spacing of 18,
        // three lines take 16 + 2 * 18 = 52 pixels.
        const int height = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();
        TextSpot spot;
        spot.widget = widget;
        spot.text = text;
        spot.room = room;
        // alignedRect does not shrink the size to the room. A text 120 wide centred in a room 100
        // wide starts 10 pixels left of it and ends 10 pixels right of it.
        spot.box = QStyle::alignedRect(widget->layoutDirection(), alignment, QSize(width, height), room);
        // The glyphs reach from the first line's highest point above its base line to the last line's lowest
        // point below it.
        const QRect first = metrics.tightBoundingRect(lines.first());
        const QRect last = metrics.tightBoundingRect(lines.last());
        // Glyph tops are negative, counted from the base line. With an ascent of 12, a first line
        // reaching 9 up starts 3 below the box's top; a line of dots reaching only 2 up is counted
        // as reaching 6, half the ascent, so low or blank lines still have some height.
        const int top = spot.box.top() + metrics.ascent() + std::min(first.top(), -metrics.ascent() / 2);
        const int bottom = spot.box.top() + (lines.size() - 1) * metrics.lineSpacing() + metrics.ascent()
            + std::max(last.bottom(), 0);
        // Both `top` and `bottom` are rows the ink covers, hence the one added to their
        // difference.
        spot.ink = QRect(spot.box.left(), top, spot.box.width(), bottom - top + 1);
        spot.neededWidth = width;
        return spot;
    }

    bool HasText(const QString& text)
    {
        return !text.trimmed().isEmpty();
    }

    // Automatic format is decided by Qt's own guess at the text; a label set to plain text shows
    // its tags literally and is not rich.
    bool IsRich(const QLabel* label)
    {
        return label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    }

    // What a person reads of a label: its text, without the markup of a rich one.
    QString ReadText(const QLabel* label)
    {
        if (!IsRich(label))
            return label->text();
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    }

    // A label yields one spot at most, and none when it is blank or shows a picture. Plain
    // unwrapped text is measured from the font; for the rest the label's size hints are used,
    // because only the label knows where its lines break.
    QVector<TextSpot> LabelSpots(QLabel* label)
    {
        if (!HasText(label->text()) || !label->pixmap(Qt::ReturnByValue).isNull())
            return {};
        // The label's margin lies inside its contents rectangle, so it is taken off separately.
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        if (!IsRich(label) && !label->wordWrap())
            return {PlainSpot(label, label->text(), label->font(), room, label->alignment())};
        // Rich or word-wrapped text: the label's own measure of what it needs.
        TextSpot spot;
        spot.widget = label;
        spot.text = ReadText(label);
        spot.room = room;
        // What the label adds around its text on both sides together: a margin of 4 and no frame
        // give 8 each way. The size hints include it, so it is subtracted to leave the text alone.
        const QSize frame(label->width() - room.width(), label->height() - room.height());
        QSize needed;
        if (label->wordWrap()) {
            // Across, its longest piece that cannot be broken; down, its lines at the label's width.
            needed = QSize(std::max(label->minimumSizeHint().width() - frame.width(), 0),
                           label->heightForWidth(label->width()) - frame.height());
        } else {
            needed = label->sizeHint() - frame;
        }
        spot.box = QStyle::alignedRect(label->layoutDirection(), label->alignment(), needed, room);
        // No glyph heights are known on this path, so the full line heights count as ink and the
        // "too low" check is stricter than for plain text.
        spot.ink = spot.box;
        spot.neededWidth = needed.width();
        return {spot};
    }

    // Rebuilds the option a button hands to its style when painting, so that subElementRect
    // answers for the button as it is now. Both the text checks and the check box measurement rely
    // on it.
    QStyleOptionButton ButtonOption(QAbstractButton* button)
    {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        // initFrom knows only general widget state such as enabled or focused; the tick has to be
        // added here.
        option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
        // A style may take these features into account when it places the contents, so they must
        // match the button.
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            if (push->isFlat())
                option.features |= QStyleOptionButton::Flat;
            if (push->menu())
                option.features |= QStyleOptionButton::HasMenu;
            if (push->autoDefault())
                option.features |= QStyleOptionButton::AutoDefaultButton;
            if (push->isDefault())
                option.features |= QStyleOptionButton::DefaultButton;
        }
        return option;
    }

    QVector<TextSpot> ButtonSpots(QAbstractButton* button)
    {
        if (!HasText(button->text()))
            return {};
        QString text = button->text();
        // The ampersand marks the shortcut letter and is not drawn: "&Open" is measured as "Open".
        text.remove(QLatin1Char('&'));
        const QFont font = button->font();
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
            const QRect room = tool->rect().adjusted(frame, frame, -frame, -frame);
            // The icon may be smaller than the size asked for, so its actual size is used. Without
            // an icon the size stays invalid, and the cases below fall through to the centred
            // text.
            const QSize icon = tool->icon().isNull()
                ? QSize()
                : tool->icon().actualSize(tool->rect().size().boundedTo(tool->iconSize()));
            switch (tool->toolButtonStyle()) {
            // The text of such a button is set but not drawn, so it cannot be cut.
            case Qt::ToolButtonIconOnly:
                return {};
            case Qt::ToolButtonTextUnderIcon:
                // The text gets what is left below the icon: in a room 50 high, a 24 pixel icon
                // leaves 50 - 27 - 1 = 22.
                if (icon.isValid())
                    return {PlainSpot(tool, text, font, room.adjusted(0, icon.height() + 3, 0, -1), Qt::AlignCenter)};
                break;
            case Qt::ToolButtonTextBesideIcon:
                // A 16 pixel icon moves the left edge of the text's room 20 pixels to the right.
                if (icon.isValid())
                    return {PlainSpot(tool, text, font, room.adjusted(icon.width() + 4, 0, 0, 0),
                                      Qt::AlignLeft | Qt::AlignVCenter)};
                break;
            default:
                break;
            }
            return {PlainSpot(tool, text, font, room, Qt::AlignCenter)};
        }
        const QStyleOptionButton option = ButtonOption(button);
        // Here the style's contents rectangle holds icon and text together, so the icon counts as
        // part of the needed width: a 16 pixel icon adds 20.
        const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            const QStyle::SubElement contents
                = qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
            const QRect room = button->style()->subElementRect(contents, &option, button);
            return {PlainSpot(button, text, font, room, Qt::AlignLeft | Qt::AlignVCenter, iconWidth)};
        }
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return {PlainSpot(button, text, font, room, Qt::AlignCenter, iconWidth)};
    }

    QVector<TextSpot> TabSpots(QTabBar* bar)
    {
        QVector<TextSpot> spots;
        for (int index = 0; index < bar->count(); ++index) {
            // Tabs that are hidden or carry only an icon have no text to check; the others are
            // checked whether or not they are current.
            if (!HasText(bar->tabText(index)) || !bar->isTabVisible(index))
                continue;
            QStyleOptionTab option;
            option.initFrom(bar);
            option.rect = bar->tabRect(index);
            option.text = bar->tabText(index);
            option.icon = bar->tabIcon(index);
            option.iconSize = bar->iconSize();
            option.shape = bar->shape();
            option.documentMode = bar->documentMode();
            // A style may place the text of the selected tab differently.
            if (index == bar->currentIndex())
                option.state |= QStyle::State_Selected;
            const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
            QString text = bar->tabText(index);
            text.remove(QLatin1Char('&'));
            spots.append(PlainSpot(bar, text, bar->font(), room, Qt::AlignCenter));
        }
        return spots;
    }

    // A date, time or number field shows its whole value, and a combo box that cannot be typed into its whole
    // choice; fields that can be typed into scroll their text instead.
    QVector<TextSpot> FieldSpots(QWidget* field)
    {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
            // The line edit inside draws the value, so it is measured instead of the whole field
            // with its buttons.
            auto* edit = spin->findChild<QLineEdit*>();
            if (!edit || !HasText(edit->text()))
                return {};
            // QLineEdit keeps two pixels free on either side of its text.
            const QRect room = edit->contentsRect().marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0);
            return {PlainSpot(edit, edit->text(), edit->font(), room, edit->alignment())};
        }
        auto* combo = qobject_cast<QComboBox*>(field);
        // Widgets of other kinds end here too, with no spots, so CheckShownTexts can pass anything
        // it does not recognise.
        if (!combo || combo->isEditable() || !HasText(combo->currentText()))
            return {};
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.frame = combo->hasFrame();
        // The style's edit field leaves out the frame and the arrow, which the text must not run
        // into.
        const QRect room
            = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return {PlainSpot(combo, combo->currentText(), combo->font(), room, Qt::AlignLeft | Qt::AlignVCenter)};
    }

    // Texts inside a scrolled view are meant to run out of sight.
    bool InScrolledView(const QWidget* widget, const QWidget* window)
    {
        // Only what lies within the viewport counts as scrolled. Other children of a scroll area,
        // beside its viewport, are still checked.
        for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget())) {
                if (area->viewport() == up)
                    return true;
            }
        }
        return false;
    }

    // `window` must be an ancestor of `widget`, or the widget itself, as mapTo requires. Only the
    // position changes, not the size.
    QRect InWindow(const QWidget* widget, const QRect& rect, const QWidget* window)
    {
        return QRect(widget->mapTo(window, rect.topLeft()), rect.size());
    }

    // The checks of one text: room, ancestors, siblings above.
    void CheckSpot(const TextSpot& spot, QWidget* window, QVector<CutText>* found)
    {
        const auto report = [&](const QString& problem, int needed, int given) {
            found->append({WindowName(window), Name(spot.widget), spot.text, problem, needed, given});
        };
        // One pixel of rounding either way is not a cut.
        const QRect room = spot.room.adjusted(-1, -1, 1, 1);
        // The edges are tested besides the width, since a text that would fit may still be out of
        // place. In a room 100 wide, a centred text of 102 just passes and one of 103 is reported
        // as needing 103 and having 100.
        if (spot.box.width() > room.width() || spot.box.left() < room.left() || spot.box.right() > room.right())
            report(QStringLiteral("too narrow"), spot.neededWidth, spot.room.width());
        // Height is judged by the ink, not the box: losing the empty space above or below the
        // glyphs cuts nothing a person reads.
        if (spot.ink.top() < room.top() || spot.ink.bottom() > room.bottom())
            report(QStringLiteral("too low"), spot.ink.height(), spot.room.height());

        const QRect ink = InWindow(spot.widget, spot.ink, window);
        // Climbs from the text's widget up to the window, the window's own rectangle being the
        // last one tested. Each ancestor that cuts the text gives a report of its own.
        for (QWidget* level = spot.widget; level && level != window; level = level->parentWidget()) {
            QWidget* parent = level->parentWidget();
            if (!parent)
                break;
            const QRect parentRect = InWindow(parent, parent->rect(), window).adjusted(-1, -1, 1, 1);
            if (!parentRect.contains(ink)) {
                // Empty when the text lies wholly outside the parent, which is then reported as
                // having 0 pixels. The report gives widths if anything is lost across, else
                // heights. The parent's size and position are printed without the pixel of
                // tolerance added above.
                const QRect shown = ink & parentRect;
                const bool across = shown.width() < ink.width();
                report(QStringLiteral("clipped by %1 %2x%3 at %4,%5")
                           .arg(Name(parent))
                           .arg(parentRect.width() - 2)
                           .arg(parentRect.height() - 2)
                           .arg(parentRect.x() + 1)
                           .arg(parentRect.y() + 1),
                       across ? ink.width() : ink.height(), across ? shown.width() : shown.height());
            }
            // Siblings after this one in the parent's list are painted over it.
            const QObjectList& siblings = parent->children();
            // Done at every level, so a widget covering one of the text's ancestors is found as
            // well as one covering its own widget.
            for (int i = siblings.indexOf(level) + 1; i < siblings.size(); ++i) {
                auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
                // The list also holds layouts and other objects that paint nothing, and child
                // dialogs, which are windows of their own.
                if (!sibling || sibling->isWindow() || !sibling->isVisible())
                    continue;
                // The ink is shrunk by a pixel all round so that merely touching it is no overlap.
                // A sibling over the last 20 of the remaining 98 columns of a text 100 wide is
                // reported as leaving 80.
                const QRect over = InWindow(parent, sibling->geometry(), window) & ink.adjusted(1, 1, -1, -1);
                if (!over.isEmpty())
                    report(QStringLiteral("overlapped by %1").arg(Name(sibling)), ink.width(),
                           ink.width() - over.width());
            }
        }
    }

    void CheckShownTexts(QWidget* window, QVector<CutText>* found)
    {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Widgets on tab pages not in front are not visible and wait for their page's visit.
            // Children of a dialog belonging to this window are found here too, but are left to a
            // check of that dialog.
            if (!widget->isVisible() || widget->isWindow() || widget->window() != window
                || InScrolledView(widget, window))
                continue;
            QVector<TextSpot> spots;
            if (auto* label = qobject_cast<QLabel*>(widget))
                spots = LabelSpots(label);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                spots = ButtonSpots(button);
            else if (auto* bar = qobject_cast<QTabBar*>(widget))
                spots = TabSpots(bar);
            else
                spots = FieldSpots(widget);
            for (const TextSpot& spot : spots)
                CheckSpot(spot, window, found);
        }
    }

} // namespace

// The main window comes first and is taken as it is. The other top-level widgets need a layout,
// and popups and tooltips are left out. Visibility is not tested, so hidden windows are in the
// list as well.
QList<QWidget*> ProgramWindows(QWidget* mainWindow)
{
    QList<QWidget*> windows {mainWindow};
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != mainWindow && top->isWindow() && top->layout() && top->windowType() != Qt::Popup
            && top->windowType() != Qt::ToolTip)
            windows.append(top);
    }
    return windows;
}

// Calls `visit` for the window as it stands, then once for each further page of each visible tab
// widget. Tab widgets are turned one at a time, not in combination: with 3 and 2 pages side by
// side there are 1 + 2 + 1 = 4 visits. Turning a page emits the tab widget's usual signals.
void ForEachTabPage(QWidget* window, const std::function<void()>& visit)
{
    visit();
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int current = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
            if (page == current)
                continue;
            tabs->setCurrentIndex(page);
            // Lets the new page be shown and laid out; without it `visit` could measure geometry
            // that is out of date.
            QApplication::processEvents();
            visit();
        }
        // Put back before the next tab widget is looked at, so each one is turned with the others
        // on their original pages.
        tabs->setCurrentIndex(current);
        QApplication::processEvents();
    }
}

QVector<CutText> FindCutTexts(QWidget* window)
{
    QVector<CutText> found;
    ForEachTabPage(window, [&]() { CheckShownTexts(window, &found); });
    // A text seen on several pages is reported once.
    QVector<CutText> unique;
    for (const CutText& cut : found) {
        // Sizes are not compared, so the first measurement stays. Widgets are compared by name:
        // two unnamed labels of one class with the same text and problem make one entry.
        const bool seen = std::any_of(unique.cbegin(), unique.cend(), [&cut](const CutText& other) {
            return other.widget == cut.widget && other.text == cut.text && other.problem == cut.problem;
        });
        if (!seen)
            unique.append(cut);
    }
    return unique;
}

namespace {

    // Painted by the widgets themselves, not read from the screen, so other windows on top do not
    // matter. Positions in the window are used as pixel positions, which agree at a device pixel
    // ratio of 1.
    QImage Render(QWidget* window)
    {
        return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The smallest rectangle around the pixels of `area` that stand out from `ground` at 3:1 or more.
    QRect StandingOut(const QImage& picture, const QRect& area, const QColor& ground)
    {
        QRect found;
        // Keeps the loops within the picture, where every pixel can be read.
        const QRect inside = area & picture.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                // A null rectangle united with a pixel is that pixel, so `found` grows from the
                // first hit and stays empty if there is none.
                if (ContrastRatio(picture.pixelColor(x, y), ground) >= 3.0)
                    found |= QRect(x, y, 1, 1);
            }
        }
        return found;
    }

    // How clearly each side of the box stands out from `ground`: along the middle three fifths of the side, the
    // strongest contrast within two pixels of the edge; the side's value is its weakest point, and the result the
    // weakest side's.
    double WeakestSide(const QImage& picture, const QRect& box, const QColor& ground)
    {
        // Looks at the edge pixel and the next one inwards, so an edge softened by antialiasing is
        // judged by its stronger pixel. Points off the picture are passed over; with none left the
        // result is 1, no contrast.
        const auto strongest = [&](int x, int y, int dx, int dy) {
            double best = 1.0;
            for (int step = 0; step < 2; ++step) {
                const QPoint point(x + step * dx, y + step * dy);
                if (picture.rect().contains(point))
                    best = std::max(best, ContrastRatio(picture.pixelColor(point), ground));
            }
            return best;
        };
        double weakest = 21.0;
        // A fifth is left off at either end, where rounded corners fade: on a side of 15 pixels 3
        // are skipped at each end and the middle 9 are measured.
        const int marginX = box.width() / 5;
        const int marginY = box.height() / 5;
        for (int x = box.left() + marginX; x <= box.right() - marginX; ++x) {
            weakest = std::min(weakest, strongest(x, box.top(), 0, 1));
            weakest = std::min(weakest, strongest(x, box.bottom(), 0, -1));
        }
        for (int y = box.top() + marginY; y <= box.bottom() - marginY; ++y) {
            weakest = std::min(weakest, strongest(box.left(), y, 1, 0));
            weakest = std::min(weakest, strongest(box.right(), y, -1, 0));
        }
        // One faint point decides: if all points reach 4.5 but a gap in one side has 1.2, the
        // result is 1.2.
        return weakest;
    }

} // namespace

// Finds the box by its pixels near where the style places the indicator, then judges its outline
// in both states and how much the tick alters the inside. The check box has its earlier state
// again before anything is measured.
CheckBoxLook MeasureCheckBox(QCheckBox* box, int minimumSide)
{
    QWidget* window = box->window();
    const bool wasChecked = box->isChecked();
    // Held to the end of the function, so neither the two trial states nor putting the old one
    // back reaches slots connected to the box.
    const QSignalBlocker blocker(box);
    box->setChecked(false);
    const QImage unticked = Render(window);
    box->setChecked(true);
    const QImage ticked = Render(window);
    box->setChecked(wasChecked);

    CheckBoxLook look;
    const QStyleOptionButton option = ButtonOption(box);
    look.indicator = InWindow(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box), window);
    // Taken from the unticked picture and used for both states, so their contrasts are measured
    // against the same colour.
    const QColor ground = SurroundingColour(unticked, look.indicator, 3);
    // Searched one pixel beyond the indicator, so an outline drawn just outside the style's
    // rectangle is still found.
    look.box = StandingOut(unticked, look.indicator.adjusted(-1, -1, 1, 1), ground);
    // Nothing stands out from the ground, so there are no sides to measure; of the measurements
    // only the indicator's place is filled in.
    if (look.box.isEmpty())
        return look;
    look.sideContrast = std::min(WeakestSide(unticked, look.box, ground), WeakestSide(ticked, look.box, ground));
    // Two pixels are taken off each side so that an outline changing colour with the tick does not
    // count as the tick. A box of 13 by 13 leaves 81 pixels; 27 of them changed give about 0.33.
    const QRect inside = look.box.adjusted(2, 2, -2, -2);
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (ContrastRatio(unticked.pixelColor(x, y), ticked.pixelColor(x, y)) >= 3.0)
                ++changed;
        }
    }
    // A box of 4 pixels or less across has no inside, and the test avoids dividing by zero.
    look.tickedChange = inside.isEmpty() ? 0.0 : double(changed) / (inside.width() * inside.height());
    // The outline must be clear in both states and the box large enough both ways. The changed
    // share plays no part here and is left for the caller to judge.
    look.boxShown = look.sideContrast >= 3.0 && look.box.width() >= minimumSide && look.box.height() >= minimumSide;
    return look;
}

} // namespace varnix::test
