#include "OneFieldWindow.h"

#include "widgets/WindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using WindowStyle::scaled;

OneFieldWindow::OneFieldWindow(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    m_labelMap.insert(CaptionLabel, new QLabel);
    m_lineEditMap.insert(FieldEdit, new QLineEdit);
    m_pushButtonMap.insert(OkButton, new QPushButton);
    m_pushButtonMap.insert(CancelButton, new QPushButton);

    setWindowTitle(title);
    const double scale = WindowStyle::uiScale();
    setFixedSize(scaled(300, scale), scaled(120, scale));
}

void OneFieldWindow::PlaceRows(QWidget* fieldRow, Qt::Alignment alignment)
{
    auto* layout = new QVBoxLayout(this);

    auto* buttonRow = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    QPushButton* ok = m_pushButtonMap.get(OkButton);
    QPushButton* cancel = m_pushButtonMap.get(CancelButton);
    ok->setText(QStringLiteral("确认"));
    ok->setFont(WindowStyle::Font(11));
    cancel->setText(QStringLiteral("取消"));
    cancel->setFont(WindowStyle::Font(11));
    buttonLayout->addWidget(ok);
    buttonLayout->addWidget(cancel);

    layout->addWidget(fieldRow, 0, alignment);
    layout->addWidget(buttonRow, 0, Qt::AlignHCenter);
}
