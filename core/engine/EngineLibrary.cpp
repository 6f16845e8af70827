#include "EngineLibrary.h"

#include "core/platform/DeploymentSettings.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

namespace varnix {

QString EngineLibraryFile()
{
    return QFileInfo(DeploymentSettings::current().engineLibraryPath()).absoluteFilePath();
}

EngineLoad ResolveEngineExport(const char* exportName, void (**function)())
{
    *function = nullptr;
    const QString path = EngineLibraryFile();
    // Only an existing file is handed to the loader, so it never falls back to a search by name.
    if (!QFileInfo(path).isFile()) {
        qWarning() << "函数解析失败" << path << "not found";
        return EngineLoad::LibraryMissing;
    }
    // The QLibrary object does not unload on destruction; the library stays loaded for the process.
    QLibrary library(path);
    if (!library.load()) {
        qWarning() << "函数解析失败" << library.errorString();
        return EngineLoad::LibraryMissing;
    }
    *function = library.resolve(exportName);
    if (!*function) {
        qWarning() << "engine export missing:" << exportName;
        return EngineLoad::ExportMissing;
    }
    return EngineLoad::Loaded;
}

} // namespace varnix
