/*
 * Builds a small always-on-top window that blocks the rest of the application while open and keeps
 * the person's choices in its own widgets. The constructor fills integer-keyed maps, lays out most
 * of their widgets and connects the buttons and the two time boxes. Ticking a time box reads both
 * date and time pairs, asks TimeWindow for a verdict and, on a problem, shows a warning and
 * unticks that box. Showing the window takes a snapshot of the values; a close event puts it back,
 * while OK and Cancel merely hide the window and so bypass it.
 */
#include "CompressAdvancedUI.h"

#include "core/platform/Logging.h"
#include "core/platform/MessageCatalogue.h"
#include "dialogs/TimeWindow.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using WindowStyle::Font;
using WindowStyle::scaled;

namespace {

const QString StartCalendarStyle = QStringLiteral(
    "QCalendarWidget {background-color: #f0f0f0;color: #CCCCCC;font-size: 12px;}QCalendarWidget QAbstractItemView "
    "{background-color: #ffffff;color: #333333;}QCalendarWidget QToolButton:hover {background-color: #767676;}");
const QString EndCalendarStyle
    = QStringLiteral("QCalendarWidget {background-color: #f0f0f0;color: #CCCCCC;border:1px solid gray;}QCalendarWidget "
                     "QAbstractItemView {background-color: #ffffff;color: #333333;}QCalendarWidget QToolButton:hover "
                     "{background-color: #767676;}");
const QString ButtonStyle = QStringLiteral("border:1px solid #CCCCCC;border-radius:5px;");

} // namespace

// Order matters here: the maps are filled first because later code uses their entries without a
// null check, the window gets its size before width() is read for the view-only row, and the
// signals are connected last, so setting up the fields runs no check.
CompressAdvancedUI::CompressAdvancedUI(QWidget* parent)
    : QWidget(parent)
{
    for (int key = 0; key <= 2; ++key)
        m_dateEditMap.insert(key, new QDateEdit);
    const QStringList labelTexts = {QStringLiteral("开始时间"), QStringLiteral("结束时间"), QString()};
    for (int key = 0; key <= 2; ++key)
        m_labelMap.insert(key, new QLabel(labelTexts.at(key)));
    const QStringList boxTexts
        = {QStringLiteral("启用"), QStringLiteral("启用"), QString(), QStringLiteral("只允许查看目录"), QString()};
    for (int key = 0; key <= 4; ++key)
        m_checkBoxMap.insert(key, new QCheckBox(boxTexts.at(key)));
    for (int key = 0; key <= 1; ++key)
        m_timeEditMap.insert(key, new QTimeEdit);
    m_pushButtonMap.insert(0, new QPushButton(QStringLiteral("确定")));
    m_pushButtonMap.insert(1, new QPushButton(QStringLiteral("取消")));

    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(400, scale), scaled(260, scale));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_titleBar = new VersionTitle;
    m_titleBar->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("Varnix高级设置"));
    layout->addWidget(m_titleBar);

    auto* body = new QWidget;
    body->setFixedSize(scaled(400, scale), scaled(200, scale));
    body->setStyleSheet(QStringLiteral("background-color:#535353;color:#CCCCCC;"));
    body->setFont(Font(14));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);

    // The start row and the end row: caption, date, time, enable box.
    const QString calendarStyles[2] = {StartCalendarStyle, EndCalendarStyle};
    QWidget* timeRows[2] = {};
    for (int key = 0; key <= 1; ++key) {
        QDateEdit* date = m_dateEditMap.get(key);
        date->setFixedSize(scaled(110, scale), scaled(25, scale));
        date->setCalendarPopup(true);
        date->setDate(QDate::currentDate());
        date->setStyleSheet(calendarStyles[key]);
        date->setFont(Font(12));
        QTimeEdit* time = m_timeEditMap.get(key);
        time->setFixedSize(scaled(80, scale), scaled(25, scale));
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        time->setTime(QTime::currentTime());
        QCheckBox* enable = m_checkBoxMap.get(key);
        enable->setStyleSheet(WindowStyle::CheckBoxStyle(QStringLiteral("color:#CCCCCC;"), scale));
        enable->setFont(Font(13));
        m_labelMap.get(key)->setFont(Font(12));

        auto* row = new QWidget;
        row->setFixedWidth(scaled(400, scale));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(scaled(20, scale), 0, scaled(20, scale), 0);
        // The row already has its layout, so adding a widget makes the row its parent and owner;
        // the unplaced widgets never get this and are deleted in the destructor.
        rowLayout->addWidget(m_labelMap.get(key));
        rowLayout->addWidget(date);
        rowLayout->addWidget(time);
        rowLayout->addWidget(enable);
        timeRows[key] = row;
    }

    QCheckBox* viewOnly = m_checkBoxMap.get(3);
    viewOnly->setFont(Font(12));
    viewOnly->setStyleSheet(WindowStyle::CheckBoxStyle(QString(), scale));
    auto* viewOnlyRow = new QWidget;
    viewOnlyRow->setFixedWidth(width());
    auto* viewOnlyLayout = new QHBoxLayout(viewOnlyRow);
    viewOnlyLayout->addWidget(viewOnly, 0, Qt::AlignHCenter);

    auto* buttonRow = new QWidget;
    buttonRow->setFixedWidth(300);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    for (int key = 0; key <= 1; ++key) {
        QPushButton* button = m_pushButtonMap.get(key);
        button->setFixedSize(80, 30);
        button->setFlat(true);
        button->setStyleSheet(ButtonStyle);
        button->setFont(Font(12));
        buttonLayout->addWidget(button, 0, Qt::AlignHCenter);
    }

    // The date and time fields as wide as their widest value needs in the fonts they show it in, at least their
    // base widths.
    for (int key = 0; key <= 1; ++key) {
        for (QWidget* field :
             {static_cast<QWidget*>(m_dateEditMap.get(key)), static_cast<QWidget*>(m_timeEditMap.get(key))}) {
            // Polishing first applies the font and style sheet that sizeHint measures with.
            // setFixedSize has already set width() to the base, so at scale 1 a date field of 110
            // with a hint of 126 grows to 126, and with a hint of 95 stays at 110.
            field->ensurePolished();
            field->setFixedWidth(std::max(field->width(), field->sizeHint().width()));
        }
    }

    bodyLayout->addWidget(timeRows[0]);
    bodyLayout->addWidget(timeRows[1]);
    bodyLayout->addWidget(viewOnlyRow);
    bodyLayout->addWidget(buttonRow, 0, Qt::AlignCenter);
    layout->addWidget(body, 0, Qt::AlignCenter);

    // hide() sends no close event, so OK neither warns nor restores; the values simply stay in the
    // widgets.
    connect(m_pushButtonMap.get(0), &QPushButton::clicked, this, [this] { hide(); });
    connect(m_pushButtonMap.get(1), &QPushButton::clicked, this, [this] {
        m_checkBoxMap.get(0)->setChecked(false);
        m_checkBoxMap.get(1)->setChecked(false);
        hide();
    });
    // clicked comes from the person, not from setChecked, so unticking this box in code runs no
    // check.
    connect(m_checkBoxMap.get(1), &QCheckBox::clicked, this, [this](bool checked) { CheckEndTime(checked); });
    // stateChanged also follows setChecked, so code that changes this box runs the check too
    // unless it blocks the signals, as Restore does.
    connect(m_checkBoxMap.get(0), &QCheckBox::stateChanged, this, [this](int) { CheckStartTime(); });
}

// The never-placed widgets have no parent; they go with the window.
CompressAdvancedUI::~CompressAdvancedUI()
{
    delete m_dateEditMap.get(2);
    delete m_labelMap.get(2);
    delete m_checkBoxMap.get(2);
    delete m_checkBoxMap.get(4);
}

// The start box's own state is not looked at, so the check runs for an untick as well. The nesting
// ends by itself: the second setChecked(false) finds the box already unticked, changes nothing and
// emits nothing.
void CompressAdvancedUI::CheckStartTime()
{
    const QDateTime now = TimeWindow::Now();
    const QDateTime start = TimeWindow::Instant(m_dateEditMap.get(0), m_timeEditMap.get(0));
    const QDateTime end = TimeWindow::Instant(m_dateEditMap.get(1), m_timeEditMap.get(1));
    qCDebug(lcArchive) << "start check, now:" << now << "start:" << start << "end:" << end;
    // The end box's state goes along because the end limits the start while it is switched on; an
    // empty optional means the start is accepted.
    const std::optional<varnix::Box> problem
        = TimeWindow::StartProblemBox(m_checkBoxMap.get(1)->isChecked(), start, end, now);
    if (!problem)
        return;
    varnix::ShowBox(*problem);
    // Unticking is itself a change of the box, so the check runs once more inside this call.
    m_checkBoxMap.get(0)->setChecked(false);
}

// Mirrors CheckStartTime with the roles swapped, but leaves at once on an untick, since an end
// that is switched off needs no check.
void CompressAdvancedUI::CheckEndTime(bool checked)
{
    if (!checked)
        return;
    const QDateTime now = TimeWindow::Now();
    const QDateTime start = TimeWindow::Instant(m_dateEditMap.get(0), m_timeEditMap.get(0));
    const QDateTime end = TimeWindow::Instant(m_dateEditMap.get(1), m_timeEditMap.get(1));
    qCDebug(lcArchive) << "end check, now:" << now << "start:" << start << "end:" << end;
    const std::optional<varnix::Box> problem
        = TimeWindow::EndProblemBox(m_checkBoxMap.get(0)->isChecked(), start, end, now);
    if (!problem)
        return;
    varnix::ShowBox(*problem);
    // setChecked emits no clicked signal, so this check is not entered again.
    m_checkBoxMap.get(1)->setChecked(false);
}

// Array indexes equal the widget keys, so key 2 is saved though it is never placed; saving a
// higher key would need a larger ticked array.
CompressAdvancedUI::Values CompressAdvancedUI::Current() const
{
    Values values;
    for (int key = 0; key <= 3; ++key)
        values.ticked[key] = m_checkBoxMap.get(key)->isChecked();
    for (int key = 0; key <= 1; ++key) {
        values.dates[key] = m_dateEditMap.get(key)->date();
        values.times[key] = m_timeEditMap.get(key)->time();
    }
    return values;
}

void CompressAdvancedUI::Restore(const Values& values)
{
    for (int key = 0; key <= 1; ++key) {
        m_dateEditMap.get(key)->setDate(values.dates[key]);
        m_timeEditMap.get(key)->setTime(values.times[key]);
    }
    // Putting back the opening values is not a choice of the person: the checks do not run for it.
    for (int key = 0; key <= 3; ++key) {
        // The blocker lasts for one pass of the loop. Without it, restoring a ticked start box
        // could raise a warning while the window closes.
        const QSignalBlocker blocker(m_checkBoxMap.get(key));
        m_checkBoxMap.get(key)->setChecked(values.ticked[key]);
    }
}

void CompressAdvancedUI::showEvent(QShowEvent* event)
{
    // A show from hidden is an opening; the return from a minimised state is not.
    if (!event->spontaneous()) {
        // Values set by code before the show count as part of the opening; anything changed after
        // it is undone by a close.
        m_opening = Current();
        m_hasOpening = true;
    }
    QWidget::showEvent(event);
}

void CompressAdvancedUI::closeEvent(QCloseEvent* event)
{
    varnix::ShowBox(varnix::Box::AdvancedNotKept);
    // A close event can arrive before the first show, when m_opening still holds default values
    // that would untick the boxes.
    if (m_hasOpening)
        Restore(m_opening);
    event->accept();
}
