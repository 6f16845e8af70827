// The records of packs and unpacks at the service, and the question whether this device may unpack an archive.
#include "Widget.h"

#include "core/net/RequestPipeline.h"
#include "core/platform/MessageSink.h"
#include "dialogs/CompressUI.h"
#include "dialogs/PackRecord.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QLineEdit>

bool Widget::JudgmentDecrypt(const QString& fileId, const QString& mac, const varnix::RequestHooks& hooks)
{
    // The device identifier as the device information shows it: "未计算" until it is known.
    const QString vnxHash = deviceId().isEmpty() ? QStringLiteral("未计算") : deviceId();
    const QJsonObject body {{QStringLiteral("fileId"), fileId},
                            {QStringLiteral("mac"), PackRecord::DashMac(mac)},
                            {QStringLiteral("vnxHash"), vnxHash}};
    return m_pipeline->SendJudgmentDecrypt(body, hooks);
}

void Widget::AddSecretLog(PackRecord::Fields fields)
{
    fields.uniqueSign = deviceId();
    fields.userIdRow = compressUi->getLineedit(6)->text();
    const QJsonObject body = PackRecord::Body(fields);

    // The token goes only with a user shown as logged in.
    QString token;
    if (!LoginButtonLoggedOut())
        ReadConfig(QStringLiteral("Token"), token);

    const bool batch = isbatwork != 0;
    varnix::RequestHooks hooks(this);
    hooks.result = [this](int code, const QJsonObject&) { OnSecretLogAddResult(code); };
    // Whatever became of the record (an answer, a refusal, no answer at all), a command-line run is over.
    hooks.done = [this, batch]() {
        if (batch)
            EndBatchRunAfterBoxes();
    };
    if (!m_pipeline->SendSecretLogAdd(body, token, hooks) && batch)
        EndBatchRunAfterBoxes();

    // Nobody logged in: the login panel is made ready (it skips what it already holds), so a login is a click away.
    if (!m_isLogin)
        PrefillLoginPanel();
}

void Widget::AddUnpackRecord(const QString& fileName, const QString& fileId, const QString& outputFolder)
{
    PackRecord::Fields fields;
    fields.type = PackRecord::UnpackType;
    fields.beginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    fields.fileName = fileName;
    fields.fileSize = QString::number(PackRecord::FolderSize(outputFolder));
    fields.fileId = fileId;
    fields.cpuid = compressUi->getLineedit(6)->text();
    fields.mac = compressUi->getLineedit(2)->text();
    AddSecretLog(fields);
}

void Widget::OnSecretLogAddResult(int code)
{
    if (code == 200)
        qDebug() << "服务器成功收到信息";
    else if (code == 501)
        ForgetExpiredLogin();
}

void Widget::ForgetExpiredLogin()
{
    WriteConfig(QStringLiteral("Token"), QString());
    SetLoggedIn(false);
}

void Widget::EndBatchRunAfterBoxes()
{
    // Something still running holds the end (the deletion of an unpacked archive's volumes): it ends the run.
    if (m_batchEndHolds > 0) {
        m_batchEndAsked = true;
        return;
    }
    varnix::WhenNoBoxes(this, [this]() { KillSelf(); });
}
