#include "RequestPipeline.h"

namespace varnix {

// The engine's hash worker is not available yet: no value, so nothing waiting for a hash is sent.
RequestPipeline::HashFunction RequestPipeline::DefaultHashFunction()
{
    return [](const QByteArray&) { return QString(); };
}

} // namespace varnix
