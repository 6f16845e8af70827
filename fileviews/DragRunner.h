#pragma once

#include <QList>
#include <QUrl>
#include <Qt>

class QDrag;

// Runs a drag that the program starts, to its end, and returns the action the target performed.
// The production form runs the drag's own nested loop; tests install a double, since an offscreen drag ends at once.
// GUI thread. The runner disposes of the drag object.
class DragRunner
{
public:
    virtual ~DragRunner() = default;
    virtual Qt::DropAction run(QDrag* drag, Qt::DropActions supported) = 0;

    static DragRunner& instance();
    static void setInstance(DragRunner* replacement);
};

class SystemDragRunner : public DragRunner
{
public:
    Qt::DropAction run(QDrag* drag, Qt::DropActions supported) override;
};

// Test double: records the URLs and allowed actions of every drag and ends it with `result`.
class RecordingDragRunner : public DragRunner
{
public:
    struct Started
    {
        QList<QUrl> urls;
        Qt::DropActions supported;
    };
    QList<Started> started;
    Qt::DropAction result = Qt::IgnoreAction;

    Qt::DropAction run(QDrag* drag, Qt::DropActions supported) override;
};
