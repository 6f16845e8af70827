/*
 * Fetches the notice list, picks its first entry and shows it in a window if its id is larger than
 * the stored one. The reply passes through ParseNoticeReply to the SendNotice signal, whose slot
 * measures the HTML, compares the ids and posts the window to the event queue. Showing the window
 * also stores the id, which is what keeps the same notice from coming back.
 */
#include "NoticeFlow.h"

#include "CustomTextBrowser.h"
#include "LoginFlow.h"
#include "core/net/RequestPipeline.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

using namespace varnix;

namespace {

// Capture group 1 as a decimal number; a text that does not fit 32 bits reads as 0.
qint64 CapturedNumber(const QRegularExpressionMatch& match)
{
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    return ok ? value : 0;
}

// Limits the upper end only; the callers pass sums that are never negative.
int Saturated(qint64 value)
{
    return static_cast<int>(std::min<qint64>(value, QWIDGETSIZE_MAX));
}

} // namespace

// Example: one picture of 400 by 300 and two plain paragraphs give a width of 400 + 50 = 450 and a
// height of 300 + 2 * 20 = 340. An empty text gives 350 by 200.
NoticeSize NoticeWindowSize(const QString& html)
{
    static const QRegularExpression picture(QStringLiteral("<img[^>]*>"));
    static const QRegularExpression widthPattern(QStringLiteral("width=\"(\\d+)\""));
    static const QRegularExpression heightPattern(QStringLiteral("height=\"(\\d+)\""));
    static const QRegularExpression paragraph(QStringLiteral("<p>[^<]*</p>"));

    qint64 widest = 0;
    qint64 heights = 0;
    for (auto it = picture.globalMatch(html); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const QRegularExpressionMatch w = widthPattern.match(tag);
        // Width and height are looked up separately, so a tag that declares just one of them still
        // counts for that one.
        if (w.hasMatch())
            widest = std::max(widest, CapturedNumber(w));
        const QRegularExpressionMatch h = heightPattern.match(tag);
        if (h.hasMatch())
            heights += CapturedNumber(h);
    }
    qint64 paragraphs = 0;
    // The loop step consumes the match, since only the number of matches matters.
    for (auto it = paragraph.globalMatch(html); it.hasNext(); it.next())
        ++paragraphs;

    NoticeSize size;
    size.width = Saturated(std::max<qint64>(widest, 300) + 50);
    size.height = Saturated(std::max<qint64>(heights, 200) + 20 * paragraphs);
    size.paragraphs = Saturated(paragraphs);
    return size;
}

bool ParseNoticeReply(const QJsonObject& reply, QString* html, int* id)
{
    if (!reply.contains(QStringLiteral("data")))
        return false;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    // A missing or empty list needs no check of its own: at(0) then yields an undefined value,
    // which turns into an empty object and an empty content, and the function returns false.
    const QJsonObject notice = data.value(QStringLiteral("list")).toArray().at(0).toObject();
    *html = notice.value(QStringLiteral("noticeContent")).toString();
    *id = JsonInt(notice.value(QStringLiteral("noticeId")));
    return !html->isEmpty();
}

// With "5" stored, id 7 is new and id 5 is not. With nothing stored even id 0 is new, while
// against an unreadable stored text id 0 is not.
bool NoticeIsNew(int id, const QString& stored)
{
    if (stored.isEmpty())
        return true;
    bool ok = false;
    const int storedId = stored.toInt(&ok);
    return id > (ok ? storedId : 0);
}

NoticeFlow::NoticeFlow(const AccountContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_pictureTimeoutMs(CustomTextBrowser::DefaultPictureTimeoutMs)
{
    // Being direct, the slot runs inside the emit, before OnNoticeReply returns.
    connect(this, &NoticeFlow::SendNotice, this, &NoticeFlow::OnSendNotice, Qt::DirectConnection);
}

void NoticeFlow::FetchNotices()
{
    if (!m_context.pipeline)
        return;
    RequestHooks hooks(this);
    hooks.msg = [this](const QJsonObject& reply) { OnNoticeReply(reply); };
    m_context.pipeline->SendNoticeList(hooks);
}

void NoticeFlow::OnNoticeReply(const QJsonObject& reply)
{
    qCDebug(lcAccount).noquote() << "jsonObj:" << QJsonDocument(reply).toJson(QJsonDocument::Compact);
    QString html;
    int id = 0;
    if (ParseNoticeReply(reply, &html, &id))
        emit SendNotice(html, id);
}

void NoticeFlow::OnSendNotice(const QString& html, int id)
{
    const NoticeSize size = NoticeWindowSize(html);
    const QString stored = m_context.readConfig ? m_context.readConfig(QStringLiteral("noticeId")) : QString();
    if (!NoticeIsNew(id, stored))
        return;
    // The lambda holds copies of the size, text and id, because the arguments are gone by the time
    // it runs.
    PostTo(this, [this, size, html, id]() { ShowNoticeWindow(size, html, id); });
}

void NoticeFlow::ShowNoticeWindow(const NoticeSize& size, const QString& html, int id)
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(size.width, size.height);
    window->setWindowTitle(QStringLiteral("最新通知"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new CustomTextBrowser;
    browser->setPictureTimeout(m_pictureTimeoutMs);
    browser->setStyleSheet(QStringLiteral("border:none"));
    browser->setHtml(html);
    // The layout hands the browser to the window, so closing the window deletes both.
    layout->addWidget(browser);
    window->show();
    window->raise();
    // Stored after the window is shown, so an id in the store belongs to a notice that was
    // displayed.
    if (m_context.writeConfig)
        m_context.writeConfig(QStringLiteral("noticeId"), QString::number(id));
    emit NoticeShown(window);
}
