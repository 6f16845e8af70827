#pragma once

#include "DocumentPreview.h"
#include "UnpackRequest.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// The preview of an archive entry: a file row of the level shown is extracted, by the unpack road's ExtractEntries,
// into a new private folder under the data folder's "pdf" folder; once that extraction has succeeded the entry is
// shown on a thread of its own, and a failed extraction's folder goes. Each preview has its own folder, so one asked
// for while an earlier one is still under way never touches the earlier one's.
//
// Made by the main window, which keeps it for the whole run. GUI thread only; the viewer's end comes back to it.
class PreviewFlow : public QObject
{
    Q_OBJECT
public:
    // `extract` is the unpack road's ExtractEntries.
    explicit PreviewFlow(EntryExtractor extract, QObject* parent = nullptr);

    // A file row to be viewed: a private folder made and the extraction asked for. An entry whose name is no single
    // path component, or a folder that cannot be made, extracts nothing.
    void RequestPreview(int id, const QString& name);
    // The end of a preview's extraction: shown when extracted, its folder removed otherwise.
    void OnExtractionEnded(const ExtractionResult& result);
    // `file` is shown once `folder` has been extracted (RequestPreview notes every preview it asks for here).
    void AwaitExtraction(const QString& folder, const QString& file);
    // A preview's extraction into `folder` succeeded: the preview waiting for that folder is shown on a thread of
    // its own; nothing when none waits for it.
    void ShowExtracted(const QString& folder);
    // A preview's extraction into `folder` ended without extracting: the folder goes, when a preview waits for it.
    void DropFailedPreview(const QString& folder);

    // The previews under way: the private folder of each -> where its entry will lie once extracted.
    const QHash<QString, QString>& pending() const { return m_previewFiles; }
    // How long the converter and the viewer are waited for (tests shorten them).
    void setWaits(const DocumentPreview::Waits& waits) { m_waits = waits; }

signals:
    // A preview has ended (a DocumentPreview::Outcome). GUI thread.
    void previewEnded(int outcome);

private:
    EntryExtractor m_extract;
    QHash<QString, QString> m_previewFiles;
    DocumentPreview::Waits m_waits;
};
