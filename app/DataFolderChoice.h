#pragma once

#include "core/config/DataFolders.h"

#include <QString>

namespace varnix {

// Why the program does not use a data folder, as the start-up's box says it after the folder's path.
QString DataFolderReasonText(DataFolderState state);

// The start-up's choice of the data folder, made before anything is written into one. `configured` is used when the
// program owns it or may claim it (it is claimed then: created, marked, private). Otherwise one warning box names it
// and why, and `fallback` (the default data folder) is used instead, claimed the same way. When that may not be used
// either, one error box names both and the result is empty: the program ends. GUI thread (the boxes wait).
QString SettleDataFolder(const QString& configured, const QString& fallback);

// Makes `folder` the data folder of this process and of the programs it starts (the drag-target library, the
// document viewer), which find it through VARNIX_DATA_DIR.
void UseDataFolder(const QString& folder);

} // namespace varnix
