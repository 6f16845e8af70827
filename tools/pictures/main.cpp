// Draws the resource pictures of the windows (title-bar buttons, eye buttons, tool-bar icons, the logo) with
// QPainter, at the sizes the windows show them, and writes them under the given folder:
//   QT_QPA_PLATFORM=offscreen varnix_pictures resources
// Shapes only, no text, so the output does not depend on the fonts installed.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>
#include <QVector>

#include <cstdio>
#include <functional>

namespace {

// Paints a fixed list of pictures in memory and saves them one after another under a folder named
// on the command line. For each picture, main passes a name, a pixel size and a drawing callback
// to Write, directly or through WriteJpeg; Write prepares a blank image and a painter, runs the
// callback and encodes the result. Shapes used by several pictures are helpers that take the
// painter and a rectangle. These helpers leave their pen and brush set on the painter, so a
// callback must set its own again before it draws on. A failed write does not stop the run, it
// only changes the exit code.
const QColor LightGrey("#CCCCCC");
const QColor White("#FFFFFF");
const QColor Accent("#3A8EE6");
const QColor Warning("#F0A020");

using Painter = std::function<void(QPainter&, const QSizeF&)>;

// Round caps reach half the pen width past both ends of a line, so callers keep their end points
// at least that far from the picture's edge: a width of 3 needs 1.5 pixels.
QPen Stroke(const QColor& colour, qreal width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Paints a picture and writes it; an opaque one (`opaque`) starts black, any other transparent. `quality` -1 is the
// writer's default.
bool Write(const QString& root, const QString& name, int width, int height, const Painter& paint,
           const char* format = "png", bool opaque = false, int quality = -1)
{
    // RGB32 carries no transparency, which suits formats such as JPEG that cannot store it; ARGB32
    // keeps the unpainted area see-through.
    QImage image(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the places a callback leaves
    // unpainted would show garbage.
    image.fill(opaque ? Qt::black : Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded, so that drawing is
        // finished by the time the writer reads the pixels.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QSizeF(width, height));
    }
    const QString path = QDir(root).filePath(name);
    // Names such as "Image/Big.png" contain a subfolder, which is created here when absent. If it
    // cannot be created, the write below fails and reports the path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(name), width, height);
    return true;
}

// An eye: the outline of two arcs and the pupil; `open` false crosses it out.
void Eye(QPainter& p, const QSizeF& s, bool open)
{
    // Relies on the painter having no brush yet, as Write hands it over: the outline is stroked
    // unfilled, and the grey brush is set only afterwards for the pupil.
    const qreal w = s.width(), h = s.height();
    QPainterPath outline;
    outline.moveTo(3, h / 2);
    // A quadratic curve goes only halfway towards its control point, so a control at -0.25 of the
    // height puts the top of the lid at 0.125 of it. At height 18 the eye spans about 2.25 to
    // 15.75, leaving room for the pen.
    outline.quadTo(w / 2, -h * 0.25, w - 3, h / 2);
    outline.quadTo(w / 2, h * 1.25, 3, h / 2);
    p.setPen(Stroke(LightGrey, 1.5));
    p.drawPath(outline);
    p.setBrush(LightGrey);
    p.drawEllipse(QPointF(w / 2, h / 2), h * 0.2, h * 0.2);
    if (!open) {
        p.setPen(Stroke(LightGrey, 1.8));
        p.drawLine(QPointF(w * 0.25, h - 1.5), QPointF(w * 0.75, 1.5));
    }
}

// A question mark drawn as a stroke: the hook and the dot.
void QuestionMark(QPainter& p, const QRectF& r, const QColor& colour, qreal width)
{
    QPainterPath hook;
    // The hook is two joined curves: one from the left over the top to the right, one from there
    // back to the centre line, ending straight down at 68% of the height, above the dot.
    const qreal cx = r.center().x();
    hook.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.3);
    hook.cubicTo(r.left() + r.width() * 0.22, r.top(), r.right() - r.width() * 0.2, r.top(),
                 r.right() - r.width() * 0.2, r.top() + r.height() * 0.3);
    hook.cubicTo(r.right() - r.width() * 0.2, r.top() + r.height() * 0.5, cx, r.top() + r.height() * 0.5, cx,
                 r.top() + r.height() * 0.68);
    p.setPen(Stroke(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The dot scales with the pen, not with the box: it is 1.4 pen widths across and reaches 0.1
    // of a pen width below the bottom of `r`.
    p.drawEllipse(QPointF(cx, r.bottom() - width * 0.6), width * 0.7, width * 0.7);
}

// A document sheet with a folded corner.
QPainterPath Sheet(const QRectF& r)
{
    // The same length is cut from the top and the right edge, so the corner is cut at 45 degrees;
    // a 36 wide sheet loses 10.8. Only the path is returned, and the caller chooses pen and brush.
    const qreal fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    return path;
}

// A padlock, open or closed, inside `r`.
void Padlock(QPainter& p, const QRectF& r, bool closed)
{
    // The body takes the lower 55% of `r`. The shackle rectangle bounds a whole ellipse of which
    // only the upper half is drawn; its middle lies at 40% of the height, so short legs bridge the
    // gap down to the body at 45%.
    const QRectF body(r.left(), r.top() + r.height() * 0.45, r.width(), r.height() * 0.55);
    QRectF shackle(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.8);
    // An open shackle moves right and up and leaves `r`: its right side lies 0.15 of the width
    // beyond the edge and its top 0.12 of the height above. Callers must leave that room, plus
    // half the pen.
    if (!closed)
        shackle.translate(r.width() * 0.35, -r.height() * 0.12);
    p.setPen(Stroke(Accent, r.width() * 0.12));
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // is the upper half of the ellipse.
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    // The right leg is left out when open, so the shackle hangs on its left leg alone.
    if (closed)
        p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
    p.setPen(Qt::NoPen);
    // The body is filled last and covers the round ends of the legs.
    p.setBrush(Accent);
    p.drawRoundedRect(body, r.width() * 0.1, r.width() * 0.1);
}

// The puzzle picture of the slider check: hills under a sky. The gap where the piece belongs lies at
// PuzzleGap (picture coordinates); the window shows the picture at 530 x 350, where the gap is 46 x 46 at (265, 108).
const QRectF PuzzleGap(480, 167, 83, 71);

// Two pictures call this, the one with the gap and the one the piece is cut from. Nothing in it is
// random, and both must ask for the same size, or the piece would not match its surroundings.
void PuzzleBackground(QPainter& p, const QSizeF& s)
{
    QLinearGradient sky(0, 0, 0, s.height());
    sky.setColorAt(0, QColor("#2B4F7A"));
    sky.setColorAt(1, QColor("#9CC3E6"));
    p.fillRect(QRectF(QPointF(0, 0), s), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#F2E3A0"));
    p.drawEllipse(QPointF(s.width() * 0.8, s.height() * 0.22), 46, 46);
    const QColor hills[] = {QColor("#4E7D5B"), QColor("#3C6A48"), QColor("#2C5236")};
    for (int i = 0; i < 3; ++i) {
        QPainterPath hill;
        // The hills start at 55%, 70% and 85% of the height and are painted from back to front,
        // each covering the lower part of the one before.
        const qreal base = s.height() * (0.55 + 0.15 * i);
        hill.moveTo(0, s.height());
        hill.lineTo(0, base);
        // The control point lies 60, 35 or 10 pixels above the base, so the humps rise half of
        // that: 30, 17.5 or 5. Adding `i` shifts the pattern from hill to hill. The last step, x =
        // 8, starts at the right edge and lies outside the picture.
        for (int x = 0; x <= 8; ++x)
            hill.quadTo(s.width() * (x + 0.5) / 8, base - 60 + 25 * ((x + i) % 3), s.width() * (x + 1) / 8, base);
        hill.lineTo(s.width(), s.height());
        hill.closeSubpath();
        p.setBrush(hills[i]);
        p.drawPath(hill);
    }
}

// The outline shared by the gap and the piece: a rounded square.
QPainterPath PieceOutline(const QRectF& r)
{
    // The corner radii follow width and height separately, so a rectangle that is later squeezed
    // into a square gets evenly rounded corners: 83 x 71 has radii of about 14.9 and 12.8, both
    // about 8.3 once shown at 46 x 46.
    QPainterPath path;
    path.addRoundedRect(r, r.width() * 0.18, r.height() * 0.18);
    return path;
}

// A head and shoulders.
void Person(QPainter& p, const QRectF& r, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(r.left() + r.width() * 0.3, r.top(), r.width() * 0.4, r.height() * 0.42));
    QPainterPath body;
    body.moveTo(r.left(), r.bottom());
    // Both control points sit at 45% of the height, and the curve climbs three quarters of the way
    // to them, so the shoulders peak at about 59%. The head ends at 42%, which leaves a gap as a
    // neck.
    body.cubicTo(r.left(), r.top() + r.height() * 0.45, r.right(), r.top() + r.height() * 0.45, r.right(), r.bottom());
    body.closeSubpath();
    p.drawPath(body);
}

// ---- Skins: the main window's backgrounds, their selected-state tiles, the update prompt's picture ----

// A generator of the same pseudo-random numbers on every run, so the pictures never change between runs.
class Seeded
{
public:
    // The seed alone fixes the whole sequence; a different seed gives a different picture.
    explicit Seeded(quint32 seed)
        : m_state(seed)
    {
    }
    // Returns a number from 0 up to but not including 1, and moves the state on. Adding, removing
    // or reordering calls therefore changes everything drawn after them.
    qreal next()
    {
        // A linear congruential step; the unsigned 32-bit arithmetic wraps on overflow, which is
        // well defined and serves as the modulus.
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest 8 are
        // dropped. The remaining 24 bits fit a double exactly, and the largest result stays just
        // below 1.
        return (m_state >> 8) / qreal(1 << 24);
    }

private:
    quint32 m_state;
};

// Dusk: a sky from deep blue to orange over three ranges of mountains.
void DuskSkin(QPainter& p, const QSizeF& s)
{
    QLinearGradient sky(0, 0, 0, s.height());
    sky.setColorAt(0, QColor("#1B2A4A"));
    sky.setColorAt(0.55, QColor("#5B3F6E"));
    sky.setColorAt(1, QColor("#E0885A"));
    p.fillRect(QRectF(QPointF(0, 0), s), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 200, 200));
    p.drawEllipse(QPointF(s.width() * 0.72, s.height() * 0.58), s.height() * 0.08, s.height() * 0.08);
    const QColor ranges[3] = {QColor("#3D2F52"), QColor("#2A2340"), QColor("#18162A")};
    // One generator serves all three ranges, so a change to the first ridge also reshapes the two
    // behind it in the sequence.
    Seeded random(7);
    for (int r = 0; r < 3; ++r) {
        QPainterPath ridge;
        const qreal base = s.height() * (0.62 + 0.12 * r);
        ridge.moveTo(0, s.height());
        ridge.lineTo(0, base);
        // Each pass draws a height first and then the step to the next point, 80 to 140 pixels. At
        // a height of 650 the points lie between 32.5 and 110.5 above the base line.
        for (qreal x = 0; x <= s.width() + 80; x += 80 + 60 * random.next())
            ridge.lineTo(x, base - s.height() * (0.05 + 0.12 * random.next()));
        ridge.lineTo(s.width(), s.height());
        ridge.closeSubpath();
        p.setBrush(ranges[r]);
        p.drawPath(ridge);
    }
}

// Sea: bands of waves from a light to a deep teal.
void SeaSkin(QPainter& p, const QSizeF& s)
{
    QLinearGradient water(0, 0, 0, s.height());
    water.setColorAt(0, QColor("#A8D8D8"));
    water.setColorAt(1, QColor("#0E4A5A"));
    p.fillRect(QRectF(QPointF(0, 0), s), water);
    p.setPen(Qt::NoPen);
    for (int band = 0; band < 7; ++band) {
        // The bands start at 25% of the height and then every 11%, the last at 91%.
        const qreal top = s.height() * (0.25 + band * 0.11);
        QPainterPath wave;
        wave.moveTo(0, s.height());
        wave.lineTo(0, top);
        // The wave length cycles through a third, a quarter and a fifth of the width, so
        // neighbouring bands do not run in step: 400, 300 and 240 pixels at a width of 1200.
        const qreal length = s.width() / (3.0 + band % 3);
        // Each pass adds one full wave. It leaves at the same slope as the next one enters, so the
        // joints are smooth. The controls 25 pixels off give crests of only about 7 pixels, and
        // the loop runs on past the right edge.
        for (qreal x = 0; x < s.width() + length; x += length)
            wave.cubicTo(x + length * 0.25, top - 25, x + length * 0.75, top + 25, x + length, top);
        wave.lineTo(s.width(), s.height());
        wave.closeSubpath();
        // Each band reaches down to the bottom and is mostly transparent, so the layers add up:
        // below the last band seven of them together cover about 89% of the gradient.
        p.setBrush(QColor(10, 60 + band * 6, 80 + band * 5, 70));
        p.drawPath(wave);
    }
}

// Forest: dark green triangles of changing shade, like a low-polygon picture.
void ForestSkin(QPainter& p, const QSizeF& s)
{
    const int columns = 16;
    const int rows = 9;
    const qreal w = s.width() / columns;
    const qreal h = s.height() / rows;
    Seeded random(11);
    // Grid corners, stored row by row: 17 x 10 points for 16 x 9 cells. Neighbouring cells share
    // them, so the shifted mesh has no gaps.
    QVector<QPointF> points((columns + 1) * (rows + 1));
    for (int row = 0; row <= rows; ++row) {
        for (int column = 0; column <= columns; ++column) {
            // A point on the border is not moved off it, so the mesh still reaches the picture's
            // edges. Inner points move by at most 0.3 of a cell, so two neighbours, together at
            // most 0.6, cannot swap places.
            const bool edgeX = column == 0 || column == columns;
            const bool edgeY = row == 0 || row == rows;
            points[row * (columns + 1) + column] = QPointF(column * w + (edgeX ? 0 : (random.next() - 0.5) * w * 0.6),
                                                           row * h + (edgeY ? 0 : (random.next() - 0.5) * h * 0.6));
        }
    }
    p.setPen(Qt::NoPen);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPointF a = points[row * (columns + 1) + column];
            const QPointF b = points[row * (columns + 1) + column + 1];
            const QPointF c = points[(row + 1) * (columns + 1) + column];
            const QPointF d = points[(row + 1) * (columns + 1) + column + 1];
            // Both triangles share the diagonal from `a` to `d`, and so divide the cell between
            // them.
            for (const QPolygonF& triangle : {QPolygonF({a, b, d}), QPolygonF({a, d, c})}) {
                // The row gives up to 0.6 of the light and chance up to 0.4, so the picture
                // darkens downwards with some scatter. Brightness runs from about 0.37 to 0.50 in
                // the top row and from 0.20 to 0.33 in the bottom one.
                const qreal light = 0.6 * (1.0 - qreal(row) / rows) + 0.4 * random.next();
                p.setBrush(QColor::fromHsvF(0.38, 0.55, 0.18 + 0.32 * light));
                p.drawPolygon(triangle);
            }
        }
    }
}

void PlainSkin(QPainter& p, const QSizeF& s)
{
    p.fillRect(QRectF(QPointF(0, 0), s), QColor("#3A3A3A"));
}

// A tile in its selected state: the picture darkened, with a white tick on a green disc in the middle.
void SelectedTile(QPainter& p, const QSizeF& s, const Painter& picture)
{
    // The picture goes first because it covers the whole tile. It may leave any pen or brush
    // behind, so both are set afresh for the disc and the tick.
    picture(p, s);
    // An alpha of 110 out of 255 takes away about 43% of the brightness.
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(0, 0, 0, 110));
    // Disc and tick are measured from this radius, so they keep their proportions at other sizes;
    // a height of 650 gives 110.5.
    const qreal r = s.height() * 0.17;
    const QPointF centre(s.width() / 2, s.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2EAD5B"));
    p.drawEllipse(centre, r, r);
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-r * 0.5, 0));
    tick.lineTo(centre + QPointF(-r * 0.12, r * 0.4));
    tick.lineTo(centre + QPointF(r * 0.55, -r * 0.38));
    p.setPen(Stroke(White, r * 0.22));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// JPEG stores no transparency, hence the opaque image, and quality 85 on the writer's scale of 0
// to 100.
bool WriteJpeg(const QString& root, const QString& name, int width, int height, const Painter& paint)
{
    return Write(root, name, width, height, paint, "jpg", true, 85);
}

// The update prompt: a blue sky with an arrow rising out of a cloud over a light panel for the box and buttons.
void UpdatePromptPicture(QPainter& p, const QSizeF& s)
{
    QLinearGradient sky(0, 0, 0, s.height());
    sky.setColorAt(0, QColor("#2F6FDB"));
    // Below the last stop the gradient keeps its final colour; the light panel covers that part
    // from 78% down.
    sky.setColorAt(0.75, QColor("#7FB2F0"));
    p.fillRect(QRectF(QPointF(0, 0), s), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    const QPointF cloud(s.width() / 2, s.height() * 0.55);
    // The four ellipses and the rounded bar below share one white brush without a pen, so their
    // overlaps melt into a single cloud.
    for (const QPointF& puff : {QPointF(-55, 10), QPointF(-15, -15), QPointF(30, -5), QPointF(60, 15)})
        p.drawEllipse(cloud + puff, 38, 34);
    p.drawRoundedRect(QRectF(cloud.x() - 90, cloud.y(), 180, 40), 20, 20);
    QPainterPath arrow;
    // Arrow points are offsets from the cloud's centre, with negative values upwards. The shaft
    // ends 10 pixels above the centre, inside the cloud, and is painted after it, so the arrow
    // lies in front.
    arrow.moveTo(cloud + QPointF(0, -110));
    arrow.lineTo(cloud + QPointF(32, -70));
    arrow.lineTo(cloud + QPointF(12, -70));
    arrow.lineTo(cloud + QPointF(12, -10));
    arrow.lineTo(cloud + QPointF(-12, -10));
    arrow.lineTo(cloud + QPointF(-12, -70));
    arrow.lineTo(cloud + QPointF(-32, -70));
    arrow.closeSubpath();
    p.setBrush(QColor("#F5A623"));
    p.drawPath(arrow);
    p.setBrush(QColor("#F4F6FA"));
    p.drawRect(QRectF(0, s.height() * 0.78, s.width(), s.height() * 0.22));
}

} // namespace

// Exits with 0 when every picture was written, 1 when at least one failed and 2 on wrong usage.
int main(int argc, char** argv)
{
    // Must come before the argument check: Qt removes the options it knows, such as -platform,
    // from argc and argv, so the check sees only what is left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // The results are joined with &=, which, unlike &&, does not short-circuit: after a failure
    // the remaining pictures are still written and each failure is reported.
    bool ok = true;

    // Title bars.
    ok &= Write(root, "Small.png", 15, 1, [](QPainter& p, const QSizeF& s) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(QPointF(0, 0), s), LightGrey);
    });
    ok &= Write(root, "Close.png", 16, 16, [](QPainter& p, const QSizeF& s) {
        p.setPen(Stroke(LightGrey, 1.6));
        p.drawLine(QPointF(2, 2), QPointF(s.width() - 2, s.height() - 2));
        p.drawLine(QPointF(s.width() - 2, 2), QPointF(2, s.height() - 2));
    });
    ok &= Write(root, "Image/Big.png", 13, 13, [](QPainter& p, const QSizeF& s) {
        // Without antialiasing the one-pixel lines stay sharp instead of being blended over two
        // rows or columns.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(LightGrey, 1));
        p.drawRect(QRectF(0.5, 0.5, s.width() - 1.5, s.height() - 1.5));
        // A second line just under the top edge makes the frame thicker there, like a title bar.
        p.drawLine(QPointF(0.5, 1.5), QPointF(s.width() - 1, 1.5));
    });
    ok &= Write(root, "Image/Help.png", 27, 22, [](QPainter& p, const QSizeF& s) {
        const QRectF circle((s.width() - 20) / 2, 1, 20, 20);
        p.setPen(Stroke(LightGrey, 1.4));
        p.drawEllipse(circle);
        // The circle spans 3.5 to 23.5 across and 1 to 21 down; the margins leave a box of 8 x 13
        // for the question mark.
        QuestionMark(p, circle.adjusted(6, 4, -6, -3), LightGrey, 1.8);
    });
    ok &= Write(
        root, "Logo.ico", 48, 48,
        [](QPainter& p, const QSizeF& s) {
            p.setPen(Qt::NoPen);
            p.setBrush(Accent);
            p.drawRoundedRect(QRectF(2, 2, s.width() - 4, s.height() - 4), 9, 9);
            QPainterPath v;
            v.moveTo(12, 12);
            v.lineTo(24, 37);
            v.lineTo(36, 12);
            p.setPen(Stroke(White, 6));
            p.setBrush(Qt::NoBrush);
            p.drawPath(v);
        },
        "ico");

    // Dialog fields.
    ok &= Write(root, "NoSee.png", 34, 18, [](QPainter& p, const QSizeF& s) { Eye(p, s, false); });
    ok &= Write(root, "CanSee.png", 33, 17, [](QPainter& p, const QSizeF& s) { Eye(p, s, true); });
    ok &= Write(root, "Line.png", 370, 2, [](QPainter& p, const QSizeF& s) {
        p.setRenderHint(QPainter::Antialiasing, false);
        QLinearGradient fade(0, 0, s.width(), 0);
        // The ends keep the same grey as the middle, 204 being hex CC, and only the alpha falls to
        // 40, so the line fades out without changing its hue.
        fade.setColorAt(0, QColor(204, 204, 204, 40));
        fade.setColorAt(0.5, LightGrey);
        fade.setColorAt(1, QColor(204, 204, 204, 40));
        p.fillRect(QRectF(QPointF(0, 0), s), fade);
    });
    ok &= Write(root, "Image/gangtan.png", 219, 218, [](QPainter& p, const QSizeF& s) {
        p.setPen(Qt::NoPen);
        p.setBrush(Warning);
        p.drawEllipse(QRectF(4, 4, s.width() - 8, s.height() - 8));
        p.setBrush(White);
        const qreal cx = s.width() / 2;
        QPainterPath bar;
        // The bar narrows from 28 to 16 pixels. Its vertical positions, like the dot's, are fixed
        // pixels and must be adjusted if the picture's height changes.
        bar.moveTo(cx - 14, 40);
        bar.lineTo(cx + 14, 40);
        bar.lineTo(cx + 8, 140);
        bar.lineTo(cx - 8, 140);
        bar.closeSubpath();
        p.drawPath(bar);
        p.drawEllipse(QPointF(cx, 170), 14, 14);
    });
    ok &= Write(root, "Image/selectuser.png", 20, 20, [](QPainter& p, const QSizeF&) {
        p.setPen(Stroke(LightGrey, 2));
        p.drawEllipse(QRectF(2, 2, 11, 11));
        // The handle starts on the lens rim: the centre is (7.5, 7.5) with radius 5.5, and (11.5,
        // 11.5) is about 5.7 away.
        p.drawLine(QPointF(11.5, 11.5), QPointF(18, 18));
    });

    // Tool bar: pack, unpack, delete, query, help.
    const int tool = 64;
    ok &= Write(root, "Image/newjiami.png", tool, tool, [](QPainter& p, const QSizeF&) {
        p.setPen(Stroke(White, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Sheet(QRectF(8, 4, 36, 48)));
        Padlock(p, QRectF(32, 30, 24, 28), true);
    });
    ok &= Write(root, "Image/DecodeFile.png", tool, tool, [](QPainter& p, const QSizeF&) {
        p.setPen(Stroke(White, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Sheet(QRectF(8, 4, 36, 48)));
        // Placed 4 pixels further left than the closed padlock of the packing icon, since the open
        // shackle reaches 3.6 beyond the rectangle; it ends at 55.6, close to the 56 of the closed
        // one.
        Padlock(p, QRectF(28, 30, 24, 28), false);
    });
    ok &= Write(root, "Image/DeleteFile.png", tool, tool, [](QPainter& p, const QSizeF&) {
        p.setPen(Stroke(White, 3));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 14), QPointF(52, 14));
        p.drawLine(QPointF(26, 14), QPointF(28, 7));
        p.drawLine(QPointF(28, 7), QPointF(36, 7));
        p.drawLine(QPointF(36, 7), QPointF(38, 14));
        QPainterPath bin;
        bin.moveTo(16, 18);
        bin.lineTo(20, 57);
        bin.lineTo(44, 57);
        bin.lineTo(48, 18);
        p.drawPath(bin);
        for (qreal x : {26.0, 32.0, 38.0})
            p.drawLine(QPointF(x, 25), QPointF(x, 50));
    });
    ok &= Write(root, "Image/selectfile.png", tool, tool, [](QPainter& p, const QSizeF&) {
        p.setPen(Stroke(White, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Sheet(QRectF(6, 4, 36, 48)));
        p.drawEllipse(QRectF(28, 28, 20, 20));
        p.setPen(Stroke(White, 4.5));
        p.drawLine(QPointF(45, 45), QPointF(57, 57));
    });
    ok &= Write(root, "Image/helpBtn.png", tool, tool, [](QPainter& p, const QSizeF&) {
        const QRectF circle(6, 6, 52, 52);
        p.setPen(Stroke(White, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
        QuestionMark(p, circle.adjusted(15, 11, -15, -9), White, 4.5);
    });

    // Status line: the network icon, online and offline.
    auto waves = [](QPainter& p, const QSizeF& s, const QColor& colour) {
        const QPointF base(s.width() / 2, s.height() - 3);
        p.setPen(Stroke(colour, 1.8));
        for (int ring = 1; ring <= 3; ++ring) {
            // The divisor keeps the outer ring inside: at a height of 20 the radii are about 4.8,
            // 9.5 and 14.3, and from a base at 17 the largest reaches up to 2.7.
            const qreal r = ring * s.height() / 4.2;
            // Starts at 45 degrees and sweeps 90, again in sixteenths, which gives a fan opening
            // straight up.
            p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(base, 1.8, 1.8);
    };
    ok &= Write(root, "Image/havenet.png", 20, 20,
                [waves](QPainter& p, const QSizeF& s) { waves(p, s, QColor("#4CC36A")); });
    ok &= Write(root, "Image/nonet.png", 20, 20, [waves](QPainter& p, const QSizeF& s) {
        // The shared helper ends with no pen, so the cross in the upper right corner needs its
        // own, and it is drawn after the arcs to lie over them.
        waves(p, s, QColor("#8A8A8A"));
        p.setPen(Stroke(QColor("#E04848"), 2));
        p.drawLine(QPointF(s.width() - 8, 2), QPointF(s.width() - 2, 8));
        p.drawLine(QPointF(s.width() - 2, 2), QPointF(s.width() - 8, 8));
    });

    // The tick of a ticked check box, white, drawn large: the box's style sheet scales it down to the box.
    ok &= Write(root, "Image/Tick.png", 48, 48, [](QPainter& p, const QSizeF& s) {
        // The stroke adds 0.08 of the width on each side, so the tick spans about 0.10 to 0.92 and
        // its round ends are not cut off.
        p.setPen(Stroke(White, s.width() * 0.16));
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(s.width() * 0.18, s.height() * 0.52);
        tick.lineTo(s.width() * 0.42, s.height() * 0.76);
        tick.lineTo(s.width() * 0.84, s.height() * 0.26);
        p.drawPath(tick);
    });

    // File views: the path bar's buttons and the file tree's parent row.
    ok &= Write(root, "Image/Return.png", 25, 25, [](QPainter& p, const QSizeF& s) {
        // An arrow pointing up out of a bracket: one folder up.
        p.setPen(Stroke(White, 2.2));
        p.setBrush(Qt::NoBrush);
        // The shaft and both strokes of the head meet in the same point, where the round caps
        // close the joint.
        p.drawLine(QPointF(s.width() / 2, s.height() * 0.72), QPointF(s.width() / 2, s.height() * 0.18));
        p.drawLine(QPointF(s.width() * 0.28, s.height() * 0.4), QPointF(s.width() / 2, s.height() * 0.18));
        p.drawLine(QPointF(s.width() * 0.72, s.height() * 0.4), QPointF(s.width() / 2, s.height() * 0.18));
        p.drawLine(QPointF(s.width() * 0.2, s.height() * 0.86), QPointF(s.width() * 0.8, s.height() * 0.86));
    });
    ok &= Write(root, "Image/DropDown.png", 30, 30, [](QPainter& p, const QSizeF& s) {
        // A chevron pointing down.
        p.setPen(Stroke(White, 2.4));
        p.setBrush(Qt::NoBrush);
        QPainterPath chevron;
        chevron.moveTo(s.width() * 0.3, s.height() * 0.4);
        chevron.lineTo(s.width() * 0.5, s.height() * 0.6);
        chevron.lineTo(s.width() * 0.7, s.height() * 0.4);
        p.drawPath(chevron);
    });
    ok &= Write(root, "Image/FileSelect.png", 30, 30, [](QPainter& p, const QSizeF& s) {
        // A magnifying glass.
        p.setPen(Stroke(White, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(s.width() * 0.22, s.height() * 0.22, s.width() * 0.4, s.height() * 0.4));
        p.setPen(Stroke(White, 3));
        p.drawLine(QPointF(s.width() * 0.56, s.height() * 0.56), QPointF(s.width() * 0.78, s.height() * 0.78));
    });
    ok &= Write(root, "Image/File.png", 20, 20, [](QPainter& p, const QSizeF& s) {
        // A folder.
        QPainterPath folder;
        folder.moveTo(1, s.height() * 0.22);
        folder.lineTo(s.width() * 0.4, s.height() * 0.22);
        folder.lineTo(s.width() * 0.5, s.height() * 0.34);
        folder.lineTo(s.width() - 1, s.height() * 0.34);
        folder.lineTo(s.width() - 1, s.height() * 0.86);
        folder.lineTo(1, s.height() * 0.86);
        folder.closeSubpath();
        // darker(130) divides the brightness by 1.3, so the rim follows the fill if that colour is
        // changed.
        p.setPen(Stroke(Warning.darker(130), 1));
        p.setBrush(Warning);
        p.drawPath(folder);
    });

    // Account windows: the login panel's field icons, the slider puzzle, the feedback window.
    ok &= Write(root, "Image/user.png", 32, 32, [](QPainter& p, const QSizeF& s) {
        Person(p, QRectF(5, 3, s.width() - 10, s.height() - 6), LightGrey);
    });
    ok &= Write(root, "Image/lock.png", 32, 32,
                [](QPainter& p, const QSizeF&) { Padlock(p, QRectF(7, 3, 18, 26), true); });
    ok &= Write(root, "Image/kavoropintu1.png", 960, 540, [](QPainter& p, const QSizeF& s) {
        PuzzleBackground(p, s);
        p.setPen(Stroke(White, 3));
        p.setBrush(QColor(0, 0, 0, 120));
        // The gap is not square here because the window squeezes the picture unevenly: 83 * 530 /
        // 960 is about 45.8 and 71 * 350 / 540 about 46.0.
        p.drawPath(PieceOutline(PuzzleGap));
    });
    ok &= Write(root, "Image/kavoropintu2.png", 71, 71, [](QPainter& p, const QSizeF& s) {
        // The part of the picture that the gap hides, stretched over the piece.
        QImage picture(960, 540, QImage::Format_ARGB32);
        {
            // The background starts by filling the whole picture with an opaque sky, so this image
            // needs no fill beforehand. The block ends the painter before the picture is drawn
            // from.
            QPainter painter(&picture);
            PuzzleBackground(painter, picture.size());
        }
        // The inset of 1.5 is half the outline's width, so the stroke fits the picture completely.
        const QRectF piece(1.5, 1.5, s.width() - 3, s.height() - 3);
        p.setClipPath(PieceOutline(piece));
        // Turns the 83 x 71 cut-out into a 68 x 68 square, much as the window's uneven scaling
        // makes the gap square.
        p.drawImage(piece, picture, PuzzleGap);
        // The clip has to be lifted before the outline is drawn, or the outer half of the stroke
        // would be cut away.
        p.setClipping(false);
        p.setPen(Stroke(White, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(PieceOutline(piece));
    });
    ok &= Write(
        root, "Image/huakuai.jpg", 200, 300,
        [](QPainter& p, const QSizeF& s) {
            // JPEG has no transparent corners, so the grey is painted first and shows outside the
            // rounded rectangle.
            p.fillRect(QRectF(QPointF(0, 0), s), QColor("#535353"));
            p.setPen(Qt::NoPen);
            p.setBrush(Accent);
            p.drawRoundedRect(QRectF(QPointF(0, 0), s), 40, 40);
            p.setPen(Stroke(White, 18));
            for (qreal x : {70.0, 115.0}) {
                p.drawLine(QPointF(x, 100), QPointF(x + 30, 150));
                p.drawLine(QPointF(x + 30, 150), QPointF(x, 200));
            }
        },
        "jpg");
    ok &= Write(root, "Image/paopao.png", 36, 35, [](QPainter& p, const QSizeF&) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(2, 2, 32, 24), 8, 8);
        QPainterPath tail;
        tail.moveTo(9, 24);
        tail.lineTo(8, 33);
        tail.lineTo(17, 25);
        tail.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        // united() merges bubble and tail into one outline. Put into one path as they are, they
        // would overlap, and the default odd-even rule would leave the overlap unfilled.
        p.drawPath(bubble.united(tail));
        p.setBrush(White);
        for (qreal x : {11.0, 18.0, 25.0})
            p.drawEllipse(QPointF(x, 14), 2.2, 2.2);
    });
    // The two group pictures: a frame with a group of people, where a deployment puts its own join codes.
    for (const char* name : {"Image/QQGroup.png", "Image/WeiXInGroup2.png"}) {
        ok &= Write(root, name, 95, 95, [](QPainter& p, const QSizeF& s) {
            p.setPen(Stroke(LightGrey, 3));
            p.setBrush(QColor("#424242"));
            p.drawRoundedRect(QRectF(2, 2, s.width() - 4, s.height() - 4), 10, 10);
            Person(p, QRectF(16, 30, 26, 36), QColor("#8A8A8A"));
            Person(p, QRectF(53, 30, 26, 36), QColor("#8A8A8A"));
            // The lighter middle figure overlaps both neighbours and is painted last so that it
            // stands in front.
            Person(p, QRectF(31, 22, 33, 46), LightGrey);
        });
    }
    // The rows of an archive's catalog: a folder and a sheet, shown at 12 x 12.
    ok &= Write(root, "Image/newFolder.png", 24, 24, [](QPainter& p, const QSizeF& s) {
        QPainterPath folder;
        folder.moveTo(1, s.height() * 0.2);
        folder.lineTo(s.width() * 0.4, s.height() * 0.2);
        folder.lineTo(s.width() * 0.5, s.height() * 0.32);
        folder.lineTo(s.width() - 1, s.height() * 0.32);
        folder.lineTo(s.width() - 1, s.height() * 0.86);
        folder.lineTo(1, s.height() * 0.86);
        folder.closeSubpath();
        p.setPen(Stroke(Accent.darker(130), 1.5));
        p.setBrush(Accent);
        p.drawPath(folder);
    });
    ok &= Write(root, "Image/NewFile.png", 24, 24, [](QPainter& p, const QSizeF& s) {
        p.setPen(Stroke(LightGrey, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Sheet(QRectF(s.width() * 0.18, 1.5, s.width() * 0.64, s.height() - 3)));
    });

    // Skins: the default background, three tiles and each tile's selected state; the update prompt.
    const Painter skins[4] = {PlainSkin, DuskSkin, SeaSkin, ForestSkin};
    ok &= WriteJpeg(root, "Image/029b3e2eede04c5e3309983aa6ae05e.jpg", 1000, 600, PlainSkin);
    for (int tile = 1; tile <= 3; ++tile)
        ok &= WriteJpeg(root, QStringLiteral("Image/P%1.jpg").arg(tile), 1200, 650, skins[tile]);
    // The numbers are shifted by one against the plain tiles: OK1 is the grey default, which has
    // no P picture, and OK2 to OK4 are the selected states of P1 to P3. A new skin must keep both
    // series in step.
    for (int tile = 0; tile <= 3; ++tile) {
        const Painter picture = skins[tile];
        ok &= WriteJpeg(root, QStringLiteral("Image/OK%1.jpg").arg(tile + 1), 1200, 650,
                        [picture](QPainter& p, const QSizeF& s) { SelectedTile(p, s, picture); });
    }
    ok &= Write(root, "Image/updateBK2.png", 400, 500, UpdatePromptPicture);

    return ok ? 0 : 1;
}
