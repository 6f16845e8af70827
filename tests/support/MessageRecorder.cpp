/*
 * Stands in as the MessageSink while it lives, storing each box request and replying at once
 * instead of asking a user. One mutex guards both the boxes and the scripted answers, so show may
 * be called from a thread other than the test's.
 */
#include "MessageRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace varnix::test {

MessageRecorder::MessageRecorder()
{
    MessageSink::setInstance(this);
}
MessageRecorder::~MessageRecorder()
{
    MessageSink::setInstance(nullptr);
}

int MessageRecorder::show(const MessageBoxRequest& request)
{
    QMutexLocker lock(&m_mutex);
    m_boxes.append(request);
    // Answers are used up in the order queued, one per box, whatever the box asks.
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return DefaultAnswer(request);
}

void MessageRecorder::queueAnswer(int button)
{
    QMutexLocker lock(&m_mutex);
    m_answers.push_back(button);
}

QList<MessageBoxRequest> MessageRecorder::boxes() const
{
    QMutexLocker lock(&m_mutex);
    return m_boxes;
}

QStringList MessageRecorder::texts() const
{
    QMutexLocker lock(&m_mutex);
    QStringList list;
    for (const auto& box : m_boxes)
        list.append(box.text);
    return list;
}

int MessageRecorder::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_boxes.size();
}

void MessageRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_boxes.clear();
    m_answers.clear();
}

bool MessageRecorder::waitForBoxes(int wanted, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // count() holds the mutex only briefly, leaving it free while events run and show needs it.
    while (count() < wanted) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace varnix::test
