#include "FileSelectBar.h"

#include "widgets/WindowStyle.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QValidator>

// Checks every change of the line's text. Only the first check within an input event may cut (the change that
// event makes); every other text, and every text outside of an input event, passes unchanged. QLineEdit sets a text
// the check changed as a new text: the cursor goes where the check put it.
class TypedLengthLineEdit::LengthCheck : public QValidator
{
public:
    explicit LengthCheck(TypedLengthLineEdit* edit)
        : QValidator(edit)
        , m_edit(edit)
    {
    }

    State validate(QString& text, int& cursor) const override
    {
        const int allowed = m_edit->m_allowedLength;
        m_edit->m_allowedLength = -1;
        if (allowed >= 0)
            CutInsertion(text, cursor, allowed);
        return Acceptable;
    }

private:
    TypedLengthLineEdit* m_edit;
};

// Opens the limit for the time one input event is handled: the line may reach the typed limit, or keep the length
// of a longer text the program set.
class TypedLengthLineEdit::InputScope
{
public:
    explicit InputScope(TypedLengthLineEdit* edit)
        : m_edit(edit)
    {
        m_edit->m_allowedLength = qMax(m_edit->m_typedLimit, m_edit->text().size());
    }
    ~InputScope() { m_edit->m_allowedLength = -1; }
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

private:
    TypedLengthLineEdit* m_edit;
};

TypedLengthLineEdit::TypedLengthLineEdit(int typedLimit, QWidget* parent)
    : QLineEdit(parent)
    , m_typedLimit(typedLimit)
{
    // QLineEdit::setMaxLength would cut texts the program sets, and setting it again sets the text anew, which
    // moves the cursor to the end and drops the selection and the undo history: the check cuts input instead.
    setValidator(new LengthCheck(this));
}

void TypedLengthLineEdit::CutInsertion(QString& text, int& cursor, int allowed)
{
    const int excess = text.size() - allowed;
    if (excess <= 0)
        return;
    const int end = qBound(0, cursor, text.size());
    const int from = qMax(0, end - excess);
    text.remove(from, end - from);
    cursor = from;
    // Should the text still be too long (more was inserted than stands before the cursor), its end goes as well.
    if (text.size() > allowed)
        text.truncate(allowed);
    cursor = qMin(cursor, text.size());
}

void TypedLengthLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Undo and redo bring back texts the line held before; they are not input to cut.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    InputScope scope(this);
    QLineEdit::keyPressEvent(event);
}

void TypedLengthLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    InputScope scope(this);
    QLineEdit::inputMethodEvent(event);
}

void TypedLengthLineEdit::dropEvent(QDropEvent* event)
{
    // Text moved inside the line leaves its old place after the drop: the line grows only for that moment.
    if (event->source() == this && event->dropAction() == Qt::MoveAction) {
        QLineEdit::dropEvent(event);
        return;
    }
    InputScope scope(this);
    QLineEdit::dropEvent(event);
}

void TypedLengthLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    InputScope scope(this); // the middle button pastes the selection on X11
    QLineEdit::mouseReleaseEvent(event);
}

namespace {
// The paste entry of QLineEdit's own menu: named "edit-paste" by newer Qt versions, and found by the text Qt gives
// it (in Qt's own translation) by the older ones.
QAction* PasteAction(const QMenu* menu)
{
    const QString text = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste") || action->text().startsWith(text))
            return action;
    }
    return nullptr;
}
} // namespace

void TypedLengthLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu stays open after this returns; its paste is cut like any other input when it is chosen.
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = PasteAction(menu)) {
        disconnect(paste, SIGNAL(triggered()), this, SLOT(paste()));
        connect(paste, &QAction::triggered, this, [this]() {
            InputScope scope(this);
            QLineEdit::paste();
        });
    }
    menu->popup(event->globalPos());
}

namespace {
QToolButton* MakeToolButton(const QString& icon, int size, double scale)
{
    auto* button = new QToolButton;
    const int side = WindowStyle::scaled(size, scale);
    button->setFixedSize(side, side);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(side, side));
    button->setAutoRaise(true);
    return button;
}

// Puts the button inside the right end of the line and keeps the text clear of it.
void PlaceInside(QLineEdit* line, QToolButton* button)
{
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(button, 0, Qt::AlignRight);
    line->setTextMargins(0, 0, button->width(), 0);
}
} // namespace

FileSelectBar::FileSelectBar(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();
    setFixedHeight(WindowStyle::scaled(45, scale));

    QToolButton* upButton = MakeToolButton(QStringLiteral(":/Image/Return.png"), 25, scale);
    upButton->setToolTip(QStringLiteral("向上"));
    QToolButton* dropDownButton = MakeToolButton(QStringLiteral(":/Image/DropDown.png"), 30, scale);
    QToolButton* searchButton = MakeToolButton(QStringLiteral(":/Image/FileSelect.png"), 30, scale);
    m_toolButtons.insert(UpButton, upButton);
    m_toolButtons.insert(DropDownButton, dropDownButton);
    m_toolButtons.insert(SearchButton, searchButton);

    auto* pathLine = new TypedLengthLineEdit(PathMaxLength);
    pathLine->setFixedHeight(WindowStyle::scaled(30, scale));
    pathLine->setFont(WindowStyle::Font(16));
    pathLine->setStyleSheet(QStringLiteral("QLineEdit { font-size:%1px;background-color: rgba(255, 255, 255, 0.2); "
                                           "color: white;  border: 1px solid #646464;/*background: transparent;*/}"
                                           "QToolButton { border: 0px solid #646464; }")
                                .arg(WindowStyle::scaled(16, scale)));
    auto* searchLine = new QLineEdit;
    searchLine->setFixedSize(WindowStyle::scaled(250, scale), WindowStyle::scaled(30, scale));
    searchLine->setFont(WindowStyle::Font(10));
    searchLine->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgba(255, 255, 255, 0.2); color: white;"
                                             "border: 1px solid #646464;/*background: transparent; */}"
                                             "QToolButton { border-left: 0px solid #646464; }"));
    m_lineEdits.insert(EditFileSelect, pathLine);
    m_lineEdits.insert(SearchEdit, searchLine);
    PlaceInside(pathLine, dropDownButton);
    PlaceInside(searchLine, searchButton);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(upButton);
    layout->addWidget(pathLine);
    layout->addWidget(searchLine);

    connect(dropDownButton, &QToolButton::clicked, this, &FileSelectBar::sendisclicked);
}

void FileSelectBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    QWidget::mousePressEvent(event);
}
