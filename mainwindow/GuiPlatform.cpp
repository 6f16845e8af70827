/*
 * Puts Qt's message boxes, file dialogs, screen density and desktop services behind the core's
 * platform interfaces. installGuiPlatform registers one object for each interface, and it has to
 * run before code that expects these versions to answer. Requests then arrive as plain values, are
 * turned into Qt calls, and the user's choice goes back as a number or a list of paths.
 */
#include "GuiPlatform.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

int WidgetMessageSink::show(const varnix::MessageBoxRequest& request)
{
    // The casts take the request's numbers as they are, so its icon and button values must stay
    // equal to those of QMessageBox.
    QMessageBox box(static_cast<QMessageBox::Icon>(request.icon), request.title, request.text,
                    static_cast<QMessageBox::StandardButtons>(request.buttons));
    // Texts from the service and from file names are shown as they are, never interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    // With NoButton the choice of a default is left to Qt.
    if (request.defaultButton != varnix::MessageBoxRequest::NoButton)
        box.setDefaultButton(static_cast<QMessageBox::StandardButton>(request.defaultButton));
    return box.exec();
}

QStringList WidgetFileDialogs::choose(const varnix::FileDialogRequest& request)
{
    // A null parent, or one that is no widget, becomes null here and the dialog opens without a
    // parent.
    QWidget* parent = qobject_cast<QWidget*>(request.parent);
    switch (request.kind) {
    case varnix::FileDialogRequest::OpenFile: {
        const QString path = QFileDialog::getOpenFileName(parent, request.caption, request.folder, request.filter);
        // A cancelled dialog gives an empty path. It is returned as an empty list, not as a list
        // holding one empty string, so callers can test isEmpty for every kind.
        return path.isEmpty() ? QStringList() : QStringList {path};
    }
    case varnix::FileDialogRequest::OpenFiles:
        return QFileDialog::getOpenFileNames(parent, request.caption, request.folder, request.filter);
    case varnix::FileDialogRequest::SaveFile: {
        const QString path = QFileDialog::getSaveFileName(parent, request.caption, request.folder, request.filter);
        return path.isEmpty() ? QStringList() : QStringList {path};
    }
    case varnix::FileDialogRequest::ExistingFolder: {
        const QString path = QFileDialog::getExistingDirectory(parent, request.caption, request.folder);
        return path.isEmpty() ? QStringList() : QStringList {path};
    }
    }
    return {};
}

double ScreenUiScale::scale() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // 96 dots per inch count as scale 1.0, so 144 gives 1.5.
    return screen->logicalDotsPerInch() / 96.0;
}

bool DesktopServicesOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void installGuiPlatform()
{
    // The objects are static because the interfaces receive plain pointers to them, which must
    // stay valid after this function returns.
    static WidgetMessageSink sink;
    static WidgetFileDialogs fileDialogs;
    static ScreenUiScale scale;
    varnix::MessageSink::setInstance(&sink);
    varnix::FileDialogs::setInstance(&fileDialogs);
    varnix::UiScale::setInstance(&scale);
    static DesktopServicesOpener opener;
    varnix::DesktopOpener::setInstance(&opener);
}
