#pragma once

#include <QObject>
#include <QString>

// Where a drag-out of archive entries landed. The tree drags the empty placeholder "tempfile_0.ys" of the data
// folder; the desktop shell copies it to the drop folder; the drag-target library of the program folder names that
// folder afterwards, and the copy of the placeholder found in or just below it confirms it.

// The drag-target library of a program folder, loaded by this absolute path only.
QString DragLibraryFile(const QString& programFolder);

// The folder that holds a copy of the placeholder: `path` itself, else the first of its direct subfolders (in the
// order the file system lists them) that holds one; empty when `path` does not exist or none holds one. The name is
// compared exactly. The search goes one level down and no further.
QString FindDragMarker(QString path);

// Asks the drag-target library where the drop landed. Created without a parent, moved onto a new thread whose start
// calls Run(); endGetPath is its one and last signal.
class DragPath : public QObject
{
    Q_OBJECT
public:
    explicit DragPath(QString libraryFile);
    // Loads the library, calls its export "getPath" and emits its answer without the first four characters (empty
    // when the library or its export is missing, or the answer is four characters or fewer). No box on any failure.
    void Run();

signals:
    void endGetPath(QString path);

private:
    QString m_libraryFile;
};
