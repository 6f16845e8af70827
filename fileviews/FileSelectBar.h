#pragma once

#include "widgets/WidgetMap.h"

#include <QLineEdit>
#include <QWidget>

class QToolButton;

// A line edit whose length limit holds for what the user types, pastes or drops, not for texts the program sets:
// a long path put there by the program stays whole (cutting it would show, and later open, another folder).
// Input that would make a text longer than the limit is cut as QLineEdit::setMaxLength cuts it (the end of the
// inserted text goes); a longer text set by the program can be shortened by the user but not lengthened. The user
// edits anywhere in the line: the limit never moves the cursor, the selection or the undo history, except that an
// insertion cut at the limit starts a new history. GUI thread.
class TypedLengthLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    TypedLengthLineEdit(int typedLimit, QWidget* parent = nullptr);
    int typedLimit() const { return m_typedLimit; }

    // The text an insertion leaves when the line may hold `allowed` characters: `text` with the cursor at `cursor`
    // right after the inserted characters; the last inserted characters that do not fit go, and the cursor stays
    // right after what is left. A text within `allowed` stays as it is.
    static void CutInsertion(QString& text, int& cursor, int allowed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class InputScope;
    class LengthCheck;
    int m_typedLimit;
    // While an input event is handled: the length the line may reach; -1 outside of one. The check uses it for the
    // first change of the text and then clears it, so a text the program sets in answer to the input stays whole.
    int m_allowedLength = -1;
};

// The path bar between the tool bar and the file tree: the up button, the path line with the quick-location button
// inside its right end, and the search line with the search button inside its. It only reports clicks; the main
// window connects its widgets. Created once by the main window (GUI thread) and kept for the whole run.
class FileSelectBar : public QWidget
{
    Q_OBJECT
public:
    enum LineEditKey { EditFileSelect = 0, SearchEdit = 1 };
    enum ToolButtonKey { UpButton = 0, DropDownButton = 1, SearchButton = 2 };
    static constexpr int PathMaxLength = 199;

    explicit FileSelectBar(QWidget* parent = nullptr);

    QToolButton* getToolButton(int key) const { return m_toolButtons.get(key); }
    QLineEdit* getLineEdit(int key) const { return m_lineEdits.get(key); }

signals:
    void sendisclicked();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QToolButton> m_toolButtons;
    WidgetMap<QLineEdit> m_lineEdits;
};
