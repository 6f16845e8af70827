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
// read. A GIF's is its logical screen, read from its first bytes (Qt's reader would scan the whole file for it).
QSize HeaderSize(const QString& path);

// Animations: frames of up to this many pixels (a 3840 x 2160 screen) play; a larger animation shows its first
// frame only. Qt's GIF decoder cannot shrink while it decodes: each frame of a larger one costs well over a hundred
// milliseconds and hundreds of MB at full size, and no screen shows more of it.
constexpr qint64 AnimationLimit = qint64(3840) * 2160;
// All frames of an animation are kept, read once at the window's size, while together they take at most this many
// bytes; a longer one is read again as it plays, a few frames ahead.
constexpr qint64 KeptFramesBudget = qint64(64) << 20;

// How an animation of `frameCount` frames of `frame` size is shown over `shown`.
enum class AnimationPlan {
    KeepAllFrames, // read once, then played from memory
    ReadAsItPlays, // read again on every pass, a few frames ahead of the one shown
    FirstFrameOnly, // one frame (a single frame, or frames beyond AnimationLimit), shown as a still picture
};
AnimationPlan PlanAnimation(const QSize& frame, int frameCount, const QSize& shown);

// How long a frame stays, from the delay its file gives: as browsers do, a delay of 10 ms or less (meant as "as fast
// as possible", or no delay at all) stands for 100 ms.
int FrameDelayMs(int delayMs);

// The picture at `path` read at ReadSize(its size, shown); null when it cannot be read. An animation's first frame.
QImage Read(const QString& path, const QSize& shown);

// Copies `source` to `target`, complete or not at all: an earlier file at `target` is replaced only once the copy is
// whole. False when the source cannot be read or the target written.
bool CopyPicture(const QString& source, const QString& target);

} // namespace BackgroundPicture

// Makes a chosen picture ready to be applied, on a thread of its own: checks an animation (a file whose frames cannot
// be read is not applied), then copies it into the image folder when a target is given. Reports with `done`, its
// last signal. Made for one picture and run with varnix::PrepareWorkerThread.
class BackgroundPictureCopy : public QObject
{
    Q_OBJECT
public:
    enum class Check {
        None,
        FirstFrame, // its first frame is read
        Frames, // it holds a frame (too large to be read for a check: only its structure is looked at)
    };
    void Run(const QString& source, const QString& target, Check check);

signals:
    void done(bool ready);
};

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
