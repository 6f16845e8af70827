#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Reading a background picture with no more detail than the window shows: however large the file, the picture
// read costs about the window's own pixels (JPEG and PNG decoders shrink while they decode). Pure functions; any
// thread.
namespace BackgroundPicture {

// Pictures of up to this many pixels are read at once on the GUI thread (a few milliseconds); larger ones on a
// thread of their own, so the window never stands still while one is decoded.
constexpr qint64 AtOnceLimit = 4000000;

// The size a picture of `source` size is read at to be shown stretched over `shown`: each side the smaller of the
// two, at least one pixel. The background stretches each side on its own, so the picture read at this size shows
// as the whole one would.
QSize ReadSize(const QSize& source, const QSize& shown);

// Whether a picture of `source` size read at `read` size holds every detail a window of `shown` size shows.
bool Covers(const QSize& read, const QSize& source, const QSize& shown);

// Whether a picture of `source` size is read at once rather than on a thread of its own. A picture whose size is
// unknown is read at once: the read tells that it cannot be read.
bool ReadsAtOnce(const QSize& source);

// The picture's size from its file's header, without decoding it; invalid when the file is no picture that can be
// read.
QSize HeaderSize(const QString& path);

// The picture at `path` read at ReadSize(its size, shown); null when it cannot be read. An animation's first frame.
QImage Read(const QString& path, const QSize& shown);

} // namespace BackgroundPicture

// Reads one background picture on a thread of its own and reports it with `done`, its last signal (null when it
// cannot be read). Made for one read and run with varnix::PrepareWorkerThread; deleted with its thread.
class BackgroundPictureRead : public QObject
{
    Q_OBJECT
public:
    void Run(const QString& path, const QSize& shown);

signals:
    void done(QString path, QSize shown, QImage picture);
};
