#pragma once

#include "Seam.h"

#include <QStandardPaths>
#include <QString>

namespace varnix {

// Where the program keeps its per-user data and where its own files live.
// The data folder holds the configuration store, the path list, placeholders and previews; it is private to the
// user (0700) and its secret files are 0600. Safe to call from any thread.
class AppPaths
{
public:
    virtual ~AppPaths() = default;

    // The per-user data folder (VARNIX_DATA_DIR, else the platform's application data folder "Varnix").
    virtual QString dataDir() const = 0;
    // The folder of the program's own files (VARNIX_PROGRAM_DIR, else the executable's folder).
    virtual QString programDir() const = 0;
    // The per-user runtime folder: the single-instance lock and socket, the file watcher's pid file. Never the data
    // folder, which is cleaned at start. VARNIX_RUNTIME_DIR, else $XDG_RUNTIME_DIR/varnix, else
    // <temp>/varnix-<uid>.
    virtual QString runtimeDir() const;
    // The per-user configuration folder: the per-install key of the configuration store. VARNIX_CONFIG_DIR, else
    // the platform's configuration folder "Varnix".
    virtual QString configDir() const;

    // The folder of the user's own background pictures: on Linux "image" in the data folder (kept when the data
    // folder is cleaned), so the program folder holds nothing a user writes; on Windows the program folder's "image".
    QString userPictureDir() const;
    // The pictures shipped with the program: the program folder's "image" (read-only in an installed program on
    // Linux; the updater refreshes it).
    QString shippedPictureDir() const;

    // Creates the data folder when missing and restricts it to the user. Returns false when it cannot be created or
    // is not the user's own (see MakePrivateFolder).
    bool ensureDataDir() const;
    // The same for the runtime and the configuration folder (0700).
    bool ensureRuntimeDir() const;
    bool ensureConfigDir() const;
    // Path of a file in the data folder / in the program folder.
    QString dataFile(const QString& name) const;
    QString programFile(const QString& name) const;

    static AppPaths& instance();
    static void setInstance(AppPaths* replacement);
};

// Restricts a file to its owner (read and write only). Returns false when the permissions cannot be set.
bool restrictToOwner(const QString& filePath);

// Why `folder` may not serve as a private folder of the user: it is missing or not a folder, it (or the link naming
// it) belongs to another user, or someone else may write into it. An empty text when it is the user's alone. Only
// the owner is checked on Windows.
QString PrivateFolderProblem(const QString& folder);

// Creates `folder` when missing, restricts it to the user (0700) and checks it with PrivateFolderProblem. A folder
// somebody else made first is never taken over. False, with the reason in `problem` when given, when the folder is
// not the user's alone.
bool MakePrivateFolder(const QString& folder, QString* problem = nullptr);

// The folder of a user's own background pictures for these data and program folders (see userPictureDir).
QString UserPictureDir(const QString& dataDir, const QString& programDir);

// The user's folder of that kind (the desktop, the pictures) where it exists, else the home folder: a window that
// opens in it never shows an empty path.
QString UserFolderOrHome(QStandardPaths::StandardLocation location);

// The platform's per-user data folder without any override: the application data folder "Varnix". Earlier versions
// used it without marking it, so it is adopted as the program's own.
QString DefaultDataDir();

// Production: environment overrides, then the platform defaults.
class SystemAppPaths : public AppPaths
{
public:
    QString dataDir() const override;
    QString programDir() const override;
};

// Test double: fixed folders. An empty runtime or configuration folder falls back to the production rule.
class FixedAppPaths : public AppPaths
{
public:
    FixedAppPaths(QString data, QString program, QString runtime = QString(), QString config = QString())
        : m_data(std::move(data))
        , m_program(std::move(program))
        , m_runtime(std::move(runtime))
        , m_config(std::move(config))
    {
    }
    QString dataDir() const override { return m_data; }
    QString programDir() const override { return m_program; }
    QString runtimeDir() const override { return m_runtime.isEmpty() ? AppPaths::runtimeDir() : m_runtime; }
    QString configDir() const override { return m_config.isEmpty() ? AppPaths::configDir() : m_config; }

private:
    QString m_data;
    QString m_program;
    QString m_runtime;
    QString m_config;
};

} // namespace varnix
