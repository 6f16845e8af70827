#pragma once

#include "fileviews/TypeTexts.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>

class BottomDate;
class BtnActionBar;
class CanceAccount;
class ChangeBackGroundUI;
class CompressAdvancedUI;
class CompressUI;
class DeCompressUI;
class HelpUI;
class LoginBtnAction;
class QListWidget;
class QObject;
class QTreeWidget;
class QWidget;
class QueryUi;
class QuitLoginUI;
class SelectUsers;
class SettingSelect;
class TitleBar;
class Verification;
class Version;

// The windows whose texts change with the interface language. A null window has no rows and no rules.
struct InterfaceWindows
{
    QWidget* mainWindow = nullptr;
    SettingSelect* settingsMenu = nullptr;
    BottomDate* statusLine = nullptr;
    BtnActionBar* toolBar = nullptr;
    ChangeBackGroundUI* skin = nullptr;
    Version* version = nullptr;
    CompressUI* compress = nullptr;
    DeCompressUI* decompress = nullptr;
    SelectUsers* userPicker = nullptr;
    CompressAdvancedUI* advanced = nullptr;
    LoginBtnAction* login = nullptr;
    HelpUI* feedback = nullptr;
    TitleBar* titleBar = nullptr;
    QTreeWidget* fileTree = nullptr;
    QueryUi* query = nullptr;
    QuitLoginUI* quitLogin = nullptr;
    CanceAccount* cancelAccount = nullptr;
    Verification* verification = nullptr;
};

// What of an element a row sets.
enum class TextProperty {
    Text, // a label's or button's text
    ToolTip,
    WindowTitle,
    TabText, // tab `index` of a tab widget
    HeaderLabels, // a tree's header labels, one per line of the row's texts
    RowLabel, // column 0 of top-level row `index` of a tree
    Link, // a rich-text label: an anchor to `linkTarget` with `linkStyle` and the row's text as visible text
};

// One element of the interface text table with its Chinese and English text. The table is keyed by element, never
// by text: one Chinese text has as many English ones as the elements that carry it.
struct TextRow
{
    QString element; // the window's getter and key, or the element's role: "BottomDate::getLabel 3"
    TextProperty property = TextProperty::Text;
    QString chinese;
    QString english; // empty: the English routine leaves the element as it is
    int index = 0; // TabText, RowLabel
    QString linkStyle; // Link
    QUrl linkTarget; // Link
    // The element's object at this moment (a window may rebuild its rows), or null.
    std::function<QObject*()> target;
};

// The whole table, in the order the Chinese routine visits the windows. `scale` sizes the link styles that carry a
// pixel size.
QVector<TextRow> InterfaceTextRows(const InterfaceWindows& windows, double scale);

// Sets the row's element to its text in `language`; a row without English text is left alone in English.
void ApplyTextRow(const TextRow& row, TextLanguage language);
// What the element shows now, in the form the row writes (header labels one per line, a link as its rich text);
// a null text when the element is missing.
QString ReadTextRow(const TextRow& row);
// What ReadTextRow gives right after ApplyTextRow in `language` (for a row without English text: nothing).
QString ExpectedRowText(const TextRow& row, TextLanguage language);

// The five items of the settings menu in `language`; a menu of n rows takes the first n.
QStringList SettingsMenuTexts(TextLanguage language);
// Sets each existing row of the menu list to its item; adds and removes no row.
void SetSettingsMenuTexts(QListWidget* list, TextLanguage language);

// The style sheet of the main file tree: header font size and height in pixels, item font size without unit; the
// selected rows filled whole, as the tree fills them from its start.
QString FileTreeStyle(int headerPixels, int headerHeight, int itemSize);

// The whole switch for one language, on the GUI thread: the popup's size for its row count, every row of the
// table (`rows`, as InterfaceTextRows made them for these windows), the settings menu's items, the fonts, style sheets,
// sizes and alignments that go with the language, the login button's logged-out word, the verification window's
// language flag, and `translateTypeColumn` last. Reads only the widgets' current state; writes only the widgets; may
// run any number of times.
void RetranslateInterface(const InterfaceWindows& windows, const QVector<TextRow>& rows, TextLanguage language,
                          double scale, const std::function<void()>& translateTypeColumn);
