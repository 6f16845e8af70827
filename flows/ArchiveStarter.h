#pragma once

#include "core/engine/ArchiveOperation.h"

#include <functional>

// Starts one archive operation (production: varnix::StartArchiveOperation); a test hands in its own.
using ArchiveStarter
    = std::function<bool(const varnix::ArchiveRequest& request, QObject* context, varnix::ArchiveCallbacks callbacks)>;
