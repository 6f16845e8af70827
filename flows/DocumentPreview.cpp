/*
 * Turns one extracted archive entry into something a PDF viewer can show, waits for the viewer,
 * then trims the private folder the entry lies in. PreviewWorker::Run hands its stored paths to
 * OpenExtractedFile, which picks the route by suffix: a PDF goes straight to the viewer, a listed
 * document passes through the converter first, and other suffixes are dropped. The folder from
 * MakePreviewFolder must exist and hold the entry before that call. The outcome comes back as the
 * return value and leaves the worker through its signal.
 */
#include "DocumentPreview.h"

#include "core/platform/Logging.h"
#include "core/platform/ProcessControl.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace DocumentPreview {

namespace {
    // MakePreviewFolder creates under this name and RemovePreviewFolder refuses a folder whose
    // parent is named otherwise, so both must go on using the same constant.
    const QString PreviewFolderName = QStringLiteral("pdf");

    bool IsPlainFile(const QString& path)
    {
        // isFile() follows a link to its target, so links are ruled out separately: an extracted
        // link could otherwise lead the viewer or converter to a file outside the preview folder.
        const QFileInfo info(path);
        return info.isFile() && !info.isSymLink();
    }

    // Removes everything in the folder but the entry named `keep`.
    void KeepOnly(const QString& folder, const QString& keep)
    {
        const QDir dir(folder);
        // Hidden and system entries are not listed by default and would stay behind without these
        // flags.
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QFileInfo& entry : dir.entryInfoList(all)) {
            if (entry.fileName() == keep)
                continue;
            // A link to a folder takes the other branch, where only the link is removed; recursing
            // through it would empty the folder it points to.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }
} // namespace

const QStringList& ConvertedSuffixes()
{
    static const QStringList suffixes {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("txt"),
                                       QStringLiteral("xls"), QStringLiteral("pptx"), QStringLiteral("xlsx"),
                                       QStringLiteral("odt"), QStringLiteral("rtf"),  QStringLiteral("html"),
                                       QStringLiteral("htm"), QStringLiteral("ods"),  QStringLiteral("csv"),
                                       QStringLiteral("odp"), QStringLiteral("vsd"),  QStringLiteral("vsdx"),
                                       QStringLiteral("odg"), QStringLiteral("tex"),  QStringLiteral("epub")};
    return suffixes;
}

QStringList ConvertArguments(const QString& input, const QString& outputFolder)
{
    return {QStringLiteral("--headless"),
            QStringLiteral("--convert-to"),
            QStringLiteral("pdf"),
            QStringLiteral("--outdir"),
            outputFolder,
            input};
}

// The result says only that the process ended in time, so a caller that needs the PDF must look
// for the file itself, as OpenExtractedFile does.
bool ConvertToPdf(const QString& input, const QString& outputFolder, int waitMs, bool* notFound)
{
    const varnix::ProcessRun run = varnix::ProcessControl::instance().runAndWait(
        QStringLiteral("soffice"), ConvertArguments(input, outputFolder), waitMs);
    if (notFound)
        *notFound = run.notFound;
    const bool inTime = run.started && run.finishedInTime;
    if (inTime)
        qCDebug(lcArchive) << "Conversion process finished successfully.";
    else
        qCDebug(lcArchive) << "Error: Conversion process failed.";
    return inTime;
}

QString FindExtractedFile(const QString& folder)
{
    // The names are matched with case, although the listing below is sorted without it.
    static const QStringList kept {QStringLiteral("CompressPath.txt"), QStringLiteral("mycfg.cof"),
                                   QStringLiteral("tempfile_0.ys")};
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (kept.contains(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        qCDebug(lcArchive) << "Found file: " << path;
        return path;
    }
    return QString();
}

QString ViewerProgram(const QString& programFolder)
{
#ifdef Q_OS_WIN
    return QDir(programFolder).filePath(QStringLiteral("pdfdll/bin/untitled.exe"));
#else
    return QDir(programFolder).filePath(QStringLiteral("pdfdll/bin/untitled"));
#endif
}

QString MakePreviewFolder(const QString& dataFolder)
{
    const QString previews = QDir(dataFolder).filePath(PreviewFolderName);
    if (!QDir().mkpath(previews))
        return QString();
    // A new name every time, made by the system with the owner's rights only.
    QTemporaryDir folder(previews + QStringLiteral("/preview-XXXXXX"));
    // An invalid folder means the system could not create it; the empty result tells the caller
    // that there is no place to extract to.
    if (!folder.isValid())
        return QString();
    // Without this the destructor of the local object would delete the new folder on return,
    // before anything is extracted into it.
    folder.setAutoRemove(false);
    return QDir::cleanPath(folder.path());
}

void RemovePreviewFolder(const QString& previewFolder)
{
    // The checks keep a wrong path from being deleted recursively. For "data/pdf/preview-a1b2c3"
    // the parent is named "pdf" and the folder goes; for "data/pdf" the parent is "data" and
    // nothing happens.
    const QFileInfo info(previewFolder);
    if (previewFolder.isEmpty() || info.isSymLink() || !info.isDir()
        || QFileInfo(info.absolutePath()).fileName() != PreviewFolderName)
        return;
    QDir(previewFolder).removeRecursively();
}

Outcome OpenExtractedFile(const QString& previewFile, const QString& previewFolder, const QString& programFolder,
                          Waits waits)
{
    if (!IsPlainFile(previewFile)) {
        qCDebug(lcArchive) << "nothing extracted to view at" << previewFile;
        RemovePreviewFolder(previewFolder);
        return Outcome::Missing;
    }
    const QFileInfo file(previewFile);
    const QString suffix = file.suffix();
    QString document;
    // This value stands for a suffix that neither branch below takes; such an entry leaves
    // `document` empty, so its folder is removed.
    Outcome outcome = Outcome::NotHandled;
    if (suffix == QLatin1String("pdf")) {
        document = previewFile;
    } else if (ConvertedSuffixes().contains(suffix)) {
        // Looked up before the conversion, while the folder holds no converted PDF. Afterwards
        // "report.pdf" would sort ahead of "report.rtf" and the result would be deleted in place
        // of the source.
        const QString extracted = FindExtractedFile(previewFolder);
        bool notFound = false;
        const bool converted = ConvertToPdf(previewFile, previewFolder + QLatin1Char('/'), waits.convertMs, &notFound);
        // Set as a failure in advance: it stays in force when the converter ran but wrote no PDF,
        // and is replaced only once the viewer has been tried.
        outcome = notFound ? Outcome::NoConverter : Outcome::NotConverted;
        if (converted) {
            if (!extracted.isEmpty() && QFileInfo::exists(extracted))
                QFile::remove(extracted);
            // The converter keeps all but the last suffix, so "report.v2.docx" becomes
            // "report.v2.pdf"; baseName() would give "report" and miss the file.
            const QString converted
                = previewFolder + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".pdf");
            // Without a PDF of its own the viewer would show an older document: it is not started then.
            if (IsPlainFile(converted))
                document = converted;
            else
                qCDebug(lcArchive) << "the converter wrote no PDF:" << converted;
        }
    }
    if (!document.isEmpty()) {
        const varnix::ProcessRun viewer
            = varnix::ProcessControl::instance().runAndWait(ViewerProgram(programFolder), {}, waits.viewerMs);
        // Only the start counts: a viewer still open when its wait runs out is reported as Shown
        // as well.
        outcome = viewer.started ? Outcome::Shown : Outcome::NoViewer;
        KeepOnly(previewFolder, QFileInfo(document).fileName());
    } else {
        RemovePreviewFolder(previewFolder);
    }
    return outcome;
}

} // namespace DocumentPreview

PreviewWorker::PreviewWorker(QString previewFile, QString previewFolder, QString programFolder,
                             DocumentPreview::Waits waits)
    : m_previewFile(std::move(previewFile))
    , m_previewFolder(std::move(previewFolder))
    , m_programFolder(std::move(programFolder))
    , m_waits(waits)
{
}

void PreviewWorker::Run()
{
    const DocumentPreview::Outcome outcome
        = DocumentPreview::OpenExtractedFile(m_previewFile, m_previewFolder, m_programFolder, m_waits);
    // The signal is emitted on every outcome, so a receiver can rely on it to end the thread. A
    // plain int can be queued to another thread without registering a type for it.
    emit PreviewEnded(static_cast<int>(outcome));
}
