// Background pictures read at the window's size: the sizes a picture is read at, and the main window's background
// with pictures large enough to be read on a thread of their own (shown once read, the background in use meanwhile,
// the latest wish winning, a sharper read when the window outgrows the picture read).
#include "Pictures.h"

#include "appearance/BackgroundPicture.h"
#include "appearance/MainBackground.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using varnix::test::ShownColour;

namespace {

// A picture of one colour, written in the format the suffix names.
QString WritePicture(const QString& path, const QColor& colour, const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path) ? path : QString();
}

// More pixels than are read at once.
const QSize Large(2600, 1600);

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
    QTRY_VERIFY_WITH_TIMEOUT(!background.isReading(), 30000);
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
    QTRY_VERIFY_WITH_TIMEOUT(!background.isReading(), 30000);
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::green));

    // Closing the chooser shows the background in use again.
    background.ReturnToApplied();
    QTRY_VERIFY_WITH_TIMEOUT(!background.isReading(), 30000);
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
    QTRY_VERIFY_WITH_TIMEOUT(!background.isReading(), 30000);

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

QTEST_MAIN(BackgroundPictureTest)
#include "tst_background_picture.moc"
