#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Viewing one entry of an archive. The entry is extracted into a private folder of its own under the data folder's
// "pdf" folder (never into the data folder itself); a PDF is shown as it is, a document of the preview list is first
// converted to PDF there by the office suite's converter "soffice"; the viewer "pdfdll/bin/untitled" of the program
// folder, given no path, shows the newest PDF of the "pdf" folder, which is this preview's since its folder is new.
// Afterwards the private folder keeps only the PDF shown (the viewer may still be reading it) or goes altogether.
// The functions block for as long as the converter and the viewer run: they belong on a worker thread.

namespace DocumentPreview {

// How long the converter and the viewer are waited for before they are ended.
constexpr int DefaultWaitMs = 30000;

// The suffixes converted before viewing, compared case-sensitively ("pdf" is shown without conversion).
const QStringList& ConvertedSuffixes();

// The converter's arguments: headless conversion of `input` to PDF into `outputFolder` (given with a trailing "/").
QStringList ConvertArguments(const QString& input, const QString& outputFolder);

// Runs the converter; true when it ended within `waitMs` (its exit code does not count), false when it could not be
// started or was still running then (it is ended). Logs the outcome. `notFound`, when given, tells whether the
// converter could not be started at all.
bool ConvertToPdf(const QString& input, const QString& outputFolder, int waitMs = DefaultWaitMs,
                  bool* notFound = nullptr);

// The first plain file of the folder in name order ignoring case, hidden files and the data folder's own files
// ("CompressPath.txt", "mycfg.cof", "tempfile_0.ys") left out; empty when there is none.
QString FindExtractedFile(const QString& folder);

// The viewer program of a program folder.
QString ViewerProgram(const QString& programFolder);

// Makes the private folder of one preview: a new folder, readable by the user alone, in the "pdf" folder of the data
// folder (made when missing). Empty when it cannot be made.
QString MakePreviewFolder(const QString& dataFolder);
// Removes a preview's private folder with everything in it; only a folder directly inside a "pdf" folder is touched.
void RemovePreviewFolder(const QString& previewFolder);

enum class Outcome {
    Missing, // no file was extracted at the expected place
    Shown, // the viewer ran
    NoViewer, // a PDF was ready but the viewer could not be started
    NotConverted, // the converter failed, was too slow, or wrote no PDF
    NoConverter, // the converter could not be found: the office suite is not installed
    NotHandled, // a suffix that is neither "pdf" nor on the list
};

struct Waits
{
    int convertMs = DefaultWaitMs;
    int viewerMs = DefaultWaitMs;
};

// Shows `previewFile`, an entry extracted into `previewFolder`, then cleans the folder.
Outcome OpenExtractedFile(const QString& previewFile, const QString& previewFolder, const QString& programFolder,
                          Waits waits = Waits());

} // namespace DocumentPreview

// One preview on a thread of its own: created without a parent, moved onto a new thread whose start calls Run();
// PreviewEnded is its last signal.
class PreviewWorker : public QObject
{
    Q_OBJECT
public:
    PreviewWorker(QString previewFile, QString previewFolder, QString programFolder, DocumentPreview::Waits waits);
    void Run();

signals:
    void PreviewEnded(int outcome); // a DocumentPreview::Outcome

private:
    QString m_previewFile;
    QString m_previewFolder;
    QString m_programFolder;
    DocumentPreview::Waits m_waits;
};
