/*
 * Builds a small frameless, fixed-size window holding two check boxes and a confirm button, and
 * keeps the boxes mutually exclusive. The constructor makes every control and files it in a keyed
 * map; the click handlers and the getters find the controls there. The confirm button has no
 * handler of its own here, so the holder of the window connects it and reads the boxes.
 */
#include "LanguageChangeUI.h"

#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

LanguageChangeUI::LanguageChangeUI(QWidget* parent)
    : QWidget(parent)
{
    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(300, scale), scaled(240, scale));
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, scaled(15, scale));

    m_titleBar = new VersionTitle;
    m_titleBar->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("语言切换"));
    layout->addWidget(m_titleBar);

    auto* choices = new QWidget;
    choices->setFixedSize(scaled(120, scale), scaled(100, scale));
    auto* choiceLayout = new QVBoxLayout(choices);
    auto* chinese = new QCheckBox(QStringLiteral("简体中文"));
    auto* english = new QCheckBox(QStringLiteral("English"));
    chinese->setChecked(true);
    for (QCheckBox* box : {chinese, english}) {
        box->setStyleSheet(WindowStyle::CheckBoxStyle(QStringLiteral("color:#CCCCCC;"), scale));
        box->setFont(WindowStyle::Font(14));
        choiceLayout->addWidget(box);
    }
    m_checkBoxMap.insert(0, chinese);
    m_checkBoxMap.insert(1, english);
    layout->addWidget(choices, 0, Qt::AlignCenter);

    auto* confirm = new QPushButton(QStringLiteral("确认"));
    confirm->setFixedSize(scaled(100, scale), scaled(40, scale));
    confirm->setStyleSheet(
        QStringLiteral("color:#CCCCCC;background-color:#424242;border:2px solid #CCCCCC;border-radius:10px;"));
    confirm->setFont(WindowStyle::Font(14));
    m_pushButtonMap.insert(0, confirm);
    layout->addWidget(confirm, 0, Qt::AlignHCenter);

    // Listens to clicked, not toggled: setChecked() emits toggled only, so the handlers cannot set
    // each other off.
    connect(chinese, &QCheckBox::clicked, this, &LanguageChangeUI::OnChineseClicked);
    connect(english, &QCheckBox::clicked, this, &LanguageChangeUI::OnEnglishClicked);
}

LanguageChangeUI::~LanguageChangeUI() = default;

void LanguageChangeUI::OnChineseClicked()
{
    // The clicked box has its new state by now. With English ticked, a click on Chinese gives box
    // 0 true and box 1 false; a second click gives false and true.
    m_checkBoxMap.get(1)->setChecked(!m_checkBoxMap.get(0)->isChecked());
}

void LanguageChangeUI::OnEnglishClicked()
{
    m_checkBoxMap.get(0)->setChecked(!m_checkBoxMap.get(1)->isChecked());
}
