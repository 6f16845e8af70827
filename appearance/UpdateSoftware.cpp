/*
 * Builds the update prompt as a fixed-size window with rounded corners. The picture and the
 * question are placed by hand, while the tick box and the two buttons sit in a layout confined to
 * the bottom strip. No signals are connected here; the owner reaches the controls through the
 * accessors.
 */
#include "UpdateSoftware.h"

#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

using WindowStyle::scaled;

namespace {

QFont PromptFont(int pointSize)
{
    QFont font(QStringLiteral("方正粗黑宋简体"), pointSize);
    // Without that family the interface's own family stands in.
    font.setFamilies({QStringLiteral("方正粗黑宋简体"), WindowStyle::Family()});
    return font;
}

} // namespace

UpdateSoftware::UpdateSoftware(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(scaled(400, scale), scaled(500, scale));
    QPainterPath outline;
    // The window's size has to be fixed before this, as rect() supplies the outline. The mask cuts
    // the corners off the window itself, child widgets included, with a radius of 10 pixels at
    // every scale.
    outline.addRoundedRect(QRectF(rect()), 10, 10);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    // The picture behind everything, played as a one-frame animation at the window's size.
    m_background = new QLabel(this);
    m_background->move(0, 0);
    m_background->setFixedSize(size());
    m_backgroundMovie = new QMovie(QStringLiteral(":/Image/updateBK2.png"), QByteArray(), this);
    m_backgroundMovie->setScaledSize(size());
    m_backgroundMovie->setCacheMode(QMovie::CacheAll);
    m_background->setMovie(m_backgroundMovie);
    m_backgroundMovie->start();

    m_prompt = new QLabel(QStringLiteral("有新的版本立即更新吗?"), this);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setFixedSize(scaled(300, scale), scaled(80, scale));
    m_prompt->setFont(PromptFont(19));
    m_prompt->setStyleSheet(QStringLiteral("color:white;border:none;"));
    // Centred by hand, since the question is outside the layout: at scale 1, (400 - 300) * 0.5
    // gives x 50.
    m_prompt->move(static_cast<int>((scaled(400, scale) - m_prompt->width()) * 0.5), scaled(60, scale));

    // Made without a parent, like the buttons and their row; adding them to the layouts below
    // makes them children of this window, which then deletes them.
    m_quiet = new QCheckBox(QStringLiteral("7天内不再提醒"));
    m_quiet->setFont(PromptFont(14));
    m_quiet->setStyleSheet(
        WindowStyle::CheckBoxStyle(QStringLiteral("color: black;"), scale, WindowStyle::CheckBoxGround::Light));

    m_ok = new QPushButton(QStringLiteral("确定"));
    m_cancel = new QPushButton(QStringLiteral("取消"));
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setFixedSize(scaled(90, scale), scaled(45, scale));
        button->setFont(PromptFont(13));
        button->setStyleSheet(QStringLiteral("border:1px solid black; border-radius: 5px;color:black;"));
    }
    auto* buttons = new QWidget;
    buttons->setFixedSize(scaled(400, scale), scaled(50, scale));
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(m_ok);
    buttonLayout->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    // The top margin takes 400 of the 500 units of height, so the box and the buttons share the
    // lowest 100 and stay clear of the question.
    layout->setContentsMargins(0, scaled(400, scale), 0, 0);
    layout->addWidget(m_quiet, 0, Qt::AlignHCenter);
    layout->addWidget(buttons, 0, Qt::AlignCenter);
    // Keeps the picture beneath its siblings whatever order they were created in.
    m_background->lower();
}
