#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class BackgroundAnimation;
class QLabel;
class QWidget;

// The main window's background: a picture, or an animated GIF, stretched over the whole window on a label beneath
// every other child. It shows the stored background at start, follows the window's size, previews and applies the
// skin chooser's choices, copies a custom picture into the image folder and reports what to store. A picture that
// cannot be read or copied is never applied: the background in use and the stored settings stay. Made by the main
// window, with the window as its parent; GUI thread only, and nothing large is read or copied on it:
// - a still picture is read at the window's size, never larger; one of more than a few million pixels is read on a
//   thread of its own (judged readable by its header), and the background in use stays until it is read;
// - an animation plays from frames read on a thread of its own (BackgroundAnimation); the picture shown stays until
//   its first frame is read;
// - a custom picture is copied into the image folder on a thread of its own (an animation's first frame read there
//   first); it is applied, and stored, once the copy is complete, and shown meanwhile. A copy that fails applies
//   nothing and reports applyFailed.
class MainBackground : public QObject
{
    Q_OBJECT

public:
    // The default background, also the first tile.
    static QString DefaultPicture();
    // The suffix test of the background rules: the part after the last dot is exactly "gif".
    static bool IsGifPath(const QString& path);

    // Creates the label (a child of `window` at its top-left corner, lowered beneath the other children, at the
    // window's size) and an empty animation. `imageFolder` receives copies of custom pictures; a picture that lies in
    // `imageFolder` or in `shippedFolder` (the program's own pictures) is used where it is, without a copy.
    MainBackground(QWidget* window, const QString& imageFolder, const QString& shippedFolder = QString());
    ~MainBackground() override;

    // Start-up: shows the stored background (`backgroundpath`, `originalpath` as read from the store).
    void ShowStored(const QString& backgroundpath, const QString& originalpath);

    // Shows the picture at `path` as a still background, scaled to the window; false (label left empty) when it
    // cannot be read.
    bool ShowBackgroundImage(const QString& path);

    // Previews (apply false) or applies a choice: a non-empty `tilePath` is a tile, otherwise `customPath` is the
    // picture. Returns false when an applied picture cannot be read (nothing changed then), or when a previewed one
    // cannot be read (the background in use is shown again). A custom picture that must be copied first is applied
    // once the copy is complete (isApplying() until then); a later choice applied meanwhile wins over it.
    bool ApplyBackground(QString customPath, const QString& tilePath, bool apply);

    // The chooser's choice: kept as the pending choice, then applied (false when refused) or previewed.
    void StorePending(const QString& color, const QString& imagepath);
    bool ApplyPending();
    void PreviewPending();
    // Shows the background in use again (the chooser closed).
    void ReturnToApplied();
    // Follows a resize of the window: an animation keeps playing at the new size, a still picture in use is shown
    // again at the new size.
    void FollowWindowSize();

    // True while a large picture is read on a thread of its own; the label shows it once the read ends.
    bool isReading() const { return m_reading; }
    // True while a custom picture is made ready (copied) to be applied.
    bool isApplying() const { return m_applying.ticket != 0; }
    // True while anything chosen or stored is still on its way to the label: a read, a copy, an animation's first
    // frame.
    bool isBusy() const;

    QLabel* bkLabel() const { return m_bkLabel; }
    BackgroundAnimation* bkMovie() const { return m_bkMovie; }
    const QString& imagepath() const { return m_imagepath; }
    const QString& appliedColor() const { return m_appliedColor; }
    const QString& pendingColor() const { return m_pendingColor; }
    const QString& pendingImagepath() const { return m_pendingImagepath; }
    const QString& backgroundFilePath() const { return m_backgroundFilePath; }
    const QString& originalpath() const { return m_originalpath; }
    bool BKIsGif() const { return m_isGif; }
    // The path of the custom picture's copy in the image folder; the picture itself when it is a shipped one.
    QString CopyTarget(const QString& picture) const;

signals:
    // The applied background to store as `backgroundpath` (a tile's picture or the copy of a custom one) and, for a
    // custom picture, the chosen file to store as `originalpath`.
    void updateiniFile(QString backgroundpath);
    void updateOriginalpath(QString Originalpath);
    // A custom picture accepted by ApplyBackground could not be copied (or its animation's frames read): nothing was
    // applied or stored, and the background in use is shown again.
    void applyFailed();

private:
    // Whether the still picture at `path` can be shown: a small one is read at once into `picture` (null when it
    // cannot be read), a large one is judged by its header and left null, to be read on a thread of its own.
    bool Probe(const QString& path, QImage& picture, QSize& source) const;
    void Cache(const QString& path, const QSize& source, const QImage& picture);
    void ShowPicture(const QImage& picture);
    // Asks for the picture at `path` read for the window's size on a thread of its own; the label keeps what it
    // shows until the read ends. One read runs at a time; the latest wish is read next.
    void ReadLater(const QString& path, const QSize& source);
    // The label shows something else now: a read under way is dropped when it ends.
    void ForgetWantedRead();
    void StartRead();
    void OnPictureRead(const QString& path, const QImage& picture);
    void PlayAnimation(const QString& path);
    void StopMovie();
    void FitLabel();
    bool ApplyCustom(const QString& picturePath);

    // A custom picture on its way to being applied.
    struct PendingApply
    {
        QString picture; // the chosen file
        QString target; // its copy in the image folder (the file itself when it is used where it lies)
        QImage image; // a small still picture, read already
        QSize source;
        bool gif = false;
        bool copies = false;
        bool gifLarge = false; // an animation too large to play: only its structure is checked
        quint64 ticket = 0; // 0: none
    };
    void FinishApply(const PendingApply& apply);
    // Shows the custom picture on its way (a read or an animation of its own).
    void ShowPendingApply();
    // A later choice applied: a custom picture still on its way is dropped when its copy ends.
    void DropPendingApply();
    // One copy at a time: the latest pending picture is copied once the copy under way has ended.
    void StartCopy();
    void OnCopied(quint64 ticket, bool ready);

    QWidget* m_window;
    QString m_imageFolder;
    QString m_shippedFolder;
    QString m_imagepath;
    QString m_backgroundFilePath;
    QString m_originalpath;
    QString m_pendingImagepath;
    QString m_pendingColor;
    QString m_appliedColor;
    BackgroundAnimation* m_bkMovie = nullptr;
    bool m_isGif = false;
    QLabel* m_bkLabel = nullptr;
    // The still picture read last (for the window's size then), its path and its own size, so a resize does not
    // read the file again unless the window outgrew the picture read.
    QString m_cachedPath;
    QSize m_cachedSource;
    QImage m_cachedPicture;
    // The large picture to be read on a thread of its own (empty path: none) and whether a read runs.
    QString m_wantedPath;
    QSize m_wantedSource;
    bool m_reading = false;
    // The picture or animation the label was last asked to show.
    QString m_shownPath;
    PendingApply m_applying;
    quint64 m_lastTicket = 0;
    bool m_copying = false;
    bool m_copyWanted = false;
};
