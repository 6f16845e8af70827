// The admin command line: works on the data folder directly (the database is shared safely with a running service).
#pragma once

#include "Config.h"

#include <string>
#include <vector>

namespace vnxsvc {

// Runs one admin command; prints its result on stdout and errors on stderr. Returns the process exit code.
int runAdmin(const Config& cfg, const std::vector<std::string>& args);

} // namespace vnxsvc
