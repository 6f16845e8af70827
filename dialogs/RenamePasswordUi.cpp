#include "RenamePasswordUi.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

RenamePasswordUi::RenamePasswordUi(QWidget* parent)
    : QWidget(parent)
{
    auto* caption = new QLabel;
    auto* name = new QLineEdit;
    auto* ok = new QPushButton;
    auto* cancel = new QPushButton;
    m_labelMap.insert(0, caption);
    m_lineEditMap.insert(0, name);
    m_pushButtonMap.insert(0, ok);
    m_pushButtonMap.insert(1, cancel);

    setWindowTitle(QStringLiteral("文件重命名"));
    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(300, scale), scaled(120, scale));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QWidget;
    auto* nameLayout = new QHBoxLayout(nameRow);
    caption->setText(QStringLiteral("文件名:"));
    caption->setStyleSheet(QStringLiteral("font-family:%1;").arg(WindowStyle::PreferredFamily));
    caption->setFont(WindowStyle::Font(12));
    name->setFixedHeight(scaled(30, scale));
    name->setFont(WindowStyle::Font(12));
    nameLayout->addWidget(caption);
    nameLayout->addWidget(name);

    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    ok->setText(QStringLiteral("确认"));
    ok->setFont(WindowStyle::Font(11));
    cancel->setText(QStringLiteral("取消"));
    cancel->setFont(WindowStyle::Font(11));
    buttonLayout->addWidget(ok);
    buttonLayout->addWidget(cancel);

    layout->addWidget(nameRow, 0);
    layout->addWidget(buttonRow, 0, Qt::AlignHCenter);
}
