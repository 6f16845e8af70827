#pragma once

#include "FolderRows.h"

#include <QByteArray>
#include <QStringList>

// Reads one folder of the disk for a listing: the names of its visible entries (hidden ones, and "." and "..",
// left out), and the facts of each entry. A folder that cannot be read has no entries. The reader keeps the folder
// open from construction to destruction; facts() may be called from several threads at once.
class FolderReader
{
public:
    explicit FolderReader(const QString& folder);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // The names in the one order every listing shows: by name ignoring case, folders and files mixed.
    QStringList names() const;
    // The facts of an entry; false when it is gone or is neither a file nor a folder (a broken link, a device).
    bool facts(const QString& name, FolderEntry* entry) const;

private:
    QString m_folder;
#ifdef Q_OS_UNIX
    int m_descriptor = -1;
#endif
};

// Sorts names as the listing shows them: ignoring case, then exactly, so the order is always the same.
void SortNamesIgnoringCase(QStringList* names);
