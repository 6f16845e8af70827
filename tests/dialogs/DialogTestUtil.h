#pragma once

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace varnix::test {

// The eye button that a password field carries inside it.
inline QPushButton* EyeButtonOf(QLineEdit* field)
{
    return field->findChild<QPushButton*>();
}

// True when the button shows the picture at `path` (compared pixel by pixel at the picture's own size).
inline bool ShowsPicture(const QPushButton* button, const QString& path)
{
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage shown
        = button->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return !expected.isNull() && shown == expected;
}

} // namespace varnix::test
