#include "DialogParts.h"

#include "widgets/WindowStyle.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

using WindowStyle::scaled;

namespace DialogParts {

QString TabStyle()
{
    return QStringLiteral("QTabWidget {    background-color: #424242;} QTabWidget::pane {    border: 1px solid gray;"
                          "    background-color: #424242;} QTabBar::tab {    background-color: #585e65;    color: "
                          "white;} QTabBar::tab:selected {    background-color: #767676;    color: #CCCCCC;} "
                          "QTabBar::tab:hover {    background-color: #646464;}");
}

QString NameComboStyle(double scale)
{
    return QStringLiteral("font-size: %1px; color: %2;border: %3;background-color: %4;")
        .arg(scaled(15, scale))
        .arg(WindowStyle::LightText, QStringLiteral("1px solid gray"), WindowStyle::PanelBackground);
}

QString BottomButtonStyle()
{
    return QStringLiteral("background-color:#424242;color:#CCCCCC;border: 1px solid gray;");
}

QString BrowseButtonStyle()
{
    return QStringLiteral("background-color:#424242;border: 1px solid gray;color:#CCCCCC;");
}

QWidget* DeviceRow(int width, QLabel* caption, int captionPointSize, QLineEdit* field, int fieldPointSize, double scale)
{
    auto* row = new QWidget;
    row->setFixedWidth(scaled(width, scale));
    caption->setFixedWidth(scaled(90, scale));
    caption->setStyleSheet(QStringLiteral("color:#CCCCCC;"));
    caption->setFont(WindowStyle::Font(captionPointSize));
    field->setReadOnly(true);
    field->setStyleSheet(QStringLiteral("border: none;background-color:#424242;color:#CCCCCC;"));
    field->setFont(WindowStyle::Font(fieldPointSize));
    auto* layout = new QHBoxLayout(row);
    // No margins above and below: six rows share a page, and a caption needs the whole height of its line.
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), 0, margins.right(), 0);
    layout->addWidget(caption);
    layout->addWidget(field);
    return row;
}

QWidget* BottomRow(QLabel* tip, QPushButton* ok, QPushButton* cancel, double scale, bool tipAlignedRight)
{
    for (QPushButton* button : {ok, cancel}) {
        button->setFixedSize(scaled(65, scale), scaled(30, scale));
        button->setStyleSheet(BottomButtonStyle());
        button->setFont(WindowStyle::Font(13));
    }
    tip->setFont(WindowStyle::Font(10));
    tip->setStyleSheet(QStringLiteral("color:white;"));

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setDirection(QBoxLayout::RightToLeft);
    layout->addWidget(cancel);
    layout->addWidget(ok);
    layout->addStretch();
    if (tipAlignedRight)
        layout->addWidget(tip, 0, Qt::AlignRight);
    else
        layout->addWidget(tip);
    return row;
}

QLabel* Separator(double scale)
{
    auto* line = new QLabel;
    line->setFixedSize(scaled(370, scale), scaled(2, scale));
    line->setPixmap(
        QPixmap(QStringLiteral(":/Line.png")).scaled(line->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return line;
}

QString EyePicture(bool textShown)
{
    return textShown ? QStringLiteral(":/CanSee.png") : QStringLiteral(":/NoSee.png");
}

namespace {

    QIcon EyeIcon(bool textShown)
    {
        QIcon icon;
        icon.addPixmap(QPixmap(EyePicture(textShown)), QIcon::Normal, QIcon::Off);
        return icon;
    }

    void PlaceEye(const EyeButton& eye, double scale)
    {
        eye.layout->setContentsMargins(eye.leftMargin, 0, scaled(3, scale), 0);
        eye.layout->addWidget(eye.button, 0, Qt::AlignRight);
    }

} // namespace

EyeButton AddEyeButton(QLineEdit* field, int leftMargin, double scale)
{
    EyeButton eye;
    eye.button = new QPushButton;
    eye.button->setFixedSize(scaled(28, scale), scaled(17, scale));
    eye.button->setStyleSheet(QStringLiteral("border:0px"));
    eye.button->setFlat(true);
    eye.button->setIcon(EyeIcon(false));
    eye.layout = new QHBoxLayout(field);
    eye.leftMargin = leftMargin;
    PlaceEye(eye, scale);
    return eye;
}

void ToggleEcho(QLineEdit* field, const EyeButton& eye, double scale)
{
    const bool show = field->echoMode() == QLineEdit::Password;
    field->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    eye.button->setIcon(EyeIcon(show));
    // Adding the button again moves it to the end of the inner layout, at the field's right edge.
    PlaceEye(eye, scale);
}

} // namespace DialogParts
