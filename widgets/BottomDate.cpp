/*
 * Builds a status row of three parts: a left panel of eight text labels, a progress bar and a
 * square icon label. The constructor stores the widgets in two maps by key, then fetches the texts
 * back from there for the layout, so the getters hand out the displayed objects. A left press
 * anywhere it reaches the row itself becomes clicked().
 */
#include "BottomDate.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>

using WindowStyle::scaled;

BottomDate::BottomDate(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();

    const QStringList texts = {
        QStringLiteral("大小:"), QStringLiteral("0"),        QStringLiteral("KB"), QStringLiteral("共"),
        QStringLiteral("0"),     QStringLiteral("个文件和"), QStringLiteral("0"),  QStringLiteral("个文件夹"),
    };
    // The list index becomes the key, so the order of texts must match LabelKey.
    for (int key = 0; key < texts.size(); ++key) {
        auto* label = new QLabel(texts.at(key));
        label->setFont(WindowStyle::Font(10));
        m_labelMap.insert(key, label);
    }
    auto* network = new QLabel;
    network->setFixedSize(scaled(20, scale), scaled(20, scale));
    m_labelMap.insert(8, network);

    auto* progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(100);
    progress->setFixedWidth(scaled(200, scale));
    m_progressBarMap.insert(0, progress);

    setFixedHeight(scaled(25, scale));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, WindowStyle::StatusLineBackground);
    setPalette(palette);
    // A child widget does not fill itself with its palette's Window colour unless this is on.
    setAutoFillBackground(true);
    setStyleSheet(WindowStyle::FontSizeStyle(14, WindowStyle::WhiteText, scale));

    auto* panel = new QWidget;
    panel->setFixedSize(scaled(300, scale), scaled(25, scale));
    auto* panelLayout = new QHBoxLayout(panel);
    for (int key = 0; key <= 7; ++key) {
        panelLayout->addWidget(m_labelMap.get(key));
        // Stretches are relative weights, not pixels: at scale 1 they sum to 6 * 5 + 2 * 10 = 50,
        // so the gaps after keys 6 and 7 get double shares.
        panelLayout->addStretch(key <= 5 ? scaled(5, scale) : scaled(10, scale));
    }
    panelLayout->setContentsMargins(scaled(6, scale), 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 0, Qt::AlignLeft);
    layout->addWidget(progress);
    layout->addWidget(network);
    layout->setContentsMargins(0, 0, scaled(6, scale), 0);
}

void BottomDate::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    else
        QWidget::mousePressEvent(event);
}
