#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

namespace varnix {

// A folder a file dialog offers in its side bar, under a name of its own: two folders of one name (such as two
// "image" folders) are told apart by the names given here.
struct FileDialogPlace
{
    QString folder;
    QString name; // empty: the folder's own name

    bool operator==(const FileDialogPlace& other) const { return folder == other.folder && name == other.name; }
};

// One file dialog: what is asked for, its caption, start folder and name filter.
// The parent is a widget in the widget half (null for a parentless dialog); the core only passes it along.
struct FileDialogRequest
{
    enum Kind { OpenFile, OpenFiles, SaveFile, ExistingFolder };

    Kind kind = OpenFile;
    QObject* parent = nullptr;
    QString caption;
    QString folder;
    QString filter;
    // Folders offered beside the start folder (the places of the dialog's side bar), in this order.
    QList<FileDialogPlace> places;
};

// Every file dialog of the program goes through here, so no headless test can block in a modal loop.
// choose() blocks until the dialog is closed and must be called on the GUI thread.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // The chosen paths; empty when the person cancels. One path at most except for OpenFiles.
    virtual QStringList choose(const FileDialogRequest& request) = 0;

    static FileDialogs& instance();
    static void setInstance(FileDialogs* replacement);
};

// The calls the windows make, in the shape of QFileDialog's static functions. Empty text means cancelled.
QString GetSaveFileName(QObject* parent, const QString& caption, const QString& folder, const QString& filter);
QString GetOpenFileName(QObject* parent, const QString& caption, const QString& folder, const QString& filter,
                        const QList<FileDialogPlace>& places = {});
QStringList GetOpenFileNames(QObject* parent, const QString& caption, const QString& folder, const QString& filter);
QString GetExistingFolder(QObject* parent, const QString& caption, const QString& folder);

// Production without widgets: writes the request to the debug log and answers as if cancelled.
// The widget library installs the real dialogs at start-up.
class NoFileDialogs : public FileDialogs
{
public:
    QStringList choose(const FileDialogRequest& request) override;
};

// Test double: records every request and answers with the next queued answer, else as if cancelled.
// Installs itself for its lifetime. GUI thread only, like the dialogs it stands for.
class RecordingFileDialogs : public FileDialogs
{
public:
    RecordingFileDialogs() { FileDialogs::setInstance(this); }
    ~RecordingFileDialogs() override { FileDialogs::setInstance(nullptr); }
    RecordingFileDialogs(const RecordingFileDialogs&) = delete;
    RecordingFileDialogs& operator=(const RecordingFileDialogs&) = delete;

    QList<FileDialogRequest> requests;

    // The paths the next dialog returns (an empty list answers as a cancel).
    void queueAnswer(const QStringList& paths) { m_answers.push_back(paths); }
    void queueAnswer(const QString& path) { m_answers.push_back(QStringList {path}); }

    QStringList choose(const FileDialogRequest& request) override
    {
        requests.append(request);
        if (m_answers.empty())
            return {};
        QStringList answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

private:
    std::deque<QStringList> m_answers;
};

} // namespace varnix
