#include "GuiPlatform.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>

#include <algorithm>

// A box being shown: what it says, and the answer once it has been closed.
struct WidgetMessageSink::OpenBox
{
    QString title;
    QString text;
    QPointer<QMessageBox> box;
    int answer = varnix::MessageBoxRequest::NoButton;
    bool closed = false;
};

int WidgetMessageSink::AnswerOf(OpenBox& open)
{
    // The open box's own wait (exec) lies below this one on the stack and can return only after it; so this wait
    // ends on the box's closing itself, not on the return of its exec.
    QEventLoop wait;
    const auto closed = [&open, &wait](int answer) {
        open.answer = answer;
        open.closed = true;
        wait.quit();
    };
    QObject::connect(open.box.data(), &QDialog::finished, &wait, closed);
    QObject::connect(open.box.data(), &QObject::destroyed, &wait, [&wait]() { wait.quit(); });
    if (!open.closed) {
        // Requests posted before this one may still wait; a new loop delivers them only once the dispatcher is woken
        // (a box's own showing does that, this wait shows nothing).
        wait.wakeUp();
        wait.exec(QEventLoop::DialogExec);
    }
    return open.answer;
}

int WidgetMessageSink::show(const varnix::MessageBoxRequest& request)
{
    for (OpenBox* open : qAsConst(m_open)) {
        if (open->title == request.title && open->text == request.text && open->box && !open->closed)
            return AnswerOf(*open);
    }
    // Made before the box, so it outlives it.
    OpenBox open {request.title, request.text, nullptr};
    QMessageBox box(static_cast<QMessageBox::Icon>(request.icon), request.title, request.text,
                    static_cast<QMessageBox::StandardButtons>(request.buttons));
    // Texts from the service and from file names are shown as they are, never interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    if (request.defaultButton != varnix::MessageBoxRequest::NoButton)
        box.setDefaultButton(static_cast<QMessageBox::StandardButton>(request.defaultButton));
    open.box = &box;
    QObject::connect(&box, &QDialog::finished, &box, [&open](int answer) {
        open.answer = answer;
        open.closed = true;
    });
    m_open.append(&open);
    const int answer = box.exec();
    m_open.removeOne(&open);
    return answer;
}

QList<QUrl> SidebarWithPlaces(QList<QUrl> sidebar, const QList<varnix::FileDialogPlace>& places)
{
    for (const varnix::FileDialogPlace& place : places) {
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(place.folder));
        if (QFileInfo(place.folder).isDir() && !sidebar.contains(url))
            sidebar.append(url);
    }
    return sidebar;
}

void NameSidebarPlaces(QFileDialog* dialog, const QList<varnix::FileDialogPlace>& places)
{
    // The side bar is the dialog's list view of that name; its rows follow sidebarUrls() in order.
    auto* sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    QAbstractItemModel* model = sidebar ? sidebar->model() : nullptr;
    if (!model)
        return;
    const auto name = [dialog, model, places]() {
        const QList<QUrl> urls = dialog->sidebarUrls();
        for (int row = 0; row < urls.size() && row < model->rowCount(); ++row) {
            for (const varnix::FileDialogPlace& place : places) {
                if (place.name.isEmpty() || urls.at(row) != QUrl::fromLocalFile(QDir::cleanPath(place.folder)))
                    continue;
                const QModelIndex index = model->index(row, 0);
                const QString path = QDir::toNativeSeparators(QDir::cleanPath(place.folder));
                // Set only what differs, so the change this makes does not call it again.
                if (index.data(Qt::DisplayRole).toString() != place.name)
                    model->setData(index, place.name, Qt::DisplayRole);
                if (index.data(Qt::ToolTipRole).toString() != path)
                    model->setData(index, path, Qt::ToolTipRole);
            }
        }
    };
    name();
    QObject::connect(model, &QAbstractItemModel::dataChanged, dialog, name);

    // Wide enough for its longest entry, so no name is cut short.
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    const int needed = sidebar->sizeHintForColumn(0) + sidebar->frameWidth() * 2
        + sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar);
    if (splitter && splitter->count() == 2 && splitter->sizes().value(0) < needed) {
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({needed, std::max(total - needed, 0)});
    }
}

QStringList WidgetFileDialogs::choose(const varnix::FileDialogRequest& request)
{
    QWidget* parent = qobject_cast<QWidget*>(request.parent);
    switch (request.kind) {
    case varnix::FileDialogRequest::OpenFile: {
        if (!request.places.isEmpty()) {
            QFileDialog dialog(parent, request.caption, request.folder, request.filter);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setSidebarUrls(SidebarWithPlaces(dialog.sidebarUrls(), request.places));
            NameSidebarPlaces(&dialog, request.places);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return {};
            return {dialog.selectedFiles().first()};
        }
        const QString path = QFileDialog::getOpenFileName(parent, request.caption, request.folder, request.filter);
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
    return screen->logicalDotsPerInch() / 96.0;
}

bool DesktopServicesOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void installGuiPlatform()
{
    static WidgetMessageSink sink;
    static WidgetFileDialogs fileDialogs;
    static ScreenUiScale scale;
    varnix::MessageSink::setInstance(&sink);
    varnix::FileDialogs::setInstance(&fileDialogs);
    varnix::UiScale::setInstance(&scale);
    static DesktopServicesOpener opener;
    varnix::DesktopOpener::setInstance(&opener);
}
