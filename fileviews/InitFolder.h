#pragma once

#include <QObject>
#include <QString>

class QTreeWidget;

// The start-up check of the folder the main tree opens on: it runs once, on a thread of its own, looks at the folder
// and ends; it touches neither the tree nor anything else. Created without a parent and moved onto its thread;
// endinit() is its last signal, after which the thread ends and both are deleted.
class initFolder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Checks that `path` is a readable folder and logs what it found; `tree` is not touched off the GUI thread.
    void Run(QTreeWidget* tree, const QString& path);

signals:
    void endinit();
};
