// Background pictures read at the window's size: the sizes a picture is read at, and the main window's background
// with pictures large enough to be read on a thread of their own (shown once read, the background in use meanwhile,
// the latest wish winning, a sharper read when the window outgrows the picture read); animations played from frames
// read on a thread of their own (kept, read as they play, or only the first frame of a giant one); a chosen picture
// copied on a thread of its own and applied once it is copied.
#include "GifWriter.h"
#include "Pictures.h"

#include "appearance/BackgroundAnimation.h"
#include "appearance/BackgroundPicture.h"
#include "appearance/MainBackground.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using varnix::test::ShownColour;

namespace {

// A picture of one colour, written in the format the suffix names.
QString WritePicture(const QString& path, const QColor& colour, const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return picture.save(path) ? path : QString();
}

// More pixels than are read at once.
const QSize Large(2600, 1600);

// An animation of `size` whose frames are one colour each, `delayCs` hundredths of a second apart.
QString WriteAnimation(const QString& path, const QList<QColor>& colours, const QSize& size, int delayCs = 2)
{
    QVector<QImage> frames;
    for (const QColor& colour : colours) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(colour);
        frames << frame;
    }
    return varnix::test::WriteGif(path, frames, delayCs) ? path : QString();
}

// The colours the background's animation shows from now on, in order, each once however often it shows it.
class ShownColours : public QObject
{
public:
    explicit ShownColours(BackgroundAnimation* animation)
    {
        connect(animation, &BackgroundAnimation::frameChanged, this, [this](const QImage& frame) {
            const QColor colour = frame.pixelColor(frame.width() / 2, frame.height() / 2);
            if (!colours.contains(colour))
                colours << colour;
        });
    }
    QList<QColor> colours;
};

} // namespace

class BackgroundPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readSize_data();
    void readSize();
    void readsAtTheShownSize_data();
    void readsAtTheShownSize();

    void largePictureIsShownOnceRead_data();
    void largePictureIsShownOnceRead();
    void laterChoiceWinsOverReadUnderWay();
    void grownWindowGetsSharperRead();
    void unreadableBodyKeepsBackground();

    void headerSizeOfAGif();
    void animationPlan_data();
    void animationPlan();
    void animationKeepsAnimating();
    void longAnimationIsReadAsItPlays();
    void giantAnimationShowsItsFirstFrameOffTheGuiThread();
    void chosenPictureIsCopiedOffTheGuiThread();
    void laterTileWinsOverCopyUnderWay();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_imageFolder;
    QString Path(const QString& name) const { return m_dir->filePath(name); }
};

void BackgroundPictureTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_imageFolder = m_dir->filePath(QStringLiteral("image"));
    QVERIFY(QDir().mkpath(m_imageFolder));
}

void BackgroundPictureTest::readSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("read");
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<bool>("coversTwice"); // what was read has the detail for a window twice as large
    QTest::newRow("much larger") << QSize(12000, 9000) << QSize(1000, 620) << QSize(1000, 620) << false << false;
    QTest::newRow("smaller: never enlarged") << QSize(800, 400) << QSize(1000, 620) << QSize(800, 400) << true << true;
    QTest::newRow("wider, lower") << QSize(5000, 300) << QSize(1000, 620) << QSize(1000, 300) << true << false;
    QTest::newRow("at the limit") << QSize(2000, 2000) << QSize(1920, 1080) << QSize(1920, 1080) << true << false;
    QTest::newRow("just above it") << QSize(2001, 2000) << QSize(1920, 1080) << QSize(1920, 1080) << false << false;
    QTest::newRow("no window yet") << QSize(1200, 650) << QSize(0, 0) << QSize(1, 1) << true << true;
    QTest::newRow("unknown size") << QSize() << QSize(1000, 620) << QSize(1, 1) << true << false;
}

void BackgroundPictureTest::readSize()
{
    QFETCH(QSize, source);
    QFETCH(QSize, shown);
    QFETCH(QSize, read);
    QFETCH(bool, atOnce);
    QFETCH(bool, coversTwice);
    QCOMPARE(BackgroundPicture::ReadSize(source, shown), read);
    QCOMPARE(BackgroundPicture::ReadsAtOnce(source), atOnce);
    if (!source.isValid())
        return;
    QVERIFY(BackgroundPicture::Covers(read, source, shown));
    QVERIFY(BackgroundPicture::Covers(read, source, shown / 2));
    QCOMPARE(BackgroundPicture::Covers(read, source, shown * 2), coversTwice);
}

void BackgroundPictureTest::readsAtTheShownSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("read");
    QTest::newRow("JPEG") << "large.jpg" << QSize(4000, 3000) << QSize(1000, 620);
    QTest::newRow("PNG") << "large.png" << QSize(4000, 3000) << QSize(1000, 620);
    QTest::newRow("small PNG") << "small.png" << QSize(300, 200) << QSize(300, 200);
}

void BackgroundPictureTest::readsAtTheShownSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, source);
    QFETCH(QSize, read);
    const QString path = WritePicture(Path(name), QColor(0, 0, 255), source);
    QVERIFY(!path.isEmpty());
    QCOMPARE(BackgroundPicture::HeaderSize(path), source);
    const QImage picture = BackgroundPicture::Read(path, QSize(1000, 620));
    QCOMPARE(picture.size(), read);
    const QColor middle = picture.pixelColor(read.width() / 2, read.height() / 2);
    QVERIFY2(middle.blue() > 240 && middle.red() < 16, qPrintable(middle.name()));

    const QString text = Path(QStringLiteral("text.png"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QVERIFY(!BackgroundPicture::HeaderSize(text).isValid());
    QVERIFY(BackgroundPicture::Read(text, QSize(1000, 620)).isNull());
}

void BackgroundPictureTest::largePictureIsShownOnceRead_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("applied") << "apply";
    QTest::newRow("previewed") << "preview";
    QTest::newRow("stored at start") << "start";
}

void BackgroundPictureTest::largePictureIsShownOnceRead()
{
    QFETCH(QString, how);
    const QString blue = WritePicture(Path(QStringLiteral("blue.png")), Qt::blue, QSize(40, 30));
    const QString red = WritePicture(Path(QStringLiteral("red.jpg")), Qt::red, Large);
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(blue, QString());
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::blue));

    if (how == QLatin1String("start")) {
        background.ShowStored(red, QString());
    } else {
        background.StorePending(QString(), red);
        if (how == QLatin1String("apply"))
            QVERIFY(background.ApplyPending());
        else
            background.PreviewPending();
    }
    // Read on a thread of its own: the window goes on with the background in use meanwhile.
    QVERIFY(background.isReading());
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::blue));
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 30000);
    const QColor shown = ShownColour(background.bkLabel());
    QVERIFY2(shown.red() > 240 && shown.blue() < 16, qPrintable(shown.name()));
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(300, 200));
    if (how == QLatin1String("apply")) {
        QCOMPARE(background.imagepath(), red);
        QVERIFY(QFile::exists(m_imageFolder + QStringLiteral("/red.jpg")));
    }
}

void BackgroundPictureTest::laterChoiceWinsOverReadUnderWay()
{
    const QString blue = WritePicture(Path(QStringLiteral("blue.png")), Qt::blue, QSize(40, 30));
    const QString green = WritePicture(Path(QStringLiteral("green.png")), Qt::green, QSize(40, 30));
    const QString red = WritePicture(Path(QStringLiteral("red.jpg")), Qt::red, Large);
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(blue, QString());

    // A small picture previewed while the large one is read: the large one, once read, does not cover it.
    background.StorePending(QString(), red);
    QVERIFY(background.ApplyPending());
    QVERIFY(background.isReading());
    background.StorePending(QString(), green);
    background.PreviewPending();
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::green));
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 30000);
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::green));

    // Closing the chooser shows the background in use again.
    background.ReturnToApplied();
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 30000);
    const QColor shown = ShownColour(background.bkLabel());
    QVERIFY2(shown.red() > 240 && shown.green() < 16, qPrintable(shown.name()));
}

void BackgroundPictureTest::grownWindowGetsSharperRead()
{
    // Stripes one pixel wide: read for a narrow window they blur to one colour, read for a wide one they stay.
    QImage stripes(Large, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    const QString path = Path(QStringLiteral("stripes.png"));
    QVERIFY(stripes.save(path));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.StorePending(QString(), path);
    QVERIFY(background.ApplyPending());
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 30000);

    // Shrinking needs no new read; growing beyond what was read shows it stretched at once, then reads again.
    window.resize(200, 150);
    background.FollowWindowSize();
    QVERIFY(!background.isReading());
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(200, 150));
    window.resize(Large.width(), 100);
    background.FollowWindowSize();
    QVERIFY(background.isReading());
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(Large.width(), 100));
    QTRY_VERIFY_WITH_TIMEOUT(!background.isReading(), 30000);
    const QImage shown = background.bkLabel()->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(Large.width(), 100));
    QCOMPARE(shown.pixelColor(10, 50), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(11, 50), QColor(Qt::white));
}

void BackgroundPictureTest::unreadableBodyKeepsBackground()
{
    // A large PNG whose header is whole and whose pixels are cut off: taken by its header, never shown.
    const QString blue = WritePicture(Path(QStringLiteral("blue.png")), Qt::blue, QSize(40, 30));
    QImage noise(Large, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y) & 255);
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(noise.save(&buffer, "PNG"));
    }
    const QString cut = Path(QStringLiteral("cut.png"));
    QFile file(cut);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.left(bytes.size() / 3));
    file.close();
    QCOMPARE(BackgroundPicture::HeaderSize(cut), Large);

    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(blue, QString());
    background.StorePending(QString(), cut);
    background.PreviewPending();
    QVERIFY(background.isReading());
    QTRY_VERIFY_WITH_TIMEOUT(!background.isReading(), 30000);
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::blue));
}

void BackgroundPictureTest::headerSizeOfAGif()
{
    // Read from the header alone, whatever the frames hold.
    const QString gif = WriteAnimation(Path(QStringLiteral("a.gif")), {Qt::red, Qt::blue}, QSize(321, 123));
    QCOMPARE(BackgroundPicture::HeaderSize(gif), QSize(321, 123));
    QFile cut(gif);
    QVERIFY(cut.resize(40));
    QCOMPARE(BackgroundPicture::HeaderSize(gif), QSize(321, 123));
    QFile nothing(Path(QStringLiteral("empty.gif")));
    QVERIFY(nothing.open(QIODevice::WriteOnly));
    nothing.write("GIF89a");
    nothing.close();
    QVERIFY(!BackgroundPicture::HeaderSize(nothing.fileName()).isValid());
}

void BackgroundPictureTest::animationPlan_data()
{
    using Plan = BackgroundPicture::AnimationPlan;
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("plan");
    const QSize window(1000, 620); // 2,480,000 bytes a frame: 27 of them fit the budget
    QTest::newRow("one frame") << QSize(500, 300) << 1 << window << int(Plan::FirstFrameOnly);
    QTest::newRow("a few small frames") << QSize(500, 300) << 20 << window << int(Plan::KeepAllFrames);
    QTest::newRow("as many as fit") << QSize(500, 300) << 27 << window << int(Plan::KeepAllFrames);
    QTest::newRow("one more") << QSize(500, 300) << 28 << window << int(Plan::ReadAsItPlays);
    QTest::newRow("a larger window") << QSize(500, 300) << 20 << QSize(1920, 1080) << int(Plan::ReadAsItPlays);
    QTest::newRow("a 4K screen") << QSize(3840, 2160) << 5 << window << int(Plan::KeepAllFrames);
    QTest::newRow("beyond it") << QSize(3841, 2160) << 5 << window << int(Plan::FirstFrameOnly);
    QTest::newRow("12000 x 9000") << QSize(12000, 9000) << 3 << window << int(Plan::FirstFrameOnly);
    QTest::newRow("unreadable") << QSize() << 0 << window << int(Plan::FirstFrameOnly);
}

void BackgroundPictureTest::animationPlan()
{
    QFETCH(QSize, frame);
    QFETCH(int, frames);
    QFETCH(QSize, shown);
    QFETCH(int, plan);
    QCOMPARE(int(BackgroundPicture::PlanAnimation(frame, frames, shown)), plan);
}

void BackgroundPictureTest::animationKeepsAnimating()
{
    const QString gif = WriteAnimation(Path(QStringLiteral("anim.gif")), {Qt::red, Qt::green, Qt::blue}, QSize(64, 40));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(gif, QString());
    QVERIFY(background.BKIsGif());
    ShownColours seen(background.bkMovie());
    // Every frame in turn, read once at the window's size and then played from memory, pass after pass.
    QTRY_VERIFY_WITH_TIMEOUT(background.bkMovie()->framesShown() >= 8, 30000);
    QCOMPARE(background.bkMovie()->plan(), BackgroundPicture::AnimationPlan::KeepAllFrames);
    QCOMPARE(background.bkMovie()->keptFrames(), 3);
    QCOMPARE(seen.colours.size(), 3);
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(300, 200));
    QVERIFY(seen.colours.contains(ShownColour(background.bkLabel())));
}

void BackgroundPictureTest::longAnimationIsReadAsItPlays()
{
    // 30 frames at 1000 x 620 are more than the frames kept may take: read again on every pass, a few ahead.
    QList<QColor> colours;
    for (int i = 0; i < 30; ++i)
        colours << QColor::fromHsv(i * 12, 255, 255);
    const QString gif = WriteAnimation(Path(QStringLiteral("long.gif")), colours, QSize(20, 12));
    QWidget window;
    window.resize(1000, 620);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(gif, QString());
    QTRY_VERIFY_WITH_TIMEOUT(background.bkMovie()->framesShown() >= 35, 60000);
    QCOMPARE(background.bkMovie()->frameCount(), 30);
    QCOMPARE(background.bkMovie()->plan(), BackgroundPicture::AnimationPlan::ReadAsItPlays);
    QCOMPARE(background.bkMovie()->keptFrames(), 0);
}

void BackgroundPictureTest::giantAnimationShowsItsFirstFrameOffTheGuiThread()
{
    // Frames of 4000 x 2200 pixels, more than any screen shows.
    const QString gif = WriteAnimation(Path(QStringLiteral("giant.gif")), {Qt::red, Qt::blue}, QSize(4000, 2200));
    const QString green = WritePicture(Path(QStringLiteral("green.png")), Qt::green, QSize(40, 30));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(green, QString());
    background.ShowStored(gif, QString());
    // Nothing of it was decoded on the GUI thread: the picture shown stays until its first frame is read.
    QVERIFY(background.isBusy());
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::green));
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 60000);
    QCOMPARE(background.bkMovie()->plan(), BackgroundPicture::AnimationPlan::FirstFrameOnly);
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(300, 200));
    QCOMPARE(background.bkMovie()->framesShown(), 1);
    // A smaller window needs no new read: what was read is shown smaller at once.
    window.resize(200, 150);
    background.FollowWindowSize();
    QVERIFY(!background.isBusy());
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(200, 150));
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
    QCOMPARE(background.bkMovie()->framesShown(), 1);
}

void BackgroundPictureTest::chosenPictureIsCopiedOffTheGuiThread()
{
    const QString blue = WritePicture(Path(QStringLiteral("blue.png")), Qt::blue, QSize(40, 30));
    const QString red = WritePicture(Path(QStringLiteral("own/red.png")), Qt::red, QSize(40, 30));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(blue, QString());
    QSignalSpy stored(&background, &MainBackground::updateiniFile);
    QSignalSpy original(&background, &MainBackground::updateOriginalpath);
    background.StorePending(QString(), red);
    QVERIFY(background.ApplyPending());
    // Shown at once, applied and stored once the copy, made on a thread of its own, is complete.
    QVERIFY(background.isApplying());
    QCOMPARE(stored.size(), 0);
    QCOMPARE(background.imagepath(), blue);
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
    background.ReturnToApplied(); // the chooser's hiding shows the picture on its way
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 30000);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), m_imageFolder + QStringLiteral("/red.png"));
    QCOMPARE(original.size(), 1);
    QCOMPARE(background.imagepath(), red);
    QFile copy(m_imageFolder + QStringLiteral("/red.png"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QFile source(red);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), source.readAll());
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
}

void BackgroundPictureTest::laterTileWinsOverCopyUnderWay()
{
    const QString red = WritePicture(Path(QStringLiteral("own/red.png")), Qt::red, QSize(40, 30));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_imageFolder);
    background.ShowStored(QString(), QString());
    QSignalSpy stored(&background, &MainBackground::updateiniFile);
    background.StorePending(QString(), red);
    QVERIFY(background.ApplyPending());
    background.StorePending(QStringLiteral(":/Image/P1.jpg"), QString());
    QVERIFY(background.ApplyPending());
    QTRY_VERIFY_WITH_TIMEOUT(!background.isBusy(), 30000);
    // The tile is what is applied and stored; the copy that ended later changed nothing.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), QStringLiteral(":/Image/P1.jpg"));
    QCOMPARE(background.imagepath(), QStringLiteral(":/Image/P1.jpg"));
    QCOMPARE(background.appliedColor(), QStringLiteral(":/Image/P1.jpg"));
    QVERIFY(ShownColour(background.bkLabel()) != QColor(Qt::red));
}

QTEST_MAIN(BackgroundPictureTest)
#include "tst_background_picture.moc"
