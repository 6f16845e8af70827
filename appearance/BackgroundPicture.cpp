#include "BackgroundPicture.h"

#include <QImageReader>

namespace BackgroundPicture {

QSize ReadSize(const QSize& source, const QSize& shown)
{
    return QSize(qMax(1, qMin(source.width(), shown.width())), qMax(1, qMin(source.height(), shown.height())));
}

bool Covers(const QSize& read, const QSize& source, const QSize& shown)
{
    const QSize needed = ReadSize(source, shown);
    return read.width() >= needed.width() && read.height() >= needed.height();
}

bool ReadsAtOnce(const QSize& source)
{
    return !source.isValid() || qint64(source.width()) * source.height() <= AtOnceLimit;
}

QSize HeaderSize(const QString& path)
{
    if (path.isEmpty())
        return QSize();
    QImageReader reader(path);
    if (!reader.canRead())
        return QSize();
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? size : QSize();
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

} // namespace BackgroundPicture

void BackgroundPictureRead::Run(const QString& path, const QSize& shown)
{
    emit done(path, shown, BackgroundPicture::Read(path, shown));
}
