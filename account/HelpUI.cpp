/*
 * Builds the feedback window and reports when it is hidden. The constructor lays out, from top to
 * bottom, the title bar, the site link, the question, the category boxes, the description, the
 * submit button and the group pictures. It then files the widgets that other code needs under
 * integer keys, which the getters look up, so the keys used here have to match the enums in the
 * header. The submit button and the boxes are not connected to anything here; FeedbackFlow reads
 * and empties the fields through the getters.
 */
#include "HelpUI.h"

#include "SiteLinks.h"
#include "widgets/HelpTitleBar.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The size is in plain pixels and does not follow the UI scale; a picture that is not square is
// stretched to 95 by 95.
QLabel* GroupPicture(const QString& resource)
{
    auto* label = new QLabel;
    label->setFixedSize(95, 95);
    label->setPixmap(QPixmap(resource).scaled(95, 95, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return label;
}

} // namespace

HelpUI::HelpUI()
    : QWidget(nullptr)
{
    using WindowStyle::scaled;
    const double s = WindowStyle::uiScale();

    setWindowFlags(Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    setFixedSize(scaled(500, s), scaled(550, s));
    WindowStyle::ApplyDialogPalette(this);

    m_titleBar = new HelpTitleBar(this);
    // As an event filter the title bar sees the window's events before the window does, so it has
    // to exist by now.
    installEventFilter(m_titleBar);

    // The link to the web site, right-aligned in its row.
    auto* link = new QLabel(SiteLinkHtml(SitePageUrl(QStringLiteral("/")), QStringLiteral("进入Varnix官网"),
                                         QStringLiteral("color: #CCCCCC; text-decoration: underline")));
    link->setAlignment(Qt::AlignCenter);
    link->setFont(WindowStyle::Font(10));
    RouteLinksToBrowser(link);
    auto* linkRow = new QWidget;
    linkRow->setFixedHeight(scaled(40, s));
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(0, 0, scaled(10, s), 0);
    linkLayout->addWidget(link, 0, Qt::AlignRight);

    // Question row: a bubble picture and the question.
    auto* questionRow = new QWidget;
    questionRow->setFixedHeight(scaled(45, s));
    auto* questionLayout = new QHBoxLayout(questionRow);
    questionLayout->setContentsMargins(scaled(20, s), 0, 0, 0);
    auto* bubble = new QLabel;
    const QPixmap bubblePicture(QStringLiteral(":/Image/paopao.png"));
    bubble->setPixmap(bubblePicture);
    // The label takes the picture's own pixel size, so unlike the row around it the bubble does
    // not follow the scale.
    bubble->setFixedSize(bubblePicture.size());
    auto* question = new QLabel(QStringLiteral("您有什么问题或意见想对我们说?"));
    question->setStyleSheet(QStringLiteral("color:#CCCCCC;"));
    question->setFont(WindowStyle::Font(14));
    questionLayout->addWidget(bubble);
    questionLayout->addWidget(question, 0, Qt::AlignVCenter);

    // Category row.
    auto* categoryRow = new QWidget;
    categoryRow->setFixedHeight(scaled(40, s));
    auto* categoryLayout = new QHBoxLayout(categoryRow);
    categoryLayout->setContentsMargins(scaled(20, s), 0, scaled(20, s), 0);
    const QStringList categories = {QStringLiteral("其他功能"), QStringLiteral("压缩与解压"),
                                    QStringLiteral("内容错误"), QStringLiteral("加密与解密")};
    // The position in the list becomes the key: "内容错误" at index 2 is ContentBox, and ticking it
    // submits "2". Reordering the list without the enum would send the wrong category.
    for (int key = 0; key < categories.size(); ++key) {
        auto* box = new QCheckBox(categories.at(key));
        box->setStyleSheet(WindowStyle::CheckBoxStyle(QStringLiteral("color:white;font-family:微软雅黑;"), s));
        box->setFont(WindowStyle::Font(12));
        categoryLayout->addWidget(box);
        m_checks.insert(key, box);
    }

    // The description: a plain-text box inside a rounded frame, with its hint at the top left.
    auto* frame = new QListWidget;
    frame->setFixedSize(scaled(460, s), scaled(150, s));
    // The list widget holds no items and serves only as a rounded background. The style names
    // QListWidget so that it does not spread to the edit inside.
    frame->setStyleSheet(QStringLiteral("QListWidget {border-radius: 10px;background-color: #424242;}"));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* description = new QTextEdit;
    // Pasted text loses its formatting, in keeping with toPlainText, which is how FeedbackFlow
    // reads it.
    description->setAcceptRichText(false);
    description->setStyleSheet(
        QStringLiteral("background-color:#424242;border: 1px solid transparent;border-radius: 10px;color:gray"));
    description->setFont(WindowStyle::Font(12));
    frameLayout->addWidget(description);
    auto* hint = new QLabel(QStringLiteral("请详细描述您的建议或意见"));
    hint->setFont(WindowStyle::Font(12));
    // Placing the layout on the edit itself makes the hint float over the typing area;
    // OnFeedbackTextChanged hides it once there is text.
    auto* hintLayout = new QVBoxLayout(description);
    hintLayout->addWidget(hint, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(questionRow);
    contentLayout->addWidget(categoryRow);
    contentLayout->addWidget(frame, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(scaled(10, s));

    auto* submit = new QPushButton(QStringLiteral("提 交 问 题"));
    submit->setFixedSize(scaled(190, s), scaled(50, s));
    submit->setStyleSheet(QStringLiteral("QPushButton {border-radius: 10px;background-color: #424242;color: white;}"
                                         "QPushButton:hover {background-color: #646464;}"
                                         "QPushButton:pressed {background-color: #757575;}"));
    submit->setFont(WindowStyle::Font(16));

    m_groupCaption = new QLabel(QStringLiteral("扫码入群获得更多资讯"));
    m_groupCaption->setMinimumSize(scaled(200, s), scaled(80, s));
    m_groupCaption->setAlignment(Qt::AlignCenter);
    m_groupCaption->setStyleSheet(QStringLiteral("border:none;color:#CCCCCC;"));
    m_groupCaption->setFont(WindowStyle::Font(14));

    auto* pictureRow = new QWidget;
    // Two pictures of 95 take 190 of these 320 pixels; the rest is left for spacing.
    pictureRow->setFixedSize(320, 100);
    auto* pictureLayout = new QHBoxLayout(pictureRow);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addWidget(GroupPicture(QStringLiteral(":/Image/QQGroup.png")));
    pictureLayout->addWidget(GroupPicture(QStringLiteral(":/Image/WeiXInGroup2.png")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 30);
    layout->addWidget(m_titleBar);
    layout->addWidget(linkRow);
    layout->addWidget(content);
    // The only stretch in this column, so spare height gathers here and the widgets below it stay
    // at the bottom.
    layout->addStretch(30);
    layout->addWidget(submit, 0, Qt::AlignHCenter);
    layout->addWidget(m_groupCaption, 0, Qt::AlignHCenter);
    layout->addWidget(pictureRow, 0, Qt::AlignHCenter);

    m_labels.insert(0, link);
    m_labels.insert(1, question);
    m_labels.insert(2, hint);
    m_buttons.insert(0, submit);
    m_edits.insert(0, description);
}

void HelpUI::hideEvent(QHideEvent* event)
{
    // Qt calls this whether code hides the window or the user closes it, so one signal covers
    // both.
    emit ishide();
    QWidget::hideEvent(event);
}
