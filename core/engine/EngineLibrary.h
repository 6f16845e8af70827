#pragma once

#include <QString>

namespace varnix {

// Loading the engine for one operation. The library is opened by its absolute path (the deployment setting, else
// the program folder), never by bare name, and never unloaded: an export stays callable as long as the process
// runs. Any thread; several operations may hold the library at once.
enum class EngineLoad { Loaded, LibraryMissing, ExportMissing };

// Loads the engine and resolves one export into `function` (null unless Loaded).
EngineLoad ResolveEngineExport(const char* exportName, void (**function)());

template <class Function> EngineLoad ResolveEngineExport(const char* exportName, Function* function)
{
    void (*raw)() = nullptr;
    const EngineLoad result = ResolveEngineExport(exportName, &raw);
    *function = reinterpret_cast<Function>(raw);
    return result;
}

// The absolute path the engine is loaded from.
QString EngineLibraryFile();

} // namespace varnix
