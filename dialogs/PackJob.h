#pragma once

#include "dialogs/PackRecord.h"

#include <QString>
#include <QVector>

// One pack as it was when it started: what it packs and where, whether its sources go afterwards, and what its
// record says. Taken on the GUI thread from the dialogs before the pack runs, so nothing done to the dialogs while
// it runs changes what happens at its end. A plain value.
struct PackJob
{
    QString archivePath;
    QVector<QString> sources;
    bool deleteSources = false; // "压缩后删除原来的文件" at the start
    bool batch = false; // started by a command-line run
    bool fromChooser = false; // the file chooser's list, not the tree's selection
    PackRecord::PackPermissions permissions;
};
