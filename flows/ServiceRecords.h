#pragma once

#include "dialogs/PackRecord.h"
#include "flows/LoginAccess.h"

#include <QObject>
#include <QString>

#include <functional>

class CommandLineRun;

namespace varnix {
class RequestPipeline;
struct RequestHooks;
} // namespace varnix

// The records of packs and unpacks at the web service, and the question whether this device may unpack an
// archive. The device identifier and the device information's user-id and address fields are read when a record
// is made; a command-line run ends once its record's request is over. GUI thread only.
class ServiceRecords : public QObject
{
    Q_OBJECT

public:
    struct Context
    {
        varnix::RequestPipeline* pipeline = nullptr;
        CommandLineRun* run = nullptr;
        LoginAccess login;
        // The device identifier once known, else empty.
        std::function<QString()> deviceId;
        // The device information's user-id row and address row (the packing dialog shows them).
        std::function<QString()> userIdRow;
        std::function<QString()> macRow;
    };

    explicit ServiceRecords(Context context, QObject* parent = nullptr);

    // Asks the service whether this device may unpack the archive of `fileId`; the hooks get the answer.
    bool JudgmentDecrypt(const QString& fileId, const QString& mac, const varnix::RequestHooks& hooks);
    // Records a pack or an unpack at the service. The device identifier and the user id are filled in here; a
    // command-line run ends once the record's request is over.
    void AddSecretLog(PackRecord::Fields fields);
    // The record of a successful unpack: the archive's name and mark and the size of what it wrote.
    void AddUnpackRecord(const QString& fileName, const QString& fileId, const QString& outputFolder);

    const Context& context() const { return m_context; }

private:
    void OnSecretLogAddResult(int code);

    Context m_context;
};
