/*
 * Builds the version window: title bar on top, then the header with logo and names, the two
 * version rows and the update button. The constructor makes the widgets, files them in the three
 * maps under the keys of the header's enums, and nests them in layouts. Others work on the window
 * through those keys; UpdateRoad, for one, fills the newest-version field and compares it with the
 * running one. The update button is not connected here.
 */
#include "Version.h"

#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

namespace {

const QString LightText = QStringLiteral("color:#CCCCCC;");

// A caption and its field side by side, centred in the version block.
QWidget* VersionRow(QLabel* caption, QLineEdit* field)
{
    // The row has no parent yet; adding it to the version block's layout gives it one, and its
    // caption and field go with it.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(caption);
    layout->addWidget(field);
    return row;
}

} // namespace

Version::Version(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(500, scale), scaled(440, scale));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);

    m_titleBar = new VersionTitle;
    // The title bar sees this window's events before the window does, so it has to exist by this
    // point.
    installEventFilter(m_titleBar);

    auto* logo = new QLabel;
    logo->setFixedSize(110, 110);
    // Stretched to exactly 110 x 110, whatever the icon's proportions; unlike most sizes here,
    // this one does not follow the scale.
    logo->setPixmap(
        QPixmap(QStringLiteral(":/Logo.ico")).scaled(logo->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    auto* product = new QLabel(QStringLiteral("Varnix"));
    product->setStyleSheet(LightText);
    product->setFont(WindowStyle::Font(40));
    auto* line = new QLabel(QStringLiteral("文件追踪、管控和安全管理专家"));
    line->setStyleSheet(LightText);
    line->setFont(WindowStyle::Font(14));
    auto* current = new QLabel(QStringLiteral("当前版本:"));
    auto* latest = new QLabel(QStringLiteral("最新版本:"));
    for (QLabel* caption : {current, latest}) {
        caption->setFixedWidth(scaled(100, scale));
        caption->setStyleSheet(LightText);
        caption->setFont(WindowStyle::Font(15));
    }
    // The numbers must match LabelKey in the header, since getLabel looks widgets up by them; a
    // changed key has to change in both places.
    m_labelMap.insert(0, logo);
    m_labelMap.insert(1, product);
    m_labelMap.insert(2, line);
    m_labelMap.insert(3, current);
    m_labelMap.insert(4, latest);

    auto* running = new QLineEdit(RunningVersion());
    running->setStyleSheet(QStringLiteral("QLineEdit { border: none;background-color:#535353;color:#CCCCCC;}"));
    // Starts as the running version, so both fields agree until UpdateRoad writes the stored or
    // the reported number here.
    auto* newest = new QLineEdit(RunningVersion());
    newest->setStyleSheet(QStringLiteral("QLineEdit { border: none;background-color:#535353;color:#CCCCCC; }"));
    for (QLineEdit* field : {running, newest}) {
        field->setReadOnly(true);
        field->setFixedWidth(scaled(80, scale));
        field->setFont(WindowStyle::Font(15));
    }
    // Same rule as for the labels, with LineEditKey: swapping these two would make UpdateRoad
    // write the newest version into the running version's field.
    m_lineEditMap.insert(0, running);
    m_lineEditMap.insert(1, newest);

    auto* update = new QPushButton(QStringLiteral("版本更新"));
    update->setFixedSize(scaled(100, scale), scaled(50, scale));
    update->setStyleSheet(QStringLiteral("color:#CCCCCC;border:2px solid #CCCCCC;border-radius: 10px;"
                                         "background-color: rgba(255, 255, 255, 0%);"));
    update->setFont(WindowStyle::Font(14));
    m_pushButtonMap.insert(0, update);

    // The header: the logo, then the name above the product line.
    auto* names = new QWidget;
    auto* namesLayout = new QVBoxLayout(names);
    namesLayout->addWidget(product);
    namesLayout->addWidget(line);
    auto* header = new QWidget;
    header->setFixedHeight(scaled(140, scale));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->addWidget(logo);
    headerLayout->addWidget(names, 0, Qt::AlignVCenter);

    auto* versions = new QWidget;
    versions->setFixedSize(scaled(360, scale), scaled(100, scale));
    auto* versionLayout = new QVBoxLayout(versions);
    versionLayout->addWidget(VersionRow(current, running), 0, Qt::AlignCenter);
    versionLayout->addWidget(VersionRow(latest, newest), 0, Qt::AlignCenter);

    auto* body = new QWidget;
    // At scale 1 the header takes 140, the version block 100 and the button 50, together 290 of
    // 360, which leaves 70 for margins and spacing. The window is 440 high, so 80 remain for the
    // title bar and the gap below it.
    body->setFixedSize(scaled(450, scale), scaled(360, scale));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addWidget(header);
    bodyLayout->addWidget(versions, 0, Qt::AlignCenter);
    bodyLayout->addWidget(update, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    // Without margins the title bar reaches the window's edges; the narrower body, 450 of 500, is
    // centred beneath it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar);
    layout->addWidget(body, 0, Qt::AlignCenter);
}

// Nothing is deleted by hand: the layouts have made the widgets children of this window, and
// QWidget deletes its children.
Version::~Version() = default;
