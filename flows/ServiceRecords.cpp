// The records of packs and unpacks at the service, and the question whether this device may unpack an archive.
#include "flows/ServiceRecords.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/Logging.h"
#include "flows/CommandLineRun.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>

#include <utility>

ServiceRecords::ServiceRecords(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

bool ServiceRecords::JudgmentDecrypt(const QString& fileId, const QString& mac, const varnix::RequestHooks& hooks)
{
    // The device identifier as the device information shows it: "未计算" until it is known.
    const QString deviceId = m_context.deviceId();
    const QString vnxHash = deviceId.isEmpty() ? QStringLiteral("未计算") : deviceId;
    const QJsonObject body {{QStringLiteral("fileId"), fileId},
                            {QStringLiteral("mac"), PackRecord::DashMac(mac)},
                            {QStringLiteral("vnxHash"), vnxHash}};
    return m_context.pipeline->SendJudgmentDecrypt(body, hooks);
}

void ServiceRecords::AddSecretLog(PackRecord::Fields fields)
{
    fields.uniqueSign = m_context.deviceId();
    fields.userIdRow = m_context.userIdRow();
    const QJsonObject body = PackRecord::Body(fields);

    // The token goes only with a user shown as logged in.
    const LoginAccess& login = m_context.login;
    const QString token = login.buttonSaysLoggedOut() ? QString() : login.storedToken();

    CommandLineRun* run = m_context.run;
    const bool batch = run->active();
    varnix::RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject&) { OnSecretLogAddResult(code); };
    // Whatever became of the record (an answer, a refusal, no answer at all), a command-line run is over.
    hooks.done = [run, batch]() {
        if (batch)
            run->EndAfterBoxes();
    };
    if (!m_context.pipeline->SendSecretLogAdd(body, token, hooks) && batch)
        run->EndAfterBoxes();

    // Nobody logged in: the login panel is made ready (it skips what it already holds), so a login is a click away.
    if (!login.loggedIn())
        login.prefillLoginPanel();
}

void ServiceRecords::AddUnpackRecord(const QString& fileName, const QString& fileId, const QString& outputFolder)
{
    PackRecord::Fields fields;
    fields.type = PackRecord::UnpackType;
    fields.beginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    fields.fileName = fileName;
    fields.fileSize = QString::number(PackRecord::FolderSize(outputFolder));
    fields.fileId = fileId;
    fields.cpuid = m_context.userIdRow();
    fields.mac = m_context.macRow();
    AddSecretLog(fields);
}

void ServiceRecords::OnSecretLogAddResult(int code)
{
    if (code == 200)
        qCDebug(lcArchive) << "服务器成功收到信息";
    else if (code == 501)
        m_context.login.forgetExpiredLogin();
}
