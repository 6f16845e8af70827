#pragma once

#include <QString>

namespace varnix {

// Names read from an archive are outside input: a damaged or hostile archive may name an entry "..", "a/b" or
// "mycfg.cof". Before such a name becomes part of a path it must be one path component and nothing more.
// Pure functions, any thread.

// Whether `name` may become one path component: not empty, not "." or "..", no "/" (nor "\" or ":" on Windows) and no
// zero character.
bool IsSafeEntryName(const QString& name);

// `folder` + "/" + `name` when the name is safe; an empty text otherwise (and for an empty folder), so the caller
// never builds a path that leaves the folder.
QString EntryPathInside(const QString& folder, const QString& name);

} // namespace varnix
