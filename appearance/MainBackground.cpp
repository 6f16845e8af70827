#include "MainBackground.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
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
    m_bkMovie = new QMovie(this);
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

QImage MainBackground::LoadPicture(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    reader.setAutoDetectImageFormat(true);
    return reader.read();
}

bool MainBackground::ShowBackgroundImage(const QString& path)
{
    if (path != m_cachedPath || m_cachedPicture.isNull()) {
        m_cachedPicture = LoadPicture(path);
        m_cachedPath = path;
    }
    ShowPicture(m_cachedPicture);
    return !m_cachedPicture.isNull();
}

void MainBackground::ShowPicture(const QImage& picture)
{
    m_bkLabel->clear();
    FitLabel();
    QPixmap scaled;
    if (!picture.isNull())
        scaled = QPixmap::fromImage(picture.scaled(m_bkLabel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (m_bkMovie->state() == QMovie::Running) {
        m_bkMovie->stop();
        m_isGif = false;
    }
    if (!scaled.isNull())
        m_bkLabel->setPixmap(scaled);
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
    m_bkLabel->clear();
    m_bkMovie->stop();
    delete m_bkMovie;
    m_bkMovie = new QMovie(path, QByteArray(), this);
    m_bkMovie->setScaledSize(m_window->size());
    m_bkMovie->setCacheMode(QMovie::CacheAll);
    FitLabel();
    m_bkLabel->setMovie(m_bkMovie);
    m_bkMovie->start();
}

QString MainBackground::CopyTarget(const QString& picture) const
{
    const QFileInfo source(picture);
    if (!m_shippedFolder.isEmpty() && source.exists()
        && source.canonicalPath() == QFileInfo(m_shippedFolder).canonicalFilePath())
        return picture;
    return m_imageFolder + QLatin1Char('/') + QFileInfo(picture).fileName();
}

bool MainBackground::CopyIntoImageFolder(const QString& source, const QString& target) const
{
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && QFileInfo(source).canonicalFilePath() == targetInfo.canonicalFilePath())
        return true;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "background picture not readable:" << source << in.errorString();
        return false;
    }
    // The copy replaces an earlier one of the same name only once it is complete.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qDebug() << "background copy not writable:" << target << out.errorString();
        return false;
    }
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty()) {
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            break;
        }
    }
    if (in.error() != QFileDevice::NoError)
        out.cancelWriting();
    if (!out.commit()) {
        qDebug() << "background copy failed:" << target << out.errorString();
        return false;
    }
    return true;
}

bool MainBackground::ApplyCustom(const QString& picturePath)
{
    const bool gif = IsGifPath(picturePath);
    // An animation is readable when its first frame is.
    const QImage picture = LoadPicture(picturePath);
    if (picture.isNull())
        return false;
    const QString target = CopyTarget(picturePath);
    if (!CopyIntoImageFolder(picturePath, target))
        return false;

    m_imagepath = picturePath;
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
        m_cachedPath = picturePath;
        m_cachedPicture = picture;
        ShowPicture(picture);
    }
    return true;
}

bool MainBackground::ApplyBackground(QString customPath, const QString& tilePath, bool apply)
{
    if (!tilePath.isEmpty()) {
        if (apply) {
            const QImage picture = LoadPicture(tilePath);
            if (picture.isNull())
                return false;
            m_cachedPath = tilePath;
            m_cachedPicture = picture;
        }
        StopMovie();
        m_bkLabel->clear();
        const bool shown = ShowBackgroundImage(tilePath);
        if (!apply) {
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
        shown = !LoadPicture(customPath).isNull();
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
    ApplyBackground(m_imagepath, m_appliedColor, false);
    // The background in use decides whether an animation plays, whatever a preview did in between.
    m_isGif = m_appliedColor.isEmpty() && IsGifPath(m_imagepath);
}

void MainBackground::FollowWindowSize()
{
    if (m_isGif) {
        m_bkLabel->setMovie(m_bkMovie);
        FitLabel();
        m_bkMovie->setScaledSize(m_window->size());
        m_bkMovie->setCacheMode(QMovie::CacheAll);
        m_bkMovie->start();
        return;
    }
    if (!m_imagepath.isEmpty())
        ShowBackgroundImage(m_imagepath);
}
