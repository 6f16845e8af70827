/*
 * Builds a one-list child panel, sizes it from its row count and slides it into place; a
 * double-clicked row goes out as a signal.
 */
#include "DropDownList.h"

#include "widgets/WindowStyle.h"

#include <QListWidget>
#include <QPropertyAnimation>
#include <QVBoxLayout>

DropDownList::DropDownList(QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    // Only the frameless hint remains: the panel becomes a child drawn inside its parent, not a window of its own.
    setWindowFlags(Qt::FramelessWindowHint);
    setModal(true);
    auto* list = new QListWidget;
    list->setStyleSheet(QStringLiteral("border:none;"));
    list->setFont(WindowStyle::Font(12));
    m_lists.insert(0, list);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* row) { emit sendDoubleClickedText(row->text(), row); });
}

QSize DropDownList::PanelSize(int width, int rows)
{
    // Five rows need 110 pixels and get the minimum 130; six get 132.
    return QSize(width + 18, qMax(22 * rows, 130));
}

// Reads the row count now, so call it after SetWidth() and after filling the list.
void DropDownList::UpdateSize()
{
    setFixedSize(PanelSize(m_width, m_lists.get(0)->count()));
}

QPropertyAnimation* DropDownList::SlideIn(const QPoint& place)
{
    move(place);
    auto* slide = new QPropertyAnimation(this, "pos");
    slide->setDuration(100);
    // For a place of (50, 145) the slide starts at (50, 135), set before show() so the panel first
    // appears there.
    slide->setStartValue(QPoint(place.x(), place.y() - 10));
    slide->setEndValue(place);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    show();
    return slide;
}
