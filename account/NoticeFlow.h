#pragma once

#include "AccountContext.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// The size of a notice window, from the pictures and paragraphs its HTML declares: the widest picture (at least
// 300) plus 50 wide, the pictures' heights added up (at least 200) plus 20 a paragraph high. Only picture tags
// "<img ...>" with width="N" / height="N" and plain "<p>...</p>" paragraphs without inner tags count. The sums are
// 64-bit and the result never exceeds the largest widget size.
struct NoticeSize
{
    int width = 0;
    int height = 0;
    int paragraphs = 0;
};
NoticeSize NoticeWindowSize(const QString& html);

// The newest notice of a notice-list reply: element 0 of data.list. False when there is none or its content is
// empty. The id is 0 unless it is a whole number within 32 bits.
bool ParseNoticeReply(const QJsonObject& reply, QString* html, int* id);

// A notice is new when nothing was shown yet (`stored` empty) or its id is larger than the stored id (a stored
// text that is no number counts as 0).
bool NoticeIsNew(int id, const QString& stored);

// The notices: one request at start; the newest notice is shown once per installation and id, in a plain window
// that renders its HTML. Lives on the GUI thread for the whole run; the reply is handled there and the window is
// made after what is already queued.
class NoticeFlow : public QObject
{
    Q_OBJECT
public:
    NoticeFlow(const AccountContext& context, QObject* parent = nullptr);

    // Asks the service for the notices (no hash, no token, also while offline).
    void FetchNotices();
    // How long one picture of a notice may take.
    void setPictureTimeout(int ms) { m_pictureTimeoutMs = ms; }

signals:
    // A notice arrived.
    void SendNotice(QString html, int id);
    // A notice window was shown; nothing keeps it, it deletes itself when closed.
    void NoticeShown(QWidget* window);

private:
    void OnNoticeReply(const QJsonObject& reply);
    void OnSendNotice(const QString& html, int id);
    void ShowNoticeWindow(const NoticeSize& size, const QString& html, int id);

    AccountContext m_context;
    int m_pictureTimeoutMs;
};
