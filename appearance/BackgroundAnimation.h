#pragma once

#include "appearance/BackgroundPicture.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWaitCondition>

#include <deque>
#include <memory>

// One frame of an animation, read at the size it is shown.
struct AnimationFrame
{
    QImage image;
    int delayMs = 0; // how long it stays (BackgroundPicture::FrameDelayMs applied)
    int index = 0; // its place in the file
};

// The frames between the reader of an animation and its player: the reader waits while a few frames are ahead of
// the one shown, the player takes them as their time comes. Shared by the two (a shared pointer each); closed by the
// player when it no longer wants frames, which ends the reader's wait. Any thread.
class AnimationFrameQueue
{
public:
    explicit AnimationFrameQueue(int capacity)
        : m_capacity(capacity)
    {
    }

    // Reader: adds a frame, waiting while the queue is full; false once the queue is closed.
    bool push(AnimationFrame frame);
    // Player: the next frame, if one is there.
    bool pop(AnimationFrame* frame);
    void close();
    bool closed() const;

private:
    const int m_capacity;
    mutable QMutex m_mutex;
    QWaitCondition m_room;
    std::deque<AnimationFrame> m_frames;
    bool m_closed = false;
};

// Reads the frames of an animation at the size they are shown, on a thread of its own, into a queue: first how the
// animation is to be shown (planned), then its frames, pass after pass while the plan wants more than one. Made
// for one reading and run with varnix::PrepareWorkerThread; ended() is its last signal, after a closed queue too.
class AnimationReader : public QObject
{
    Q_OBJECT
public:
    AnimationReader(QString path, QSize shown, std::shared_ptr<AnimationFrameQueue> queue);
    void Run();

signals:
    // The frames in the file, the passes the file asks for (-1 for ever), the plan (BackgroundPicture::AnimationPlan)
    // and the frames' size in the file (invalid when it is no picture that can be read).
    void planned(int frameCount, int passes, int plan, QSize frame);
    // A frame is in the queue.
    void frameQueued();
    void ended(); // last

private:
    QString m_path;
    QSize m_shown;
    std::shared_ptr<AnimationFrameQueue> m_queue;
};

// The main window's animated background, played without decoding on the GUI thread: a reader on a thread of its own
// reads the frames already scaled to the window, and the player only shows each when its time comes
// (frameChanged). An animation of a few frames is read once and played from memory; a longer one is read again as it
// plays; one with frames beyond BackgroundPicture::AnimationLimit shows its first frame only. One reader runs at a
// time: a new size wanted while one reads starts a new reading when it ends. Made by the background, one at a time;
// GUI thread only (the reader's thread ends on its own once its queue is closed, after the player is gone too).
class BackgroundAnimation : public QObject
{
    Q_OBJECT

public:
    enum State { NotRunning, Running };

    explicit BackgroundAnimation(const QString& fileName = QString(), QObject* parent = nullptr);
    ~BackgroundAnimation() override;

    QString fileName() const { return m_fileName; }
    // The size the frames are shown at; a change while running reads the animation again at the new size (the
    // frame shown meanwhile is stretched to it at once).
    void setScaledSize(const QSize& size);
    QSize scaledSize() const { return m_size; }
    // Starts reading and playing; a running animation is left as it is.
    void start();
    // Stops playing and reading; the frame shown stays.
    void stop();
    State state() const { return m_state; }

    // What the reader found: the frames in the file (0 before it has looked) and how they are shown.
    int frameCount() const { return m_frameCount; }
    BackgroundPicture::AnimationPlan plan() const { return m_plan; }
    // Frames shown since the start; the frame shown now.
    int framesShown() const { return m_framesShown; }
    QImage currentImage() const { return m_current; }
    // Frames kept in memory (all of them, once read, when the plan keeps them).
    int keptFrames() const { return m_kept.size(); }
    // Running without a frame of the current size yet.
    bool isBusy() const { return m_state == Running && m_waitingForFirst; }

signals:
    void frameChanged(const QImage& frame);

private:
    void restart();
    void startReader();
    void closeReader();
    void onPlanned(int frameCount, int passes, int plan, const QSize& frame);
    void onReaderEnded();
    void showNext();
    void show(const AnimationFrame& frame);

    QString m_fileName;
    QSize m_size;
    State m_state = NotRunning;
    std::shared_ptr<AnimationFrameQueue> m_queue;
    bool m_reading = false; // a reader runs (perhaps for a queue already closed)
    bool m_readAgain = false; // a new reading is wanted once it ends
    bool m_queueDone = false; // the current queue's reader has ended: what is in it is all
    bool m_waitingForFrame = false; // the next frame is due and not read yet
    bool m_waitingForFirst = true;
    int m_frameCount = 0;
    QSize m_frameSize;
    int m_passes = -1; // passes the file asks for, -1 for ever
    int m_passesPlayed = 0;
    BackgroundPicture::AnimationPlan m_plan = BackgroundPicture::AnimationPlan::KeepAllFrames;
    QVector<AnimationFrame> m_kept;
    int m_keptAt = -1; // the kept frame shown, while they play from memory
    bool m_playingKept = false;
    int m_framesShown = 0;
    QImage m_current;
    QTimer m_nextFrame;
};
