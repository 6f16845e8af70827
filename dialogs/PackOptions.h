#pragma once

#include "dialogs/PackRecord.h"

#include <QDateTime>
#include <QString>

// What the packing dialog and its advanced settings hold, read in one go: at OK for the checks, and when a pack
// starts for the pack and its record, so nothing changed in the windows afterwards alters either. A plain value.
struct PackOptions
{
    QString archiveName; // the name box's text: the archive to create
    QString volume; // the volume box's text ("750M", ...)
    QString typedPassword; // the password field as it stands
    QString password; // the password the dialog kept while it was typed; the pack uses this one
    QString repeat; // the password typed again
    bool deleteSources = false; // "压缩后删除原来的文件"
    bool startEnabled = false;
    bool endEnabled = false;
    bool viewOnly = false; // "只允许查看目录"
    QDateTime start; // the start instant the advanced settings show, ticked or not
    QDateTime end;
    int userCount = 0; // rows of the allowed-users list
    // What the record says: the time window's texts, the allowed devices and users, the device fields and the rule
    // that these options give.
    PackRecord::PackPermissions permissions;
};
