#include "MainBackground.h"

#include "BackgroundAnimation.h"
#include "BackgroundPicture.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/Logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

QString MainBackground::DefaultPicture()
{
    return QStringLiteral(":/Image/029b3e2eede04c5e3309983aa6ae05e.jpg");
}

bool MainBackground::IsGifPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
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
    m_bkMovie = new BackgroundAnimation(QString(), this);
}

MainBackground::~MainBackground() = default;

void MainBackground::ShowStored(const QString& backgroundpath, const QString& originalpath)
{
    m_backgroundFilePath = backgroundpath;
    m_originalpath = originalpath;
    if (backgroundpath.isEmpty()) {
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
    m_shownPath = path;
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
    FitLabel();
    QPixmap scaled;
    if (!picture.isNull())
        scaled = QPixmap::fromImage(picture.scaled(m_bkLabel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (m_bkMovie->state() == BackgroundAnimation::Running) {
        m_bkMovie->stop();
        m_isGif = false;
    }
    if (!scaled.isNull())
        m_bkLabel->setPixmap(scaled);
}

void MainBackground::ReadLater(const QString& path, const QSize& source)
{
    m_wantedPath = path;
    m_wantedSource = source;
    if (!m_reading)
        StartRead();
}

void MainBackground::ForgetWantedRead()
{
    m_wantedPath.clear();
}

void MainBackground::StartRead()
{
    m_reading = true;
    auto* read = new BackgroundPictureRead;
    const QString path = m_wantedPath;
    const QSize shown = m_window->size();
    QThread* thread = varnix::PrepareWorkerThread(read, &BackgroundPictureRead::done,
                                                  [path, shown](BackgroundPictureRead* r) { r->Run(path, shown); });
    // Queued to the GUI thread; dropped when this background has gone.
    connect(read, &BackgroundPictureRead::done, this,
            [this](const QString& readPath, const QSize&, const QImage& picture) { OnPictureRead(readPath, picture); });
    thread->start();
}

void MainBackground::OnPictureRead(const QString& path, const QImage& picture)
{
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
    if (m_bkMovie->state() == BackgroundAnimation::Running)
        m_bkMovie->stop();
}

void MainBackground::PlayAnimation(const QString& path)
{
    m_shownPath = path;
    ForgetWantedRead();
    FitLabel();
    // The animation that plays already goes on (a preview that is then applied, the chooser's return).
    if (m_bkMovie->fileName() == path && m_bkMovie->state() == BackgroundAnimation::Running) {
        m_bkMovie->setScaledSize(m_window->size());
        return;
    }
    // One animation object at a time: the previous one goes before the next is made. The label shows what it shows
    // until the first frame is read.
    m_bkMovie->stop();
    delete m_bkMovie;
    m_bkMovie = new BackgroundAnimation(path, this);
    connect(m_bkMovie, &BackgroundAnimation::frameChanged, m_bkLabel,
            [label = m_bkLabel](const QImage& frame) { label->setPixmap(QPixmap::fromImage(frame)); });
    m_bkMovie->setScaledSize(m_window->size());
    m_bkMovie->start();
}

bool MainBackground::isBusy() const
{
    return m_reading || isApplying() || (m_bkMovie->state() == BackgroundAnimation::Running && m_bkMovie->isBusy());
}

QString MainBackground::CopyTarget(const QString& picture) const
{
    const QFileInfo source(picture);
    if (!m_shippedFolder.isEmpty() && source.exists()
        && source.canonicalPath() == QFileInfo(m_shippedFolder).canonicalFilePath())
        return picture;
    return m_imageFolder + QLatin1Char('/') + QFileInfo(picture).fileName();
}

bool MainBackground::ApplyCustom(const QString& picturePath)
{
    PendingApply apply;
    apply.picture = picturePath;
    apply.gif = IsGifPath(picturePath);
    // An animation is judged by its header here and by its frames on the copy's thread; a still picture as a preview
    // judges it (a large one by its header, read on a thread of its own then).
    if (apply.gif) {
        apply.source = BackgroundPicture::HeaderSize(picturePath);
        if (!apply.source.isValid())
            return false;
        apply.gifLarge = qint64(apply.source.width()) * apply.source.height() > BackgroundPicture::AnimationLimit;
    } else if (!Probe(picturePath, apply.image, apply.source)) {
        return false;
    }
    apply.target = CopyTarget(picturePath);
    const QFileInfo target(apply.target);
    apply.copies = !(target.exists() && QFileInfo(picturePath).canonicalFilePath() == target.canonicalFilePath());
    apply.ticket = ++m_lastTicket;
    if (!apply.copies && !apply.gif) {
        m_applying = PendingApply();
        FinishApply(apply);
        return true;
    }
    // The picture is shown meanwhile; it is applied and stored once it is ready.
    m_applying = apply;
    ShowPendingApply();
    StartCopy();
    return true;
}

void MainBackground::ShowPendingApply()
{
    if (m_applying.gif) {
        PlayAnimation(m_applying.picture);
    } else {
        StopMovie();
        if (!m_applying.image.isNull() && m_cachedPath != m_applying.picture)
            Cache(m_applying.picture, m_applying.source, m_applying.image);
        ShowBackgroundImage(m_applying.picture);
    }
    m_isGif = m_applying.gif;
}

void MainBackground::StartCopy()
{
    if (m_copying) {
        m_copyWanted = true;
        return;
    }
    m_copying = true;
    const PendingApply apply = m_applying;
    auto* copy = new BackgroundPictureCopy;
    using Check = BackgroundPictureCopy::Check;
    const Check check = !apply.gif ? Check::None : apply.gifLarge ? Check::Frames : Check::FirstFrame;
    QThread* thread
        = varnix::PrepareWorkerThread(copy, &BackgroundPictureCopy::done, [apply, check](BackgroundPictureCopy* c) {
              c->Run(apply.picture, apply.copies ? apply.target : QString(), check);
          });
    // Queued to the GUI thread; dropped when this background has gone.
    connect(copy, &BackgroundPictureCopy::done, this,
            [this, ticket = apply.ticket](bool ready) { OnCopied(ticket, ready); });
    thread->start();
}

void MainBackground::OnCopied(quint64 ticket, bool ready)
{
    m_copying = false;
    if (m_copyWanted) {
        m_copyWanted = false;
        if (isApplying() && m_applying.ticket != ticket) {
            StartCopy();
            return;
        }
    }
    if (!isApplying() || ticket != m_applying.ticket)
        return; // a later choice was applied meanwhile
    const PendingApply apply = m_applying;
    m_applying = PendingApply();
    if (!ready) {
        ReturnToApplied();
        emit applyFailed();
        return;
    }
    FinishApply(apply);
}

void MainBackground::DropPendingApply()
{
    m_applying = PendingApply();
    ++m_lastTicket;
}

void MainBackground::FinishApply(const PendingApply& apply)
{
    m_imagepath = apply.picture;
    m_appliedColor.clear();
    emit updateiniFile(apply.target);
    emit updateOriginalpath(m_imagepath);
    if (m_shownPath != apply.picture) {
        // Something else is previewed now: it stays, and the chooser's return shows the picture applied.
        m_isGif = apply.gif;
        if (!apply.image.isNull())
            Cache(apply.picture, apply.source, apply.image);
        return;
    }
    if (apply.gif) {
        m_isGif = true;
        PlayAnimation(apply.picture);
        return;
    }
    if (m_isGif)
        StopMovie();
    m_isGif = false;
    if (apply.image.isNull()) {
        // Shown from the preview's read when there was one, else read on a thread of its own.
        ShowBackgroundImage(apply.picture);
    } else {
        ForgetWantedRead();
        Cache(apply.picture, apply.source, apply.image);
        ShowPicture(apply.image);
    }
}

bool MainBackground::ApplyBackground(QString customPath, const QString& tilePath, bool apply)
{
    if (!tilePath.isEmpty()) {
        if (apply) {
            QImage picture;
            QSize source;
            if (!Probe(tilePath, picture, source))
                return false;
            if (!picture.isNull())
                Cache(tilePath, source, picture);
        }
        StopMovie();
        const bool shown = ShowBackgroundImage(tilePath);
        if (!apply) {
            if (!shown && tilePath != m_appliedColor)
                ReturnToApplied();
            return shown;
        }
        DropPendingApply();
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
        // Judged by its header: its frames are read on a thread of its own.
        shown = BackgroundPicture::HeaderSize(customPath).isValid();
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
    ApplyBackground(m_pendingImagepath, m_pendingColor, false);
}

void MainBackground::ReturnToApplied()
{
    if (isApplying()) {
        // A custom picture being copied stays shown until it is applied.
        ShowPendingApply();
        return;
    }
    ApplyBackground(m_imagepath, m_appliedColor, false);
    // The background in use decides whether an animation plays, whatever a preview did in between.
    m_isGif = m_appliedColor.isEmpty() && IsGifPath(m_imagepath);
}

void MainBackground::FollowWindowSize()
{
    if (m_isGif) {
        ForgetWantedRead();
        FitLabel();
        m_bkMovie->setScaledSize(m_window->size());
        m_bkMovie->start();
        return;
    }
    if (!m_imagepath.isEmpty())
        ShowBackgroundImage(m_imagepath);
}
