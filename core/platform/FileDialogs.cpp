/*
 * Turns the windows' dialog calls into one request type and passes it to the installed
 * FileDialogs. The Get functions go through Ask(), which fills the request and calls choose(); the
 * single-path ones then reduce the list with First(). A cancel arrives as an empty list and leaves
 * as a null QString, or as the empty list from GetOpenFileNames().
 */
#include "FileDialogs.h"

#include "Seam.h"

#include <QDebug>

namespace varnix {

using FileDialogsSeam = SeamHolder<FileDialogs, NoFileDialogs>;

FileDialogs& FileDialogs::instance()
{
    return FileDialogsSeam::get();
}
void FileDialogs::setInstance(FileDialogs* replacement)
{
    FileDialogsSeam::set(replacement);
}

namespace {

    QStringList Ask(FileDialogRequest::Kind kind, QObject* parent, const QString& caption, const QString& folder,
                    const QString& filter, const QList<FileDialogPlace>& places = {})
    {
        FileDialogRequest request;
        request.kind = kind;
        request.parent = parent;
        request.caption = caption;
        request.folder = folder;
        request.filter = filter;
        request.places = places;
        return FileDialogs::instance().choose(request);
    }

    QString First(const QStringList& paths)
    {
        // first() must not be called on an empty list, so a cancel is caught here.
        return paths.isEmpty() ? QString() : paths.first();
    }

} // namespace

QString GetSaveFileName(QObject* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return First(Ask(FileDialogRequest::SaveFile, parent, caption, folder, filter));
}

QString GetOpenFileName(QObject* parent, const QString& caption, const QString& folder, const QString& filter,
                        const QList<FileDialogPlace>& places)
{
    return First(Ask(FileDialogRequest::OpenFile, parent, caption, folder, filter, places));
}

QStringList GetOpenFileNames(QObject* parent, const QString& caption, const QString& folder, const QString& filter)
{
    // The list goes back whole, as several files may be chosen.
    return Ask(FileDialogRequest::OpenFiles, parent, caption, folder, filter);
}

QString GetExistingFolder(QObject* parent, const QString& caption, const QString& folder)
{
    // A folder dialog has no use for a name filter, so it stays empty.
    return First(Ask(FileDialogRequest::ExistingFolder, parent, caption, folder, QString()));
}

QStringList NoFileDialogs::choose(const FileDialogRequest& request)
{
    qWarning().noquote() << "[file dialog]" << request.caption << "- no dialogs installed, answered as cancelled";
    return {};
}

} // namespace varnix
