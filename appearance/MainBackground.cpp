/*
 * Draws the window's background on one label, as a scaled still picture or a running movie.
 * Start-up, previews, applied choices and resizes end in ShowBackgroundImage or PlayAnimation. A
 * still picture comes from the cache, from a read on the spot, or from a worker thread whose
 * result OnPictureRead takes in; m_wantedPath decides whether that result still counts.
 * m_imagepath and m_appliedColor describe the background in use, and previews leave both alone so
 * that ReturnToApplied can restore it.
 */
#include "MainBackground.h"

#include "BackgroundPicture.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

QString MainBackground::DefaultPicture()
{
    return QStringLiteral(":/Image/029b3e2eede04c5e3309983aa6ae05e.jpg");
}

bool MainBackground::IsGifPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Case counts and only the last dot matters: "a.b.gif" passes, while "a.GIF" and a bare "gif"
    // do not.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1) == QLatin1String("gif");
}

MainBackground::MainBackground(QWidget* window, const QString& imageFolder, const QString& shippedFolder)
    : QObject(window)
    , m_window(window)
    , m_imageFolder(imageFolder)
    , m_shippedFolder(shippedFolder)
{
    m_bkLabel = new QLabel(window);
    m_bkLabel->move(0, 0);
    m_bkLabel->setFixedSize(window->size());
    m_bkLabel->lower();
    // An empty movie lets ShowPicture and StopMovie ask for its state without a null check.
    m_bkMovie = new QMovie(this);
}

MainBackground::~MainBackground() = default;

void MainBackground::ShowStored(const QString& backgroundpath, const QString& originalpath)
{
    m_backgroundFilePath = backgroundpath;
    m_originalpath = originalpath;
    if (backgroundpath.isEmpty()) {
        // The default is recorded as the picture in use, so a resize or the end of a preview has
        // something to show.
        m_imagepath = DefaultPicture();
        ShowBackgroundImage(m_imagepath);
        return;
    }
    m_imagepath = backgroundpath;
    if (IsGifPath(backgroundpath)) {
        // A copy that has gone is played from the file it was made of.
        PlayAnimation(QFileInfo::exists(backgroundpath) ? backgroundpath : originalpath);
        m_isGif = true;
        return;
    }
    ShowBackgroundImage(m_imagepath);
}

bool MainBackground::Probe(const QString& path, QImage& picture, QSize& source) const
{
    source = BackgroundPicture::HeaderSize(path);
    picture = QImage();
    // True with a null picture tells the callers to read later; false means that a read was tried
    // and failed.
    if (!BackgroundPicture::ReadsAtOnce(source))
        return true;
    picture = BackgroundPicture::Read(path, m_window->size());
    return !picture.isNull();
}

void MainBackground::Cache(const QString& path, const QSize& source, const QImage& picture)
{
    m_cachedPath = path;
    m_cachedSource = source;
    m_cachedPicture = picture;
}

bool MainBackground::ShowBackgroundImage(const QString& path)
{
    // A failed read is cached too, with a null picture, so the null test makes the next call try
    // the file again.
    if (path == m_cachedPath && !m_cachedPicture.isNull()) {
        ShowPicture(m_cachedPicture);
        // A window grown beyond the picture read shows it stretched until a sharper read arrives.
        if (BackgroundPicture::Covers(m_cachedPicture.size(), m_cachedSource, m_window->size()))
            ForgetWantedRead();
        else
            ReadLater(path, m_cachedSource);
        return true;
    }
    QImage picture;
    QSize source;
    const bool readable = Probe(path, picture, source);
    // A large picture counts as shown on the strength of its header; the label keeps its content
    // until the read ends.
    if (readable && picture.isNull()) {
        ReadLater(path, source);
        return true;
    }
    ForgetWantedRead();
    Cache(path, source, picture);
    ShowPicture(picture);
    return readable;
}

void MainBackground::ShowPicture(const QImage& picture)
{
    m_bkLabel->clear();
    // Comes before the scaling, which takes its target size from the label.
    FitLabel();
    QPixmap scaled;
    if (!picture.isNull())
        scaled = QPixmap::fromImage(picture.scaled(m_bkLabel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The flag drops only if the movie was still running. Callers that stop it beforehand must
    // settle m_isGif themselves.
    if (m_bkMovie->state() == QMovie::Running) {
        m_bkMovie->stop();
        m_isGif = false;
    }
    if (!scaled.isNull())
        m_bkLabel->setPixmap(scaled);
}

void MainBackground::ReadLater(const QString& path, const QSize& source)
{
    // A new wish overwrites the old one. If B and then C are asked for while A is being read, A's
    // result is discarded, C is read next and B is skipped.
    m_wantedPath = path;
    m_wantedSource = source;
    if (!m_reading)
        StartRead();
}

void MainBackground::ForgetWantedRead()
{
    // The thread is not stopped and m_reading stays true until its result arrives, so no second
    // read starts beside it.
    m_wantedPath.clear();
}

void MainBackground::StartRead()
{
    m_reading = true;
    auto* read = new BackgroundPictureRead;
    // Path and size are taken here and captured by value, so the read itself touches no widget or
    // member.
    const QString path = m_wantedPath;
    const QSize shown = m_window->size();
    QThread* thread = varnix::PrepareWorkerThread(read, &BackgroundPictureRead::done,
                                                  [path, shown](BackgroundPictureRead* r) { r->Run(path, shown); });
    // Queued to the GUI thread; dropped when this background has gone.
    connect(read, &BackgroundPictureRead::done, this,
            [this](const QString& readPath, const QSize&, const QImage& picture) { OnPictureRead(readPath, picture); });
    // Started only after the connection above is made, so the result cannot be missed.
    thread->start();
}

void MainBackground::OnPictureRead(const QString& path, const QImage& picture)
{
    // Cleared before the checks because StartRead, called from two of the branches below, sets it
    // again.
    m_reading = false;
    if (m_wantedPath.isEmpty())
        return;
    if (path != m_wantedPath) {
        StartRead();
        return;
    }
    if (picture.isNull()) {
        // Its header promised a picture; the label keeps what it shows.
        qCDebug(lcAppearance) << "background picture not readable:" << path;
        ForgetWantedRead();
        return;
    }
    // m_wantedSource belongs to this path, since the two were equal in the test above.
    Cache(path, m_wantedSource, picture);
    ShowPicture(picture);
    if (BackgroundPicture::Covers(picture.size(), m_wantedSource, m_window->size()))
        ForgetWantedRead();
    else
        StartRead(); // the window grew while the picture was read
}

void MainBackground::FitLabel()
{
    m_bkLabel->setFixedSize(m_window->size());
}

void MainBackground::StopMovie()
{
    if (m_bkMovie->state() == QMovie::Running)
        m_bkMovie->stop();
}

void MainBackground::PlayAnimation(const QString& path)
{
    // One animation object at a time: the previous one goes before the next is made.
    ForgetWantedRead();
    // Detaches the old movie from the label before it is deleted.
    m_bkLabel->clear();
    m_bkMovie->stop();
    delete m_bkMovie;
    m_bkMovie = new QMovie(path, QByteArray(), this);
    // Set before start(), so the first frame already comes at the window's size.
    m_bkMovie->setScaledSize(m_window->size());
    m_bkMovie->setCacheMode(QMovie::CacheAll);
    FitLabel();
    m_bkLabel->setMovie(m_bkMovie);
    m_bkMovie->start();
}

QString MainBackground::CopyTarget(const QString& picture) const
{
    const QFileInfo source(picture);
    // The canonical path of a missing file or folder is empty; without exists(), two empty paths
    // would match. Only pictures directly in the shipped folder qualify, not those in its
    // subfolders.
    if (!m_shippedFolder.isEmpty() && source.exists()
        && source.canonicalPath() == QFileInfo(m_shippedFolder).canonicalFilePath())
        return picture;
    // Only the file name is kept: "/a/x.png" and "/b/x.png" share one target, and the later copy
    // replaces the earlier.
    return m_imageFolder + QLatin1Char('/') + QFileInfo(picture).fileName();
}

bool MainBackground::CopyIntoImageFolder(const QString& source, const QString& target) const
{
    const QFileInfo targetInfo(target);
    // Source and target are one file when the picture is a shipped one or already lies in the
    // image folder.
    if (targetInfo.exists() && QFileInfo(source).canonicalFilePath() == targetInfo.canonicalFilePath())
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCDebug(lcAppearance) << "background picture not readable:" << source << in.errorString();
        return false;
    }
    // The copy replaces an earlier one of the same name only once it is complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qCDebug(lcAppearance) << "background copy not writable:" << target << out.errorString();
        return false;
    }
    QByteArray block;
    // Copies in blocks of 1 MiB, so memory use does not grow with the file. An empty block means
    // either the end or a read error, which is why the error is checked after the loop.
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    // After cancelWriting() commit() fails and leaves an existing target untouched, so short
    // writes and read errors are reported here as well.
    if (!out.commit()) {
        qCDebug(lcAppearance) << "background copy failed:" << target << out.errorString();
        return false;
    }
    return true;
}

bool MainBackground::ApplyCustom(const QString& picturePath)
{
    const bool gif = IsGifPath(picturePath);
    // An animation is readable when its first frame is; a large still picture when its header is (it is read on a
    // thread of its own then).
    QImage picture;
    QSize source;
    if (gif) {
        picture = BackgroundPicture::Read(picturePath, m_window->size());
        if (picture.isNull())
            return false;
    } else if (!Probe(picturePath, picture, source)) {
        return false;
    }
    // Reading and copying both come before the first change to a member or signal, so a refusal
    // leaves the background in use and the stored paths as they were.
    const QString target = CopyTarget(picturePath);
    if (!CopyIntoImageFolder(picturePath, target))
        return false;

    m_imagepath = picturePath;
    // An empty colour marks a custom picture as the one in use; a leftover tile would win in
    // ReturnToApplied.
    m_appliedColor.clear();
    emit updateiniFile(target);
    emit updateOriginalpath(m_imagepath);
    if (gif) {
        StopMovie();
        m_isGif = true;
        PlayAnimation(picturePath);
    } else {
        if (m_isGif)
            StopMovie();
        m_isGif = false;
        if (picture.isNull()) {
            // Shown from the preview's read when there was one, else read on a thread of its own.
            ShowBackgroundImage(picturePath);
        } else {
            // An older read still under way would otherwise replace this picture on the label when
            // it ends.
            ForgetWantedRead();
            Cache(picturePath, source, picture);
            ShowPicture(picture);
        }
    }
    return true;
}

bool MainBackground::ApplyBackground(QString customPath, const QString& tilePath, bool apply)
{
    // A tile wins when both paths are given.
    if (!tilePath.isEmpty()) {
        if (apply) {
            QImage picture;
            QSize source;
            if (!Probe(tilePath, picture, source))
                return false;
            // Lets ShowBackgroundImage below take the picture from the cache instead of reading
            // the file twice.
            if (!picture.isNull())
                Cache(tilePath, source, picture);
        }
        StopMovie();
        const bool shown = ShowBackgroundImage(tilePath);
        if (!apply) {
            // ReturnToApplied calls back into this method with m_appliedColor, so the comparison
            // ends the recursion when the applied tile itself cannot be read.
            if (!shown && tilePath != m_appliedColor)
                ReturnToApplied();
            return shown;
        }
        m_appliedColor = tilePath;
        m_imagepath = tilePath;
        m_isGif = false;
        emit updateiniFile(tilePath);
        return true;
    }
    if (apply)
        return ApplyCustom(customPath);

    // A preview of a custom picture; without one, the background in use.
    if (customPath.isEmpty())
        customPath = m_imagepath;
    bool shown = false;
    if (IsGifPath(customPath)) {
        shown = !BackgroundPicture::Read(customPath, m_window->size()).isNull();
        // The animation in use is started even if its first frame cannot be read; another one is
        // played only after that test.
        if (shown || customPath == m_imagepath)
            PlayAnimation(customPath);
    } else {
        shown = ShowBackgroundImage(customPath);
    }
    // A pending picture that cannot be read is not shown: the background in use stays.
    if (!shown && customPath != m_imagepath)
        ReturnToApplied();
    return shown;
}

void MainBackground::StorePending(const QString& color, const QString& imagepath)
{
    m_pendingColor = color;
    m_pendingImagepath = imagepath;
}

bool MainBackground::ApplyPending()
{
    return ApplyBackground(m_pendingImagepath, m_pendingColor, true);
}

void MainBackground::PreviewPending()
{
    // The result can be dropped because a failed preview has already brought back the background
    // in use.
    ApplyBackground(m_pendingImagepath, m_pendingColor, false);
}

void MainBackground::ReturnToApplied()
{
    // For an applied tile both arguments hold its path and the tile branch runs; for a custom
    // picture the colour is empty.
    ApplyBackground(m_imagepath, m_appliedColor, false);
    // The background in use decides whether an animation plays, whatever a preview did in between.
    m_isGif = m_appliedColor.isEmpty() && IsGifPath(m_imagepath);
}

void MainBackground::FollowWindowSize()
{
    if (m_isGif) {
        ForgetWantedRead();
        // Attached again because showing a still picture clears the movie from the label.
        m_bkLabel->setMovie(m_bkMovie);
        FitLabel();
        m_bkMovie->setScaledSize(m_window->size());
        m_bkMovie->setCacheMode(QMovie::CacheAll);
        m_bkMovie->start();
        return;
    }
    // Empty until a background has been stored or applied, so an early resize draws nothing.
    // Otherwise the cached picture is rescaled at once, and read again only if the window has
    // outgrown it.
    if (!m_imagepath.isEmpty())
        ShowBackgroundImage(m_imagepath);
}
