// The operations behind the exports.
#pragma once

#include "varnixcore.h"

#include <string>
#include <vector>

namespace vnx {

void createArchive(VARIABLES* v);
void unpackArchive(VARIABLES* v);
void insertEntries(VARIABLES* v);
void deleteEntries(VARIABLES* v);
void renameEntry(VARIABLES* v);
CATALOG* browseCatalog(VARIABLES* v);
void getRule(VARIABLES* v);

// Record helpers shared by the operations.
std::string archivePathOf(const VARIABLES* v);
std::string passwordOf(const VARIABLES* v);
std::vector<std::string> pathsOf(const VARIABLES* v, size_t cap, bool atLeastOne);
void fillLog(VARIABLES* v, int type, const uint8_t filemark[32], const std::string& path);

} // namespace vnx
