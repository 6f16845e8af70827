#include "BackgroundAnimation.h"

#include "core/engine/WorkerThread.h"

#include <QImageReader>
#include <QMutexLocker>

using BackgroundPicture::AnimationPlan;

namespace {

// Frames read ahead of the one shown.
constexpr int FramesAhead = 3;

} // namespace

bool AnimationFrameQueue::push(AnimationFrame frame)
{
    QMutexLocker lock(&m_mutex);
    while (!m_closed && int(m_frames.size()) >= m_capacity)
        m_room.wait(&m_mutex);
    if (m_closed)
        return false;
    m_frames.push_back(std::move(frame));
    return true;
}

bool AnimationFrameQueue::pop(AnimationFrame* frame)
{
    QMutexLocker lock(&m_mutex);
    if (m_closed || m_frames.empty())
        return false;
    *frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_room.wakeAll();
    return true;
}

void AnimationFrameQueue::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
    m_frames.clear();
    m_room.wakeAll();
}

bool AnimationFrameQueue::closed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

AnimationReader::AnimationReader(QString path, QSize shown, std::shared_ptr<AnimationFrameQueue> queue)
    : m_path(std::move(path))
    , m_shown(shown)
    , m_queue(std::move(queue))
{
}

void AnimationReader::Run()
{
    const QSize frame = BackgroundPicture::HeaderSize(m_path);
    int frameCount = 0;
    int passes = 1;
    if (frame.isValid()) {
        QImageReader probe(m_path);
        frameCount = qMax(1, probe.imageCount());
        const int loops = probe.loopCount();
        passes = loops < 0 ? -1 : loops + 1;
    }
    const AnimationPlan plan = BackgroundPicture::PlanAnimation(frame, frameCount, m_shown);
    emit planned(frameCount, passes, int(plan), frame);
    // Animation frames are read at the window's size; a still one at most at its own.
    const QSize readSize
        = plan == AnimationPlan::FirstFrameOnly ? BackgroundPicture::ReadSize(frame, m_shown) : m_shown;
    for (int pass = 0; frame.isValid() && !m_queue->closed(); ++pass) {
        QImageReader reader(m_path);
        reader.setScaledSize(readSize);
        int index = 0;
        while (!m_queue->closed()) {
            QImage image = reader.read();
            if (image.isNull())
                break;
            AnimationFrame read {std::move(image), BackgroundPicture::FrameDelayMs(reader.nextImageDelay()), index++};
            if (!m_queue->push(std::move(read)))
                break;
            emit frameQueued();
            if (plan == AnimationPlan::FirstFrameOnly)
                break;
        }
        const bool another = plan == AnimationPlan::ReadAsItPlays && index > 0 && (passes < 0 || pass + 1 < passes);
        if (!another)
            break;
    }
    emit ended();
}

BackgroundAnimation::BackgroundAnimation(const QString& fileName, QObject* parent)
    : QObject(parent)
    , m_fileName(fileName)
{
    m_nextFrame.setSingleShot(true);
    connect(&m_nextFrame, &QTimer::timeout, this, &BackgroundAnimation::showNext);
}

BackgroundAnimation::~BackgroundAnimation()
{
    closeReader();
}

void BackgroundAnimation::setScaledSize(const QSize& size)
{
    if (size == m_size)
        return;
    m_size = size;
    if (m_state != Running || m_current.isNull())
        return;
    // The frame shown is stretched to the new size at once; the frames are read again for it, unless a still
    // frame read already holds what the new size shows.
    const bool still = m_plan == AnimationPlan::FirstFrameOnly && !m_waitingForFirst;
    if (still && BackgroundPicture::Covers(m_current.size(), m_frameSize, m_size)) {
        emit frameChanged(m_current.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return;
    }
    emit frameChanged(m_current.scaled(m_size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    restart();
}

void BackgroundAnimation::start()
{
    if (m_state == Running)
        return;
    m_state = Running;
    m_passesPlayed = 0;
    restart();
}

void BackgroundAnimation::stop()
{
    m_state = NotRunning;
    m_nextFrame.stop();
    closeReader();
}

void BackgroundAnimation::restart()
{
    m_nextFrame.stop();
    m_kept.clear();
    m_playingKept = false;
    m_keptAt = -1;
    m_waitingForFirst = true;
    m_waitingForFrame = true;
    closeReader();
    startReader();
}

void BackgroundAnimation::startReader()
{
    if (m_reading) {
        // One reader at a time: the one that runs has its queue closed and ends soon; the new one follows it.
        m_readAgain = true;
        return;
    }
    m_queue = std::make_shared<AnimationFrameQueue>(FramesAhead);
    m_queueDone = false;
    m_reading = true;
    auto* reader = new AnimationReader(m_fileName, m_size, m_queue);
    QThread* thread
        = varnix::PrepareWorkerThread(reader, &AnimationReader::ended, [](AnimationReader* r) { r->Run(); });
    const std::shared_ptr<AnimationFrameQueue> queue = m_queue;
    // Queued to the GUI thread; a reader whose queue has been replaced is heard only for its end.
    connect(reader, &AnimationReader::planned, this, [this, queue](int frameCount, int passes, int plan, QSize frame) {
        if (queue == m_queue)
            onPlanned(frameCount, passes, plan, frame);
    });
    connect(reader, &AnimationReader::frameQueued, this, [this, queue]() {
        if (queue == m_queue && m_waitingForFrame)
            showNext();
    });
    connect(reader, &AnimationReader::ended, this, [this, queue]() {
        if (queue == m_queue)
            m_queueDone = true;
        onReaderEnded();
    });
    thread->start();
}

void BackgroundAnimation::closeReader()
{
    if (m_queue)
        m_queue->close();
    m_readAgain = false;
}

void BackgroundAnimation::onPlanned(int frameCount, int passes, int plan, const QSize& frame)
{
    m_frameCount = frameCount;
    m_passes = passes;
    m_plan = AnimationPlan(plan);
    m_frameSize = frame;
}

void BackgroundAnimation::onReaderEnded()
{
    m_reading = false;
    if (m_readAgain && m_state == Running) {
        m_readAgain = false;
        startReader();
        return;
    }
    if (m_waitingForFrame)
        showNext();
}

void BackgroundAnimation::showNext()
{
    if (m_state != Running)
        return;
    if (m_playingKept) {
        if (m_keptAt + 1 == m_kept.size()) {
            // A pass is over; the file may ask for no more of them.
            ++m_passesPlayed;
            if (m_passes >= 0 && m_passesPlayed >= m_passes)
                return;
        }
        m_keptAt = (m_keptAt + 1) % m_kept.size();
        show(m_kept.at(m_keptAt));
        return;
    }
    AnimationFrame frame;
    if (m_queue && m_queue->pop(&frame)) {
        m_waitingForFrame = false;
        if (m_plan == AnimationPlan::KeepAllFrames)
            m_kept.append(frame);
        show(frame);
        return;
    }
    m_waitingForFrame = true;
    if (!m_queueDone)
        return; // shown when the reader has queued it
    m_waitingForFrame = false;
    // Every frame has been read. Kept frames play on from memory; anything else stays on the frame shown (a still
    // picture, a file that asks for no more passes), or on what the label showed before (a file whose frames could
    // not be read).
    m_waitingForFirst = false;
    if (m_plan == AnimationPlan::KeepAllFrames && m_kept.size() > 1) {
        ++m_passesPlayed;
        if (m_passes >= 0 && m_passesPlayed >= m_passes)
            return;
        m_playingKept = true;
        m_keptAt = 0;
        show(m_kept.at(0));
    }
}

void BackgroundAnimation::show(const AnimationFrame& frame)
{
    m_current = frame.image;
    m_waitingForFirst = false;
    ++m_framesShown;
    emit frameChanged(frame.image.size() == m_size
                          ? frame.image
                          : frame.image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (m_plan != AnimationPlan::FirstFrameOnly)
        m_nextFrame.start(frame.delayMs);
}
