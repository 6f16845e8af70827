/*
 * Puts the caption and edit that the base class provides side by side in one row and hands it to
 * PlaceRows.
 */
#include "RenamePasswordUi.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using WindowStyle::scaled;

RenamePasswordUi::RenamePasswordUi(QWidget* parent)
    : OneFieldWindow(QStringLiteral("文件重命名"), parent)
{
    // This replaces the whole set of flags, so both must be given together.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const double scale = WindowStyle::uiScale();

    auto* nameRow = new QWidget;
    auto* nameLayout = new QHBoxLayout(nameRow);
    caption()->setText(QStringLiteral("文件名:"));
    caption()->setStyleSheet(QStringLiteral("font-family:%1;").arg(WindowStyle::PreferredFamily));
    caption()->setFont(WindowStyle::Font(12));
    field()->setFixedHeight(scaled(30, scale));
    field()->setFont(WindowStyle::Font(12));
    // The layout moves the caption and the field into nameRow.
    nameLayout->addWidget(caption());
    nameLayout->addWidget(field());
    PlaceRows(nameRow, {});
}
