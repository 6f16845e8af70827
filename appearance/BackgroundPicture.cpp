/*
 * Works out how large a background picture has to be read for a window, reads it, and copies a
 * chosen file. HeaderSize gets a size without decoding, ReadsAtOnce and PlanAnimation choose a way
 * of reading from such a size, and Read decodes at the size ReadSize gives, which is also the
 * measure Covers uses. The functions share no state and report failure by an invalid size, a null
 * image or false. The two worker classes wrap them and emit done once, after the work.
 */
#include "BackgroundPicture.h"

#include "core/platform/Logging.h"

#include <QFile>
#include <QImageReader>
#include <QSaveFile>

namespace BackgroundPicture {

QSize ReadSize(const QSize& source, const QSize& shown)
{
    // Each side is limited alone, so the aspect ratio may change: 800 x 3000 over 1920 x 1080 is
    // read at 800 x 1080. The lower bound of 1 keeps a zero or negative side out of the result.
    return QSize(qMax(1, qMin(source.width(), shown.width())), qMax(1, qMin(source.height(), shown.height())));
}

bool Covers(const QSize& read, const QSize& source, const QSize& shown)
{
    const QSize needed = ReadSize(source, shown);
    return read.width() >= needed.width() && read.height() >= needed.height();
}

bool ReadsAtOnce(const QSize& source)
{
    // The product is taken in 64 bits so that large sides cannot overflow. 4000 x 1000 is exactly
    // the limit and still read at once.
    return !source.isValid() || qint64(source.width()) * source.height() <= AtOnceLimit;
}

namespace {

    // The logical screen of a GIF file ("GIF87a" or "GIF89a", then width and height, little-endian); invalid when
    // the file is no GIF. Empty when it is one that names no size.
    QSize GifScreenSize(const QString& path, bool* isGif)
    {
        *isGif = false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QSize();
        const QByteArray head = file.read(10);
        if (head.size() < 10 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
            return QSize();
        *isGif = true;
        // Each byte goes through quint8 first, since a signed char of 0x80 or more would turn
        // negative. The shift binds before the or: bytes 0x80 0x07 give 0x80 | 0x700 = 1920.
        const auto word = [&head](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
        return QSize(word(6), word(8));
    }

} // namespace

QSize HeaderSize(const QString& path)
{
    if (path.isEmpty())
        return QSize();
    bool isGif = false;
    const QSize screen = GifScreenSize(path, &isGif);
    if (isGif)
        return screen.isValid() && !screen.isEmpty() && QImageReader(path).canRead() ? screen : QSize();
    QImageReader reader(path);
    if (!reader.canRead())
        return QSize();
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

AnimationPlan PlanAnimation(const QSize& frame, int frameCount, const QSize& shown)
{
    if (frameCount <= 1 || !frame.isValid() || qint64(frame.width()) * frame.height() > AnimationLimit)
        return AnimationPlan::FirstFrameOnly;
    // Four bytes a pixel at the window's size. Over 1920 x 1080 a frame takes 8294400 bytes, so 8
    // frames (66355200) fit the budget of 67108864 bytes and 9 are read as they play.
    const qint64 frameBytes = qint64(qMax(1, shown.width())) * qMax(1, shown.height()) * 4;
    return qint64(frameCount) * frameBytes <= KeptFramesBudget ? AnimationPlan::KeepAllFrames
                                                               : AnimationPlan::ReadAsItPlays;
}

int FrameDelayMs(int delayMs)
{
    return delayMs <= 10 ? 100 : delayMs;
}

QImage Read(const QString& path, const QSize& shown)
{
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    const QSize source = reader.size();
    if (source.isValid() && !source.isEmpty()) {
        const QSize read = ReadSize(source, shown);
        if (read != source)
            reader.setScaledSize(read);
    }
    return reader.read();
}

bool CopyPicture(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCDebug(lcAppearance) << "background picture not readable:" << source << in.errorString();
        return false;
    }
    // The copy replaces an earlier one of the same name only once it is complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qCDebug(lcAppearance) << "background copy not writable:" << target << out.errorString();
        return false;
    }
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            break;
        }
    }
    // An empty block means the end of the file or a read error, and only the error state tells
    // them apart. After cancelWriting, commit returns false and an earlier target stays as it was.
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    if (!out.commit()) {
        qCDebug(lcAppearance) << "background copy failed:" << target << out.errorString();
        return false;
    }
    return true;
}

} // namespace BackgroundPicture

void BackgroundPictureCopy::Run(const QString& source, const QString& target, Check check)
{
    bool ready = true;
    if (check != Check::None) {
        QImageReader reader(source);
        if (check == Check::FirstFrame) {
            reader.setScaledSize(QSize(1, 1));
            ready = !reader.read().isNull();
        } else {
            ready = reader.imageCount() > 0;
        }
        if (!ready)
            qCDebug(lcAppearance) << "background animation not readable:" << source << reader.errorString();
    }
    if (ready && !target.isEmpty())
        ready = BackgroundPicture::CopyPicture(source, target);
    emit done(ready);
}

void BackgroundPictureRead::Run(const QString& path, const QSize& shown)
{
    emit done(path, shown, BackgroundPicture::Read(path, shown));
}
