#pragma once

#include <QString>

namespace varnixup {

// The file operations that change the program folder during an installation, so tests can make any one of them
// fail. None of them writes into an existing file: program files are only ever moved, never rewritten in place
// (a running program or a loaded library keeps its old file open and would break). Links are handled as links and
// never followed. Used on the installing thread only; the instance is chosen before the installation starts.
class FileOps
{
public:
    virtual ~FileOps() = default;

    // Moves a file, folder or link to a new name on the same volume. Refuses when the new name exists.
    virtual bool rename(const QString& from, const QString& to) = 0;
    // Creates one folder (its parent must exist).
    virtual bool makeDir(const QString& path) = 0;
    // Removes a file, a link (never what it points to) or a folder with everything in it.
    virtual bool removeTree(const QString& path) = 0;
    // Sets a file's mode to rwxr-xr-x when executable, else rw-r--r--.
    virtual bool setExecutable(const QString& path, bool executable) = 0;

    static FileOps& instance();
    static void setInstance(FileOps* replacement);
};

class SystemFileOps : public FileOps
{
public:
    bool rename(const QString& from, const QString& to) override;
    bool makeDir(const QString& path) override;
    bool removeTree(const QString& path) override;
    bool setExecutable(const QString& path, bool executable) override;
};

// Whether something (a file, a folder, a link, even a dangling one) has this name.
bool EntryExists(const QString& path);
// Whether the path is a real folder, not a link to one.
bool IsRealDir(const QString& path);

} // namespace varnixup
