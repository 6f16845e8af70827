#include "RequestPipeline.h"

#if __has_include("core/engine/CryptoWorkers.h")
#include "core/engine/CryptoWorkers.h"
#define VARNIX_HAVE_HASH_WORKER 1
#endif

namespace varnix {

// The engine's request hash through its hash worker, run on the calling hash thread. The worker emits its value
// synchronously from Run, or nothing when the engine or its hash export cannot be used.
RequestPipeline::HashFunction RequestPipeline::DefaultHashFunction()
{
#ifdef VARNIX_HAVE_HASH_WORKER
    return [](const QByteArray& data) {
        HashCompute worker;
        QString value;
        QObject::connect(
            &worker, &HashCompute::sendHashValue, &worker, [&value](const QString& hash) { value = hash; },
            Qt::DirectConnection);
        worker.Run(data);
        return value;
    };
#else
    return [](const QByteArray&) { return QString(); };
#endif
}

} // namespace varnix
