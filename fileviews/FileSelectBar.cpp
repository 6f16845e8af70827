#include "FileSelectBar.h"

#include "mainwindow/WindowStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

// Lifts the limit to the current length for the time one input event is handled, so only growth beyond it is cut.
class TypedLengthLineEdit::InputScope
{
public:
    explicit InputScope(TypedLengthLineEdit* edit) : m_edit(edit)
    {
        m_edit->setMaxLength(qMax(m_edit->m_typedLimit, m_edit->text().size()));
    }
    ~InputScope() { m_edit->setMaxLength(Unlimited); }

private:
    static constexpr int Unlimited = 32767; // QLineEdit's own default
    TypedLengthLineEdit* m_edit;
};

TypedLengthLineEdit::TypedLengthLineEdit(int typedLimit, QWidget* parent) : QLineEdit(parent), m_typedLimit(typedLimit)
{
}

void TypedLengthLineEdit::keyPressEvent(QKeyEvent* event)
{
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
    InputScope scope(this);
    QLineEdit::dropEvent(event);
}

void TypedLengthLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    InputScope scope(this); // the middle button pastes the selection on X11
    QLineEdit::mouseReleaseEvent(event);
}

void TypedLengthLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    InputScope scope(this); // the menu's paste runs inside
    QLineEdit::contextMenuEvent(event);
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

FileSelectBar::FileSelectBar(QWidget* parent) : QWidget(parent)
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
