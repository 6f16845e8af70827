#pragma once

#include "core/platform/MessageSink.h"

#include <QList>
#include <QMutex>
#include <QStringList>

#include <deque>

namespace varnix::test {

// Records every message box instead of showing it, and answers at once: with the next scripted answer when one
// is queued, else with the box's default button (or its first button). Installs itself for its lifetime.
// Thread-safe: boxes posted from workers arrive on the GUI thread, but tests read from anywhere.
class MessageRecorder : public MessageSink
{
public:
    MessageRecorder();
    ~MessageRecorder() override;

    // The answer to give to the next box.
    void queueAnswer(int button);

    QList<MessageBoxRequest> boxes() const;
    QStringList texts() const;
    int count() const;
    void clear();
    // Processes events until `count` boxes have been recorded or the time runs out; true when they arrived.
    bool waitForBoxes(int count, int timeoutMs = 30000) const;

protected:
    int show(const MessageBoxRequest& request) override;

private:
    mutable QMutex m_mutex;
    QList<MessageBoxRequest> m_boxes;
    std::deque<int> m_answers;
};

} // namespace varnix::test
