/*
 * Builds the fixed-size, frameless packing dialog and reports the person's decision through
 * signals; it packs nothing itself. The constructor creates the widgets in maps keyed by integers,
 * then the Build methods fetch them by key, style them and place them, so a key must exist before
 * its builder runs. OK checks the archive name and volume size, emits StartCompress and hides the
 * dialog; Cancel hides it without a signal, and a close event emits CloseCompressUi. The password
 * is copied to m_password as it changes, and two eye buttons switch how the password fields echo.
 */
#include "CompressUI.h"

#include "core/platform/MessageCatalogue.h"
#include "widgets/DialogTitleBars.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

using WindowStyle::Font;
using WindowStyle::scaled;

namespace {

const QString LightTextStyle = QStringLiteral("color:#CCCCCC;");

} // namespace

CompressUI::CompressUI(QWidget* parent)
    : QWidget(parent)
{
    // Every widget of the maps first, without a parent; the layouts below make them children of the dialog.
    const QStringList labelTexts = {
        QStringLiteral("压缩文件名"),
        QStringLiteral("分卷大小："),
        QStringLiteral("请输入文件密码:"),
        QStringLiteral("仅允许下面的用户解压"),
        QStringLiteral("操作系统类型:"),
        QStringLiteral("当前MAC地址:"),
        QStringLiteral("CPU编号:"),
        QStringLiteral("软件启动时间:"),
        QStringLiteral("设备标识:"),
        QStringLiteral("ID:"),
        QStringLiteral("仅允许下列设备标识或MAC地址解压"),
        QString(),
        QStringLiteral("请再次输入文件密码:"),
    };
    // The key of a label is its place in this list, and the builders fetch labels by number, for
    // example 12 for the repeated password. A new text belongs at the end; put in the middle it
    // would shift the captions after it.
    for (int key = 0; key < labelTexts.size(); ++key)
        m_labelMap.insert(key, new QLabel(labelTexts.at(key)));
    for (int key = 0; key <= 1; ++key)
        m_comboBoxMap.insert(key, new QComboBox);
    // Field 0 is the password and 7 its repetition; 1 to 6 are the device fields of the
    // certificate page.
    for (int key = 0; key <= 7; ++key)
        m_lineEditMap.insert(key, new QLineEdit);
    // Widgets 0 to 2 become the tab pages, 3 the panel around the device list.
    for (int key = 0; key <= 3; ++key)
        m_widgetMap.insert(key, new QWidget);
    const QStringList buttonTexts = {
        QString(),
        QStringLiteral("确定"),
        QStringLiteral("取消"),
        QStringLiteral("浏览"),
        QStringLiteral("添加用户"),
        QStringLiteral("删除用户"),
        QStringLiteral("添加设备"),
        QStringLiteral("清除设备"),
        QStringLiteral("高级设置"),
    };
    for (int key = 0; key < buttonTexts.size(); ++key)
        m_pushButtonMap.insert(key, new QPushButton(buttonTexts.at(key)));
    m_checkBoxMap.insert(0, new QCheckBox(QStringLiteral("压缩后删除原来的文件")));
    for (int key = 1; key <= 4; ++key)
        m_checkBoxMap.insert(key, new QCheckBox);
    m_tabWidgetMap.insert(0, new QTabWidget);
    m_textEditMap.insert(0, new QTextEdit);
    for (int key = 0; key <= 1; ++key)
        m_listWidgetMap.insert(key, new QListWidget);

    m_scale = WindowStyle::uiScale();
    const double scale = m_scale;
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);
    setFixedSize(scaled(540, scale), scaled(590, scale));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rows keep their own margins; spacing between them as well would push the tabs' last lines out of sight.
    layout->setSpacing(0);
    m_titleBar = new CompressTitleBar(this);
    installEventFilter(m_titleBar);
    layout->addWidget(m_titleBar);
    layout->addWidget(BuildNameRow(scale), 0, Qt::AlignHCenter);
    layout->addSpacing(0);
    layout->addWidget(BuildTabRow(scale), 0, Qt::AlignHCenter);
    layout->addWidget(BuildDeviceBlock(scale), 0, Qt::AlignHCenter);
    m_tipLabel = new QLabel(QStringLiteral("温馨提示：若需追踪此文件,压缩期间请您保持登录状态！"));
    layout->addWidget(DialogParts::BottomRow(m_tipLabel, m_pushButtonMap.get(1), m_pushButtonMap.get(2), scale, true));

    // These four buttons sit in two different blocks, 4 and 5 beside the tabs, 6 and 7 beside the
    // device list, and get their common look here.
    for (int key = 4; key <= 7; ++key) {
        QPushButton* button = m_pushButtonMap.get(key);
        button->setFixedSize(scaled(80, scale), scaled(30, scale));
        button->setStyleSheet(QStringLiteral("color:#CCCCCC;border-radius:10px;border:1px solid gray;"));
        button->setFont(Font(11));
    }
    // BuildTabRow has already put the empty pages into the tabs; these calls fill them.
    // BuildOptionsPage must run before the connections below, because it creates the two eye
    // buttons they use.
    BuildOptionsPage(scale);
    BuildPermissionsPage(scale);
    BuildCertificatePage(scale);

    // Created for their keys but never laid out: children of the dialog that stay hidden.
    const QList<QWidget*> unplaced
        = {m_labelMap.get(11),   m_pushButtonMap.get(0), m_checkBoxMap.get(1), m_checkBoxMap.get(2),
           m_checkBoxMap.get(3), m_checkBoxMap.get(4),   m_textEditMap.get(0)};
    for (QWidget* widget : unplaced) {
        // The parent makes the dialog delete them. Without the explicit hide, Qt would show them
        // together with the dialog, in its upper left corner.
        widget->setParent(this);
        widget->hide();
    }

    QLineEdit* password = m_lineEditMap.get(0);
    // The widget itself is the context object, so a connection ends with its widget. Buttons 3 to
    // 8 are not connected in this constructor.
    connect(m_passwordEye.button, &QPushButton::clicked, m_passwordEye.button, [this] { OnTogglePasswordVisible(); });
    connect(password, &QLineEdit::textChanged, password, [this](const QString& text) { OnPasswordChanged(text); });
    connect(m_repeatEye.button, &QPushButton::clicked, m_repeatEye.button, [this] { OnToggleRepeatPasswordVisible(); });
    connect(m_pushButtonMap.get(1), &QPushButton::clicked, m_pushButtonMap.get(1), [this] { OnOkClicked(); });
    connect(m_pushButtonMap.get(2), &QPushButton::clicked, m_pushButtonMap.get(2), [this] { OnCancelClicked(); });
}

// The combo box alone has no fixed width, so it takes what is left: of 520 units the caption uses
// 70 and the button 50, leaving 400 less the two gaps.
QWidget* CompressUI::BuildNameRow(double scale)
{
    auto* row = new QWidget;
    row->setFixedSize(scaled(520, scale), scaled(40, scale));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    QLabel* caption = m_labelMap.get(0);
    caption->setFixedSize(scaled(70, scale), scaled(20, scale));
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(LightTextStyle);
    caption->setFont(Font(10));

    QComboBox* name = m_comboBoxMap.get(CompressCombo);
    name->setFixedHeight(scaled(25, scale));
    name->setEditable(true);
    name->setStyleSheet(DialogParts::NameComboStyle(scale));
    name->setFont(Font(14));

    QPushButton* browse = m_pushButtonMap.get(3);
    browse->setFixedSize(scaled(50, scale), scaled(25, scale));
    browse->setStyleSheet(DialogParts::BrowseButtonStyle());
    browse->setFont(Font(10));

    layout->addWidget(caption);
    layout->addWidget(name);
    layout->addWidget(browse);
    return row;
}

QWidget* CompressUI::BuildTabRow(double scale)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);

    QTabWidget* tabs = m_tabWidgetMap.get(0);
    tabs->setFixedSize(scaled(400, scale), scaled(240, scale));
    tabs->setFont(Font(10));
    tabs->setStyleSheet(DialogParts::TabStyle());
    // Page number and widget key agree, and AllowedUsers counts on page 1 being the permissions,
    // so a new page belongs at the end.
    tabs->addTab(m_widgetMap.get(0), QStringLiteral("压缩选项"));
    tabs->addTab(m_widgetMap.get(1), QStringLiteral("权限管理"));
    tabs->addTab(m_widgetMap.get(2), QStringLiteral("设备证书"));
    tabs->setCurrentIndex(0);

    // The user buttons stand beside the tab widget, not inside the permissions page, so they stay
    // in view whichever tab is open.
    auto* userButtons = new QWidget;
    userButtons->setFixedHeight(scaled(200, scale));
    auto* buttonLayout = new QVBoxLayout(userButtons);
    buttonLayout->addWidget(m_pushButtonMap.get(4));
    buttonLayout->addWidget(m_pushButtonMap.get(5));

    layout->addWidget(tabs);
    layout->addWidget(userButtons);
    return row;
}

QWidget* CompressUI::BuildDeviceBlock(double scale)
{
    auto* block = new QWidget;
    auto* layout = new QHBoxLayout(block);

    auto* panel = new QWidget;
    panel->setFixedWidth(scaled(400, scale));
    // A style sheet without a selector also applies to the children, so the caption and the list
    // panel below set border:none to avoid a frame of their own.
    panel->setStyleSheet(QStringLiteral("background-color:#424242;border: 1px solid gray;"));
    auto* panelLayout = new QVBoxLayout(panel);
    QLabel* caption = m_labelMap.get(10);
    caption->setStyleSheet(QStringLiteral("color:#CCCCCC;border:none;"));
    caption->setFont(Font(11));
    panelLayout->addWidget(caption);
    panelLayout->addWidget(DialogParts::Separator(scale), 0, Qt::AlignHCenter);

    QWidget* listPanel = m_widgetMap.get(3);
    listPanel->setFixedSize(scaled(370, scale), scaled(140, scale));
    listPanel->setStyleSheet(QStringLiteral("border:none;background-color:#424242;color:#CCCCCC;"));
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    QListWidget* devices = m_listWidgetMap.get(Maclist);
    devices->setFont(Font(14));
    devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listLayout->addWidget(devices);
    panelLayout->addWidget(listPanel, 0, Qt::AlignHCenter);

    auto* deviceButtons = new QWidget;
    auto* buttonLayout = new QVBoxLayout(deviceButtons);
    buttonLayout->addWidget(m_pushButtonMap.get(6));
    buttonLayout->addWidget(m_pushButtonMap.get(7));

    layout->addWidget(panel);
    layout->addWidget(deviceButtons);
    return block;
}

void CompressUI::BuildOptionsPage(double scale)
{
    auto* layout = new QVBoxLayout(m_widgetMap.get(0));
    QCheckBox* deleteSources = m_checkBoxMap.get(Compressck1);
    for (QWidget* widget : {static_cast<QWidget*>(deleteSources), static_cast<QWidget*>(m_labelMap.get(1)),
                            static_cast<QWidget*>(m_labelMap.get(2)), static_cast<QWidget*>(m_labelMap.get(12))}) {
        widget->setStyleSheet(LightTextStyle);
        widget->setFont(Font(10));
    }
    // setStyleSheet replaces the sheet set in the loop, so this must come after it; the light text
    // style is passed in again for that reason.
    deleteSources->setStyleSheet(WindowStyle::CheckBoxStyle(LightTextStyle, scale));

    QComboBox* volume = m_comboBoxMap.get(1);
    volume->setFixedHeight(scaled(25, scale));
    volume->setEditable(false);
    volume->addItems({QStringLiteral("750M"), QStringLiteral("1G"), QStringLiteral("2G"), QStringLiteral("3G")});
    volume->setCurrentIndex(0);
    volume->setStyleSheet(QStringLiteral("background-color:#535353;border: 1px solid gray;color:#CCCCCC;"));
    volume->setFont(Font(11));

    for (int key : {0, 7}) {
        QLineEdit* field = m_lineEditMap.get(key);
        field->setFixedHeight(scaled(25, scale));
        // The height may shrink to 6 px at any scale.
        field->setMinimumHeight(6);
        // Both fields get the same limit so that a repetition can match: with 20 characters pasted
        // into an empty field, the first 15 stay.
        field->setMaxLength(15);
        field->setEchoMode(QLineEdit::Password);
        field->setStyleSheet(QStringLiteral("color:#CCCCCC;background-color:#535353;border:1px solid gray;"));
        field->setFont(Font(14));
    }
    m_passwordEye = DialogParts::AddEyeButton(m_lineEditMap.get(0), 0, scale);
    m_repeatEye = DialogParts::AddEyeButton(m_lineEditMap.get(7), 0, scale);

    layout->addWidget(deleteSources);
    layout->addWidget(m_labelMap.get(1));
    layout->addWidget(volume);
    layout->addWidget(m_labelMap.get(2));
    layout->addWidget(m_lineEditMap.get(0));
    layout->addWidget(m_labelMap.get(12));
    layout->addWidget(m_lineEditMap.get(7));
}

void CompressUI::BuildPermissionsPage(double scale)
{
    QWidget* page = m_widgetMap.get(1);
    page->setFixedHeight(scaled(200, scale));
    auto* layout = new QVBoxLayout(page);

    auto* header = new QWidget;
    // The header is wider than the tab widget, but its right margin of 160 leaves 540 - 160 = 380
    // units, the width of the user list below, so the button stays within the list's edge.
    header->setFixedWidth(scaled(540, scale));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, scaled(160, scale), 0);
    QLabel* caption = m_labelMap.get(3);
    caption->setStyleSheet(LightTextStyle);
    caption->setFont(Font(11));
    QPushButton* advanced = m_pushButtonMap.get(8);
    advanced->setFixedSize(scaled(100, scale), scaled(25, scale));
    advanced->setFlat(false);
    advanced->setFont(Font(11));
    advanced->setStyleSheet(QStringLiteral("QPushButton {color:#CCCCCC;background-color:#535353;border:1px solid "
                                           "#CCCCCC;border-radius:3px;text-align: center;}QPushButton:pressed "
                                           "{background-color: #646464;}"));
    headerLayout->addWidget(caption, 0, Qt::AlignLeft);
    headerLayout->addWidget(advanced);

    QListWidget* users = m_listWidgetMap.get(0);
    users->setFixedSize(scaled(380, scale), scaled(135, scale));
    users->setStyleSheet(QStringLiteral("background-color:#424242;border:1px solid gray;color:#CCCCCC;"));
    users->setFont(Font(14));

    layout->addWidget(header);
    layout->addWidget(DialogParts::Separator(scale), 0, Qt::AlignHCenter);
    layout->addWidget(users);
}

void CompressUI::BuildCertificatePage(double scale)
{
    QWidget* page = m_widgetMap.get(2);
    page->setFixedHeight(scaled(200, scale));
    auto* layout = new QVBoxLayout(page);
    // Without margins and spacing, the six rows share the full height of 200 units, about 33 each.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Row width, caption label, device field.
    const int rows[][3] = {{300, 9, 6}, {300, 4, 1}, {300, 5, 2}, {380, 6, 3}, {300, 7, 4}, {400, 8, 5}};
    // Each label key is its field key plus 3: {380, 6, 3} puts label 6, the CPU caption, with
    // field 3 in a row 380 wide. Reordering the entries changes the order on the page, not the
    // keys.
    for (const auto& row : rows)
        layout->addWidget(
            DialogParts::DeviceRow(row[0], m_labelMap.get(row[1]), 10, m_lineEditMap.get(row[2]), 10, scale));
}

void CompressUI::OnOkClicked()
{
    // All three values are copied before the signal, so a receiver that changes the fields cannot
    // alter the choice made after it.
    const QString password = m_lineEditMap.get(0)->text();
    const QString volume = m_comboBoxMap.get(1)->currentText();
    const QString name = m_comboBoxMap.get(CompressCombo)->currentText();
    // A name of blanks alone names no archive: it is refused as an empty one.
    if (!volume.isEmpty() && !name.trimmed().isEmpty()) {
        // Receivers connected directly run inside this line and can still read the dialog;
        // clearing and hiding therefore come after it.
        emit StartCompress();
        if (password.isEmpty())
            ClearPasswordAndItems();
        hide();
        return;
    }
    varnix::ShowBox(varnix::Box::EnterValidPath);
    ClearPasswordAndItems();
}

// Ends without StartCompress, and without CloseCompressUi too, because hide() sends no close
// event.
void CompressUI::OnCancelClicked()
{
    ClearPasswordAndItems();
    hide();
}

void CompressUI::ClearPasswordAndItems()
{
    // Clearing a filled field emits textChanged, so OnPasswordChanged empties m_password as well.
    m_lineEditMap.get(0)->clear();
    m_comboBoxMap.get(CompressCombo)->clear();
}

// Runs for typing and for changes made by code alike, which keeps m_password equal to field 0.
void CompressUI::OnPasswordChanged(const QString& text)
{
    m_password = text;
}

// Each eye changes its own field alone, so one password can be readable while the other stays
// hidden.
void CompressUI::OnTogglePasswordVisible()
{
    DialogParts::ToggleEcho(m_lineEditMap.get(0), m_passwordEye, m_scale);
}

void CompressUI::OnToggleRepeatPasswordVisible()
{
    DialogParts::ToggleEcho(m_lineEditMap.get(7), m_repeatEye, m_scale);
}

// Reached by close(), not by hide(). The signal goes out before the event is accepted, so direct
// receivers run before this close hides the dialog; unlike Cancel, nothing is cleared here.
void CompressUI::closeEvent(QCloseEvent* event)
{
    emit CloseCompressUi();
    event->accept();
}
