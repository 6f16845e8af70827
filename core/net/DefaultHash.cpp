#include "RequestPipeline.h"

#include "core/engine/CryptoWorkers.h"

namespace varnix {

// The engine's request hash through its hash worker, run on the calling hash thread. The worker emits its value
// synchronously from Run, or nothing when the engine or its hash export cannot be used.
RequestPipeline::HashFunction RequestPipeline::DefaultHashFunction()
{
    return [](const QByteArray& data) {
        HashCompute worker;
        QString value;
        QObject::connect(
            &worker, &HashCompute::sendHashValue, &worker, [&value](const QString& hash) { value = hash; },
            Qt::DirectConnection);
        worker.Run(data);
        return value;
    };
}

} // namespace varnix
