#pragma once

#include "core/platform/DesktopOpener.h"
#include "core/platform/FileDialogs.h"
#include "core/platform/MessageSink.h"
#include "core/platform/UiScale.h"

#include <QList>
#include <QUrl>

class QFileDialog;

// The widget side of the platform seams: real message boxes, real file dialogs, the screen's scale and the desktop's
// openings.
// installGuiPlatform() is called once by each program's main after the application object exists.

// Shows a parentless QMessageBox with plain text and waits for it (GUI thread). One box per failure at a time: a box
// whose title and text equal those of a box already open is not opened again; its caller waits for the open box
// instead and gets the button that closed it, as if it had been its own (a posted box stays pending until then).
class WidgetMessageSink : public varnix::MessageSink
{
public:
    // The boxes open now (those of this sink).
    int openBoxes() const { return m_open.size(); }

protected:
    int show(const varnix::MessageBoxRequest& request) override;

private:
    struct OpenBox;
    // Waits for `open` to be closed and returns its answer.
    static int AnswerOf(OpenBox& open);

    QList<OpenBox*> m_open;
};

// The dialog's side bar with the request's places added after its own entries: existing folders only, each once.
QList<QUrl> SidebarWithPlaces(QList<QUrl> sidebar, const QList<varnix::FileDialogPlace>& places);

// Shows the places that have names under their names (and their paths as tool tips) in the dialog's side bar, and
// keeps them so: the side bar names an entry after its folder again whenever the folder changes on disk. The side
// bar is widened to its longest entry.
void NameSidebarPlaces(QFileDialog* dialog, const QList<varnix::FileDialogPlace>& places);

// Opens QFileDialog's static dialogs with the request's parent widget (or none) and waits for them (GUI thread); a
// request with places gets a dialog of its own whose side bar offers them.
class WidgetFileDialogs : public varnix::FileDialogs
{
public:
    QStringList choose(const varnix::FileDialogRequest& request) override;
};

// The primary screen's logical dpi / 96; 1.0 without a screen.
class ScreenUiScale : public varnix::UiScale
{
public:
    double scale() const override;
};

// Opens addresses through QDesktopServices (GUI thread).
class DesktopServicesOpener : public varnix::DesktopOpener
{
public:
    bool openUrl(const QUrl& url) override;
};

void installGuiPlatform();
