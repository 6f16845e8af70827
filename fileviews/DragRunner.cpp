/*
 * Forwards drags to the runner held by one seam, whose default runs a real drag, while the
 * recording one notes the request and returns a preset action.
 */
#include "DragRunner.h"

#include "core/platform/Seam.h"

#include <QDrag>
#include <QMimeData>

using DragRunnerSeam = varnix::SeamHolder<DragRunner, SystemDragRunner>;

DragRunner& DragRunner::instance()
{
    return DragRunnerSeam::get();
}
void DragRunner::setInstance(DragRunner* replacement)
{
    DragRunnerSeam::set(replacement);
}

Qt::DropAction SystemDragRunner::run(QDrag* drag, Qt::DropActions supported)
{
    return drag->exec(supported);
}

Qt::DropAction RecordingDragRunner::run(QDrag* drag, Qt::DropActions supported)
{
    started.append({drag->mimeData() ? drag->mimeData()->urls() : QList<QUrl>(), supported});
    // Deletion waits for the event loop, so the caller's pointer stays valid just after the
    // return.
    drag->deleteLater();
    return result;
}
