#include "GuiPlatform.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

int WidgetMessageSink::ask(const varnix::MessageBoxRequest& request)
{
    QMessageBox box(static_cast<QMessageBox::Icon>(request.icon), request.title, request.text,
                    static_cast<QMessageBox::StandardButtons>(request.buttons));
    // Texts from the service and from file names are shown as they are, never interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    if (request.defaultButton != varnix::MessageBoxRequest::NoButton)
        box.setDefaultButton(static_cast<QMessageBox::StandardButton>(request.defaultButton));
    return box.exec();
}

double ScreenUiScale::scale() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    return screen->logicalDotsPerInch() / 96.0;
}

void installGuiPlatform()
{
    static WidgetMessageSink sink;
    static ScreenUiScale scale;
    varnix::MessageSink::setInstance(&sink);
    varnix::UiScale::setInstance(&scale);
}
