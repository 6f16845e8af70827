#include "PackageUnpack.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/platform/Logging.h"

#include <QDebug>

namespace varnixup {

void decPack::UnpackPackage(QString archivePath, QString outputFolder, QString password, QVector<int> ids)
{
    // The program's unpack worker, run right here on this thread: its boxes are the updater's boxes, and only a
    // finished extraction announces its end with the archive's name.
    bool unpacked = false;
    varnix::DeCompress worker;
    connect(
        &worker, &varnix::DeCompress::EndDeCompress, this, [&unpacked]() { unpacked = true; }, Qt::DirectConnection);
    worker.Run(archivePath, outputFolder, password, ids);
    if (unpacked) {
        qCDebug(lcUpdater) << "译码成功！";
        emit decPackSuccess();
    } else {
        emit decPackFailed();
    }
    emit endDecPack();
}

} // namespace varnixup
