/*
 * Runs a drag puzzle whose geometry derives from one UI scale read at construction. Each value
 * change moves the piece through PieceX, and releasing the slider hands its value to SliderSolved.
 * Both outcomes put slider and piece back to the start, so the same window can be shown again.
 */
#include "Slider.h"

#include "core/platform/Logging.h"
#include "widgets/WindowStyle.h"

#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QSlider>

bool SliderSolved(int value, double scale)
{
    const double v = value;
    // At scale 1.5 the bounds are 352.5 and 369, so the values 353 to 369 pass.
    return v >= 235 * scale && v <= 246 * scale;
}

int SliderRangeEnd(double scale)
{
    return WindowStyle::scaled(310, scale);
}

int PieceX(int value, double scale)
{
    // The sum is truncated as a whole: value 10 at scale 1.25 gives 41.25, so x is 41.
    return static_cast<int>(value + 25 * scale);
}

Slider::Slider()
    : QWidget(nullptr)
{
    using WindowStyle::scaled;
    m_scale = WindowStyle::uiScale();
    const double s = m_scale;

    setWindowTitle(QStringLiteral("安全验证"));
    setFixedSize(scaled(530, s), scaled(400, s));
    setWindowModality(Qt::ApplicationModal);

    // Created in this order so the picture lies at the bottom and the hint is drawn over it.
    m_picture = new QLabel(this);
    m_picture->setPixmap(QPixmap(QStringLiteral(":/Image/kavoropintu1.png"))
                             .scaled(width(), scaled(350, s), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_picture->move(0, 0);
    m_picture->adjustSize();

    m_piece = new QLabel(this);
    m_piece->setPixmap(QPixmap(QStringLiteral(":/Image/kavoropintu2.png"))
                           .scaled(scaled(46, s), scaled(46, s), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_piece->adjustSize();
    m_piece->move(scaled(25, s), scaled(108, s));
    m_piece->raise();

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, SliderRangeEnd(s));
    m_slider->setGeometry(scaled(20, s), scaled(360, s), static_cast<int>(width() - 40 * s), scaled(20, s));
    m_slider->setStyleSheet(QStringLiteral("QSlider:handle{border-image:url(:/Image/huakuai.jpg);width: "
                                           "15px;}QSlider:groove{border: 1px solid #535353;}"));

    m_hint = new QLabel(QStringLiteral("拖动下方滑块完成拼图"), this);
    m_hint->setGeometry(scaled(20, s), 0, scaled(350, s), scaled(50, s));
    m_hint->setFont(WindowStyle::Font(14));

    // valueChanged also fires for keyboard steps and setValue, while the position is checked only
    // when a drag ends.
    connect(m_slider, &QSlider::valueChanged, this, &Slider::MovePiece);
    connect(m_slider, &QSlider::sliderReleased, this, &Slider::CheckPosition);
}

void Slider::MovePiece(int value)
{
    m_piece->move(PieceX(value, m_scale), m_piece->y());
}

void Slider::CheckPosition()
{
    const int value = m_slider->value();
    qCDebug(lcAccount) << "ret:" << value;
    if (SliderSolved(value, m_scale)) {
        // Emitted before the reset, so directly connected receivers run while the window is open
        // and the slider still holds the solving value.
        emit pintuSuccess();
        m_slider->setValue(0);
        MovePiece(0);
        close();
        return;
    }
    m_slider->setValue(0);
    MovePiece(0);
}
