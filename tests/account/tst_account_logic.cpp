// The decisions of the account flows as pure functions: notice sizes and ids, the slider's target, the record
// rows of a reply, the feedback length, the request bodies and where a window is centred.
#include "account/AccountContext.h"
#include "account/CancelAccountFlow.h"
#include "account/FeedbackFlow.h"
#include "account/LoginFlow.h"
#include "account/NoticeFlow.h"
#include "account/RecordQueryFlow.h"
#include "account/Slider.h"
#include "core/net/RequestBody.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Holds the account flows' pure functions to tables of inputs and expected results. A slot ending
// in _data fills named rows, and Qt Test then runs the slot of the same name once per row, where
// QFETCH reads the inputs and QTEST compares a result with the column it names. The remaining
// slots check fixed cases directly. The functions get their input as arguments, so the tests share
// no state and can run in any order. The expected numbers repeat the margins, floors and limits of
// the flows, so a change to one of those has to be made here as well.
class AccountLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void noticeSize_data();
    void noticeSize();
    void noticeSizeSaturates();
    void noticeReply_data();
    void noticeReply();
    void noticeIsNew_data();
    void noticeIsNew();
    void sliderTarget_data();
    void sliderTarget();
    void sliderRange();
    void recordRows_data();
    void recordRows();
    void feedbackLength_data();
    void feedbackLength();
    void bodies();
    void centred_data();
    void centred();
};

// The rows pin one formula. The width is the widest picture plus 50, at least 350. The height is
// the sum of the picture heights, at least 200, plus 20 for each counted paragraph.
void AccountLogicTest::noticeSize_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("paragraphs");

    QTest::newRow("nothing") << "plain text" << 350 << 200 << 0;
    // Width 800 + 50 = 850, height 600 + 2 * 20 = 640.
    QTest::newRow("one picture, two paragraphs")
        << "<p>a</p><img src=\"x.png\" width=\"800\" height=\"600\"><p>b</p>" << 850 << 640 << 2;
    // The wider picture decides the width, 500 + 50 = 550, while the heights give 100 + 150 = 250.
    QTest::newRow("heights add up, widths do not")
        << "<img width=\"400\" height=\"100\"><img width=\"500\" height=\"150\">" << 550 << 250 << 0;
    // 120 + 50 = 170 is still below 350, so both floors apply.
    QTest::newRow("width without height") << "<img width=\"120\">" << 350 << 200 << 0;
    QTest::newRow("upper-case tags are not counted") << "<IMG width=\"900\" height=\"900\"><P>x</P>" << 350 << 200 << 0;
    // Only one of the three paragraphs counts. The height of 220 shows that the floor of 200 is
    // applied before the 20 per paragraph is added, not after.
    QTest::newRow("paragraph with an attribute or an inner tag")
        << "<p class=\"a\">x</p><p>a <b>b</b></p><p></p>" << 350 << 220 << 1;
    // 900 + 50 = 950 comes from the number inside data-width. The height of 10 is lifted to 200.
    QTest::newRow("first width pattern counts, inside a longer name")
        << "<img data-width=\"900\" width=\"100\" height=\"10\">" << 950 << 200 << 0;
    // The width reads as 0 and falls back to the floor of 350, but the height of the same picture
    // still counts.
    QTest::newRow("a number beyond 32 bits reads as 0")
        << "<img width=\"99999999999\" height=\"300\">" << 350 << 300 << 0;
}

void AccountLogicTest::noticeSize()
{
    QFETCH(QString, html);
    const NoticeSize size = NoticeWindowSize(html);
    QTEST(size.width, "width");
    QTEST(size.height, "height");
    QTEST(size.paragraphs, "paragraphs");
}

void AccountLogicTest::noticeSizeSaturates()
{
    // Two pictures of the largest 32-bit height would overflow an int sum; the size stops at the largest widget.
    const QString tall = QStringLiteral("<img width=\"2147483647\" height=\"2147483647\">");
    // The paragraph adds its 20 on top of the two heights, so the limit has to hold after that
    // step too.
    const NoticeSize size = NoticeWindowSize(tall + tall + QStringLiteral("<p>x</p>"));
    QCOMPARE(size.width, QWIDGETSIZE_MAX);
    QCOMPARE(size.height, QWIDGETSIZE_MAX);
}

// The shown column is the return value. The id is reported apart from it, so a reply that shows
// nothing can still deliver an id.
void AccountLogicTest::noticeReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("id");

    QTest::newRow("newest first") << QByteArray(R"({"code":200,"msg":"ok","data":{"list":[
        {"noticeId":7,"noticeContent":"<p>new</p>"},{"noticeId":6,"noticeContent":"<p>old</p>"}]}})")
                                  << true << "<p>new</p>" << 7;
    QTest::newRow("id as a text counts as 0")
        << QByteArray(R"({"data":{"list":[{"noticeId":"9","noticeContent":"x"}]}})") << true << "x" << 0;
    // QJsonValue::toInt gives its default for a text and for a number with a fraction, so 1.5
    // becomes 0 and not 1.
    QTest::newRow("id not whole") << QByteArray(R"({"data":{"list":[{"noticeId":1.5,"noticeContent":"x"}]}})") << true
                                  << "x" << 0;
    // Without data the id is left untouched and keeps the -1 set by the test. With an empty list,
    // in the next row, it is written as 0.
    QTest::newRow("no data") << QByteArray(R"({"code":200,"msg":"ok"})") << false << "" << -1;
    QTest::newRow("empty list") << QByteArray(R"({"data":{"list":[]}})") << false << "" << 0;
    QTest::newRow("empty content") << QByteArray(R"({"data":{"list":[{"noticeId":3,"noticeContent":""}]}})") << false
                                   << "" << 3;
    // A content of 5 reads as an empty text, so nothing is shown, yet the id 3 is still handed
    // out.
    QTest::newRow("content not a text") << QByteArray(R"({"data":{"list":[{"noticeId":3,"noticeContent":5}]}})")
                                        << false << "" << 3;
}

void AccountLogicTest::noticeReply()
{
    QFETCH(QByteArray, reply);
    QString html;
    // The -1 appears in no reply of the table, so finding it afterwards means that the parser did
    // not write the id.
    int id = -1;
    QTEST(ParseNoticeReply(QJsonDocument::fromJson(reply).object(), &html, &id), "shown");
    QTEST(html, "html");
    QTEST(id, "id");
}

// A notice is new when its id is larger than the stored number. Nothing stored makes even id 0
// new, whereas a stored text that is no number compares like 0, which blocks id 0 and lets id 1
// through.
void AccountLogicTest::noticeIsNew_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isNew");
    QTest::newRow("same id") << 5 << "5" << false;
    QTest::newRow("larger id") << 6 << "5" << true;
    QTest::newRow("nothing stored, id 0") << 0 << "" << true;
    QTest::newRow("stored 0, id 0") << 0 << "0" << false;
    QTest::newRow("stored text not a number blocks id 0") << 0 << "abc" << false;
    QTest::newRow("stored text not a number, id 1") << 1 << "abc" << true;
    QTest::newRow("smaller id") << 4 << "5" << false;
}

void AccountLogicTest::noticeIsNew()
{
    QFETCH(int, id);
    QFETCH(QString, stored);
    QTEST(NoticeIsNew(id, stored), "isNew");
}

// The target runs from 235 to 246 at scale 1.0, both ends included. The bounds are multiplied by
// the scale and not rounded: at 1.25 they are 293.75 and 307.5, so 294 to 307 are the whole values
// that solve it.
void AccountLogicTest::sliderTarget_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("solved");
    QTest::newRow("1.0 below") << 1.0 << 234 << false;
    QTest::newRow("1.0 first") << 1.0 << 235 << true;
    QTest::newRow("1.0 last") << 1.0 << 246 << true;
    QTest::newRow("1.0 above") << 1.0 << 247 << false;
    QTest::newRow("1.0 start") << 1.0 << 0 << false;
    QTest::newRow("1.25 below") << 1.25 << 293 << false; // 293.75 is the bound
    QTest::newRow("1.25 first") << 1.25 << 294 << true;
    QTest::newRow("1.25 last") << 1.25 << 307 << true; // 307.5 is the bound
    QTest::newRow("1.25 above") << 1.25 << 308 << false;
}

void AccountLogicTest::sliderTarget()
{
    QFETCH(double, scale);
    QFETCH(int, value);
    QTEST(SliderSolved(value, scale), "solved");
}

void AccountLogicTest::sliderRange()
{
    QCOMPARE(SliderRangeEnd(1.0), 310);
    // 310 * 1.25 = 387.5 is cut to 387, not rounded up.
    QCOMPARE(SliderRangeEnd(1.25), 387);
    QCOMPARE(PieceX(0, 1.0), 25);
    // The piece starts 25 to the right of the slider's zero, so the end of the range puts it at
    // 310 + 25 = 335.
    QCOMPARE(PieceX(310, 1.0), 335);
    // 25 * 1.25 = 31.25, cut to 31.
    QCOMPARE(PieceX(0, 1.25), 31);
}

void AccountLogicTest::recordRows_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sizes");

    QByteArray eight = R"({"code":200,"msg":"ok","data":{"list":[)";
    for (int i = 0; i < 8; ++i) {
        // arg replaces every %1 at once, so entry 3 carries u3, f3, 3 and t3, and a mixed-up order
        // or column would show.
        eight += QStringLiteral(R"({"userName":"u%1","fileName":"f%1","fileSize":"%1","createTime":"t%1"})")
                     .arg(i)
                     .toUtf8();
        eight += i < 7 ? "," : "]}}";
    }
    // The first five entries are kept in the order of the reply and the last three are dropped.
    QTest::newRow("eight entries give five rows")
        << eight << true << QStringList {"f0", "f1", "f2", "f3", "f4"} << QStringList {"0", "1", "2", "3", "4"};
    QTest::newRow("three entries") << QByteArray(R"({"data":{"list":[{"fileName":"a","fileSize":"1"},
        {"fileName":"b","fileSize":"2"},{"fileName":"c","fileSize":"3"}]}})")
                                   << true << QStringList {"a", "b", "c"} << QStringList {"1", "2", "3"};
    // The size has to arrive as a text. A JSON number is not converted, but its row stays.
    QTest::newRow("numeric size is an empty cell")
        << QByteArray(R"({"data":{"list":[{"fileName":"a","fileSize":1024}]}})") << true << QStringList {"a"}
        << QStringList {""};
    // An entry of the wrong kind still takes up a row, with empty cells.
    QTest::newRow("an entry that is no object")
        << QByteArray(R"({"data":{"list":[42]}})") << true << QStringList {""} << QStringList {""};
    // An empty list is a valid answer with no rows, while a missing list or missing data is
    // reported as false.
    QTest::newRow("empty list") << QByteArray(R"({"data":{"list":[]}})") << true << QStringList() << QStringList();
    QTest::newRow("no list") << QByteArray(R"({"data":{}})") << false << QStringList() << QStringList();
    QTest::newRow("no data") << QByteArray(R"({"code":200,"msg":"ok"})") << false << QStringList() << QStringList();
}

void AccountLogicTest::recordRows()
{
    QFETCH(QByteArray, reply);
    QList<SecretLogRow> rows;
    QTEST(SecretLogRows(QJsonDocument::fromJson(reply).object(), &rows), "shown");
    QStringList names, sizes;
    // Only the name and size cells are compared; the user name and time in the first reply are not
    // checked here.
    for (const SecretLogRow& row : rows) {
        names << row.fileName;
        sizes << row.fileSize;
    }
    QTEST(names, "names");
    QTEST(sizes, "sizes");
}

// Accepted lengths run from 1 to 499 UTF-16 units. Blanks are not trimmed, so three of them pass.
void AccountLogicTest::feedbackLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("three blanks") << QStringLiteral("   ") << true;
    QTest::newRow("499") << QString(499, QLatin1Char('a')) << true;
    QTest::newRow("500") << QString(500, QLatin1Char('a')) << false;
    // A character outside the basic plane counts twice.
    QTest::newRow("498 and one emoji") << QString(498, QLatin1Char('a')) + QString::fromUtf8("😀") << false;
    // 498 letters and one line break make 499, the last accepted length.
    QTest::newRow("line breaks count") << QString(498, QLatin1Char('a')) + QStringLiteral("\n") << true;
}

void AccountLogicTest::feedbackLength()
{
    QFETCH(QString, text);
    QTEST(FeedbackLengthAccepted(text), "accepted");
}

void AccountLogicTest::bodies()
{
    // The login body: keys in ascending order, no blank or line break between tokens, blanks inside kept.
    const QJsonObject login = LoginBody(QStringLiteral("ann lee"), QStringLiteral("00:1A"), QStringLiteral("ABC"),
                                        QStringLiteral("c0ffee"));
    QCOMPARE(varnix::CompactJson(login),
             QByteArray(R"({"clientType":"pc","cpuId":"ABC","mac":"00:1A","password":"c0ffee","userName":"ann lee"})"));
    // The type is the text "1", not a number.
    QCOMPARE(varnix::CompactJson(VerificationCodeBody()), QByteArray(R"({"type":"1"})"));
    // The code stays a text, so its leading zero survives.
    QCOMPARE(varnix::CompactJson(SignOutBody(QStringLiteral("0123"))), QByteArray(R"({"verificationCode":"0123"})"));
    QCOMPARE(varnix::CompactJson(SecretLogListBody(QStringLiteral("2"))), QByteArray(R"({"type":"2"})"));
    // The keys are sorted, so content comes before types although the arguments are passed the
    // other way round.
    QCOMPARE(varnix::CompactJson(
                 FeedbackBody(QJsonArray {QStringLiteral("0"), QStringLiteral("2")}, QStringLiteral("two words"))),
             QByteArray(R"({"content":"two words","types":["0","2"]})"));
    // An empty selection is still sent as an empty array, and a content of blanks is not trimmed.
    QCOMPARE(varnix::CompactJson(FeedbackBody(QJsonArray(), QStringLiteral("   "))),
             QByteArray(R"({"content":"   ","types":[]})"));
}

void AccountLogicTest::centred_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("position");
    // Half of the spare room is added to the corner of the main window: 100 + (1000 - 420) / 2 =
    // 390 and 50 + (620 - 460) / 2 = 130.
    QTest::newRow("login panel") << QRect(100, 50, 1000, 620) << QSize(420, 460) << QPoint(390, 130);
    QTest::newRow("even") << QRect(100, 50, 1000, 620) << QSize(500, 440) << QPoint(350, 140);
    // 501 / 2 gives 250 and 181 / 2 gives 90.
    QTest::newRow("odd difference truncates") << QRect(0, 0, 1001, 621) << QSize(500, 440) << QPoint(250, 90);
    // (100 - 201) / 2 is -50 in integer division; rounding down, as a shift does, would give -51.
    QTest::newRow("larger window truncates toward zero")
        << QRect(0, 0, 100, 100) << QSize(201, 201) << QPoint(-50, -50);
}

void AccountLogicTest::centred()
{
    QFETCH(QRect, main);
    QFETCH(QSize, window);
    QTEST(CentredPosition(main, window), "position");
}

// This main creates only a QCoreApplication, so no test in this class may create a widget. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AccountLogicTest)
#include "tst_account_logic.moc"
