#include "ProgramStore.h"

#include "ConfigStore.h"

#include <QDir>

namespace varnix {

void ProgramStore::locate(const QString& dataFolder)
{
    const QString folder = QDir::cleanPath(dataFolder);
    m_configPath = folder + QLatin1Char('/') + ConfigStore::FileName();
    m_appDataDir = folder + QLatin1Char('/');
}

bool ProgramStore::createIfMissing() const
{
    // Should the data folder be another one than the program's own after all, nothing is written into it.
    return m_dataFolderOwned && !m_configPath.isEmpty()
        && ConfigStore(m_configPath).createIfMissing() != ConfigStore::Creation::Failed;
}

QString ProgramStore::read(const QString& key) const
{
    return m_configPath.isEmpty() ? QString() : ConfigStore(m_configPath).read(key);
}

bool ProgramStore::write(const QString& key, const QString& value) const
{
    return !m_configPath.isEmpty() && ConfigStore(m_configPath).write(key, value);
}

} // namespace varnix
