#pragma once

#include "core/engine/ArchiveOperation.h"

#include <QList>
#include <QTest>

#include <functional>

namespace varnix::test {

// Stands in for the engine's archive-operation starter in the roads' tests: every request is recorded with its
// callbacks and nothing runs; the test ends each operation with the outcome it chooses. GUI thread.
class RecordingStarter
{
public:
    // A starter in varnix::StartArchiveOperation's shape: records the request and reports it started.
    std::function<bool(const ArchiveRequest&, QObject*, ArchiveCallbacks)> starter()
    {
        return [this](const ArchiveRequest& request, QObject*, ArchiveCallbacks callbacks) {
            record(request, std::move(callbacks));
            return true;
        };
    }
    void record(const ArchiveRequest& request, ArchiveCallbacks callbacks)
    {
        requests.append(request);
        m_started.append(std::move(callbacks));
        m_ended.append(false);
    }

    // The operations not ended yet.
    int running() const { return int(m_ended.count(false)); }

    // Ends the operation started as number `index` (0 first) with `outcome`. It is marked ended before its end
    // runs, so that end may start another operation; ending one twice, or one never started, fails the test.
    bool finish(int index, const ArchiveOutcome& outcome)
    {
        if (index < 0 || index >= m_started.size() || m_ended.at(index)) {
            QTest::qFail("no running operation of that number", __FILE__, __LINE__);
            return false;
        }
        m_ended[index] = true;
        const ArchiveCallbacks callbacks = m_started.at(index);
        if (callbacks.finished)
            callbacks.finished(outcome);
        return true;
    }
    // Ends the operation started last that is still running.
    bool finish(const ArchiveOutcome& outcome) { return finish(int(m_ended.lastIndexOf(false)), outcome); }

    // Every request asked for, oldest first.
    QList<ArchiveRequest> requests;

private:
    QList<ArchiveCallbacks> m_started;
    QList<bool> m_ended;
};

} // namespace varnix::test
