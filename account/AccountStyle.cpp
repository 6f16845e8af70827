#include "AccountStyle.h"

#include "mainwindow/WindowStyle.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace AccountStyle {

void SetRoundedShape(QWidget* window, int radius)
{
    QBitmap mask(window->size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(mask.rect(), radius, radius);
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

ConfirmParts BuildConfirmWindow(QWidget* window, const QString& title, const QString& question, const QString& ok,
                                const QString& cancel, int buttonPointSize, double scale)
{
    using WindowStyle::scaled;
    window->setFixedSize(scaled(400, scale), scaled(240, scale));
    WindowStyle::ApplyDialogPalette(window);
    SetRoundedShape(window, 10);

    ConfirmParts parts;
    parts.title = new QLabel(title);
    parts.title->setFixedHeight(scaled(50, scale));
    parts.title->setStyleSheet(WhiteTextStyle);
    parts.title->setFont(WindowStyle::Font(16));
    parts.question = new QLabel(question);
    parts.question->setStyleSheet(WhiteTextStyle);
    parts.question->setFont(WindowStyle::Font(16));

    auto* panel = new QWidget;
    panel->setFixedHeight(scaled(45, scale));
    panel->setStyleSheet(ButtonPanelStyle);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    parts.ok = MakeBarButton(ok, 203, 45, LeftButtonStyle, buttonPointSize, scale);
    parts.cancel = MakeBarButton(cancel, 203, 45, RightButtonStyle, buttonPointSize, scale);
    row->addWidget(parts.ok, 0, Qt::AlignLeft);
    row->addWidget(parts.cancel, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, scaled(15, scale), 0, 0);
    layout->addWidget(parts.title, 0, Qt::AlignHCenter);
    layout->addWidget(MakeSeparator(scale), 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(30, scale));
    layout->addWidget(parts.question, 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(30, scale));
    layout->addWidget(panel);
    return parts;
}

} // namespace AccountStyle
