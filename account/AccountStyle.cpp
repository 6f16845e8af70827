/*
 * Builds the shared pieces of the small account windows: a rounded window mask, a separator line
 * and a bar button. The two makers return widgets without a parent, which the caller must place in
 * a layout or otherwise own.
 */
#include "AccountStyle.h"

#include "widgets/WindowStyle.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace AccountStyle {

void SetRoundedShape(QWidget* window, int radius)
{
    // The mask is a snapshot of the current size, so the window must have its final size before
    // this call; a later resize needs a new mask.
    QBitmap mask(window->size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    // A bitmap has one bit per pixel, so edges cannot be blended; color1 pixels stay visible and
    // color0 pixels are cut away.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(mask.rect(), radius, radius);
    // The painter must let go of the bitmap before the window takes it.
    painter.end();
    window->setMask(mask);
}

QLabel* MakeSeparator(double scale)
{
    auto* line = new QLabel;
    line->setFixedSize(WindowStyle::scaled(320, scale), WindowStyle::scaled(2, scale));
    line->setPixmap(QPixmap(QStringLiteral(":/Line.png")));
    line->setScaledContents(true);
    return line;
}

QPushButton* MakeBarButton(const QString& text, int width, int height, const QString& style, int pointSize,
                           double scale)
{
    auto* button = new QPushButton(text);
    button->setFixedSize(WindowStyle::scaled(width, scale), WindowStyle::scaled(height, scale));
    button->setStyleSheet(style);
    button->setFont(WindowStyle::Font(pointSize));
    return button;
}

} // namespace AccountStyle
