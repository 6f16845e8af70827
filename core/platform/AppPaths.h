#pragma once

#include "Seam.h"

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

    // Creates the data folder when missing and restricts it to the user. Returns false when it cannot be created.
    bool ensureDataDir() const;
    // Path of a file in the data folder / in the program folder.
    QString dataFile(const QString& name) const;
    QString programFile(const QString& name) const;

    static AppPaths& instance();
    static void setInstance(AppPaths* replacement);
};

// Restricts a file to its owner (read and write only). Returns false when the permissions cannot be set.
bool restrictToOwner(const QString& filePath);

// Production: environment overrides, then the platform defaults.
class SystemAppPaths : public AppPaths
{
public:
    QString dataDir() const override;
    QString programDir() const override;
};

// Test double: fixed folders.
class FixedAppPaths : public AppPaths
{
public:
    FixedAppPaths(QString data, QString program) : m_data(std::move(data)), m_program(std::move(program)) {}
    QString dataDir() const override { return m_data; }
    QString programDir() const override { return m_program; }

private:
    QString m_data;
    QString m_program;
};

} // namespace varnix
