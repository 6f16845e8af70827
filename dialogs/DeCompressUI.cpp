#include "DeCompressUI.h"

#include "core/platform/FileDialogs.h"
#include "widgets/DialogTitleBars.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using WindowStyle::Font;
using WindowStyle::scaled;

namespace {

const QString LightTextStyle = QStringLiteral("color:#CCCCCC;");

// The password field's inner left margin, the same at every scale.
constexpr int PasswordInnerLeft = 10;

} // namespace

DeCompressUI::DeCompressUI(QWidget* parent)
    : QWidget(parent)
{
    // The label map has no keys 2 and 7, the button map no key 0.
    const QMap<int, QString> labelTexts = {
        {0, QStringLiteral("解压文件名")},      {1, QStringLiteral("分卷大小：")},
        {3, QStringLiteral("当前MAC地址:")},    {4, QStringLiteral("软件启动时间:")},
        {5, QStringLiteral("请输入文件密码:")}, {6, QStringLiteral("操作系统类型:")},
        {8, QStringLiteral("CPU编号:")},        {9, QStringLiteral("VNXHA签名:")},
        {10, QStringLiteral("用户(ID):")},
    };
    for (auto it = labelTexts.begin(); it != labelTexts.end(); ++it)
        m_labelMap.insert(it.key(), new QLabel(it.value()));
    m_comboBoxMap.insert(DeCompressCombo, new QComboBox);
    for (int key = 0; key <= 6; ++key)
        m_lineEditMap.insert(key, new QLineEdit);
    for (int key = 0; key <= 1; ++key)
        m_widgetMap.insert(key, new QWidget);
    m_pushButtonMap.insert(1, new QPushButton(QStringLiteral("确定")));
    m_pushButtonMap.insert(2, new QPushButton(QStringLiteral("取消")));
    m_pushButtonMap.insert(3, new QPushButton(QStringLiteral("浏览")));
    m_checkBoxMap.insert(0, new QCheckBox(QStringLiteral("解压后删除原来的文件")));
    m_tabWidgetMap.insert(0, new QTabWidget);

    m_scale = WindowStyle::uiScale();
    const double scale = m_scale;
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);
    setFixedSize(scaled(450, scale), scaled(360, scale));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The rows keep their own margins; spacing between them as well would push the tabs' last lines out of sight.
    layout->setSpacing(0);
    m_titleBar = new DeCompressTitleBar(this);
    installEventFilter(m_titleBar);
    layout->addWidget(m_titleBar);
    layout->addWidget(BuildTargetRow(scale), 0, Qt::AlignHCenter);
    layout->addSpacing(0);

    QTabWidget* tabs = m_tabWidgetMap.get(0);
    tabs->setFixedWidth(scaled(420, scale));
    tabs->setFont(Font(10));
    tabs->setStyleSheet(DialogParts::TabStyle());
    tabs->addTab(m_widgetMap.get(0), QStringLiteral("解压选项"));
    tabs->addTab(m_widgetMap.get(1), QStringLiteral("设备证书"));
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs, 0, Qt::AlignHCenter);

    m_tipLabel = new QLabel(QStringLiteral("温馨提示：若需追踪此文件,解压请您保持登录状态！"));
    QWidget* bottom = DialogParts::BottomRow(m_tipLabel, m_pushButtonMap.get(1), m_pushButtonMap.get(2), scale, false);
    layout->addWidget(bottom);
    // The tip shows whole on one line beside the buttons: the dialog is as wide as that row needs, at least its
    // base width (the tip's English text is shorter than its Chinese one).
    setFixedWidth(std::max(width(), bottom->sizeHint().width()));

    BuildOptionsPage(scale);
    BuildCertificatePage(scale);

    // Re-texted by the language switch but never shown.
    QLabel* unused = m_labelMap.get(1);
    unused->setStyleSheet(LightTextStyle);
    unused->setFont(Font(13));
    unused->setParent(this);
    unused->hide();

    QLineEdit* password = m_lineEditMap.get(DeCompressLineEdit);
    connect(password, &QLineEdit::textChanged, password, [this](const QString& text) { OnPasswordChanged(text); });
    connect(m_eye.button, &QPushButton::clicked, m_eye.button, [this] { OnTogglePasswordVisible(); });
    connect(m_pushButtonMap.get(3), &QPushButton::clicked, m_pushButtonMap.get(3), [this] { OnBrowseClicked(); });
}

QWidget* DeCompressUI::BuildTargetRow(double scale)
{
    auto* row = new QWidget;
    row->setFixedSize(scaled(430, scale), scaled(40, scale));
    auto* layout = new QHBoxLayout(row);

    QLabel* caption = m_labelMap.get(0);
    caption->setFixedSize(scaled(80, scale), scaled(20, scale));
    caption->setStyleSheet(LightTextStyle);
    caption->setFont(Font(11));

    QComboBox* target = m_comboBoxMap.get(DeCompressCombo);
    target->setFixedHeight(scaled(25, scale));
    target->setEditable(true);
    target->setStyleSheet(DialogParts::NameComboStyle(scale));
    target->setFont(Font(13));

    QPushButton* browse = m_pushButtonMap.get(3);
    browse->setFixedSize(scaled(50, scale), scaled(25, scale));
    browse->setStyleSheet(DialogParts::BrowseButtonStyle());
    browse->setFont(Font(12));

    layout->addWidget(caption);
    layout->addWidget(target);
    layout->addWidget(browse);
    return row;
}

void DeCompressUI::BuildOptionsPage(double scale)
{
    QWidget* page = m_widgetMap.get(0);
    page->setFixedHeight(scaled(200, scale));
    auto* layout = new QVBoxLayout(page);

    QCheckBox* deleteArchive = m_checkBoxMap.get(0);
    deleteArchive->setStyleSheet(WindowStyle::CheckBoxStyle(LightTextStyle, scale));
    deleteArchive->setFont(Font(11));
    deleteArchive->setChecked(false);

    auto* block = new QWidget;
    block->setFixedHeight(scaled(80, scale));
    auto* blockLayout = new QVBoxLayout(block);
    QLabel* caption = m_labelMap.get(5);
    caption->setStyleSheet(LightTextStyle);
    caption->setFont(Font(11));

    QLineEdit* password = m_lineEditMap.get(DeCompressLineEdit);
    password->setStyleSheet(QStringLiteral("color:white;background-color:#535353;border:1px solid gray;"));
    password->setFont(Font(11));
    password->setFixedWidth(scaled(380, scale));
    // The height may shrink to 6 px at any scale.
    password->setMinimumHeight(6);
    password->setMaxLength(15);
    password->setEchoMode(QLineEdit::Password);

    // The hint stands inside the empty field at its left end, the eye button at its right end.
    m_passwordHint = new QLabel(QStringLiteral("若无密码可忽略"));
    m_passwordHint->setFixedHeight(scaled(15, scale));
    m_passwordHint->setFont(Font(9));
    m_passwordHint->setStyleSheet(QStringLiteral("color:#CCCCCC;border:none;"));
    m_eye = DialogParts::AddEyeButton(password, PasswordInnerLeft, scale);
    m_eye.layout->insertWidget(0, m_passwordHint, 0, Qt::AlignLeft);

    blockLayout->addWidget(caption);
    blockLayout->addWidget(password);
    layout->addWidget(deleteArchive);
    layout->addWidget(block);
}

void DeCompressUI::BuildCertificatePage(double scale)
{
    QWidget* page = m_widgetMap.get(1);
    page->setFixedHeight(scaled(200, scale));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Row width, caption label, its point size, device field.
    const int rows[][4]
        = {{300, 10, 11, 6}, {300, 6, 10, 1}, {300, 3, 10, 2}, {350, 8, 10, 3}, {300, 4, 10, 4}, {400, 9, 10, 5}};
    for (const auto& row : rows)
        layout->addWidget(
            DialogParts::DeviceRow(row[0], m_labelMap.get(row[1]), row[2], m_lineEditMap.get(row[3]), 11, scale));
    m_lineEditMap.get(4)->setFixedWidth(scaled(190, scale));
}

void DeCompressUI::OnBrowseClicked()
{
    // The chosen name becomes the target folder; the dialog does not create it.
    const QString path
        = varnix::GetSaveFileName(nullptr, QStringLiteral("选择文件"), QString(), QStringLiteral("Text Files ()"));
    if (!path.isEmpty())
        m_comboBoxMap.get(DeCompressCombo)->setCurrentText(path);
}

void DeCompressUI::OnPasswordChanged(const QString& text)
{
    m_passwordHint->setVisible(text.isEmpty());
}

void DeCompressUI::OnTogglePasswordVisible()
{
    DialogParts::ToggleEcho(m_lineEditMap.get(DeCompressLineEdit), m_eye, m_scale);
}
