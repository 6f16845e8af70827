#pragma once

#include <QString>

namespace varnix {

// The configuration store of the running program with the start-up values that locate it and the web service:
// the service's base address, the store's file and the data folder, and whether the data folder is the program's
// own. The main window owns one for the run and fills it in its start-up steps (the service address, the data
// folders, then the store); whoever needs the store is handed it.
//
// The setters run on the GUI thread during start-up, before any worker that reads the store starts. read() and
// write() may be called from any thread after that: each call opens and releases the file (ConfigStore), the token
// enciphered inside.
class ProgramStore
{
public:
    // The web service's base address, ending in "varnix/".
    const QString& serverBase() const { return m_serverBase; }
    void setServerBase(const QString& base) { m_serverBase = base; }

    // The data folder is the program's own (it was prepared and cleaned at start-up): the store may be created in
    // it.
    bool dataFolderOwned() const { return m_dataFolderOwned; }
    void setDataFolderOwned(bool owned) { m_dataFolderOwned = owned; }

    // Places the store in `dataFolder` (cleaned): configPath() is the folder + "/mycfg.cof", appDataDir() the
    // folder + "/". Empty until then, and read() and write() find nothing.
    void locate(const QString& dataFolder);
    const QString& configPath() const { return m_configPath; }
    const QString& appDataDir() const { return m_appDataDir; }

    // Creates the store with its first keys when it is missing, only in a data folder of the program's own. True
    // when the store is there (it existed or was created); false when the folder is not the program's or the file
    // could not be made.
    bool createIfMissing() const;

    // One value of the store; empty when the key, the file or the place is missing.
    QString read(const QString& key) const;
    // Writes one value; false when it did not reach the disk (or the store has no place yet).
    bool write(const QString& key, const QString& value) const;

private:
    QString m_serverBase;
    QString m_configPath;
    QString m_appDataDir;
    bool m_dataFolderOwned = false;
};

} // namespace varnix
