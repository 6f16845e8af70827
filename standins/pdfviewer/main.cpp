// The document viewer that the preview starts without arguments once it has placed a PDF in the "pdf" folder of the
// data folder. Every preview writes its document into a new folder of its own there, so the document of this
// preview is the newest one by change time, even when a document of the same name was shown before. The viewer
// finds the data folder as the program does, picks that document and hands it to the desktop's viewer
// (xdg-open, started with an argument list), then ends.
// Exit codes: 0 the document was handed over, 1 no document found, 2 the desktop's viewer could not be started.

#include "core/platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

#include <sys/stat.h>

namespace {

bool Newer(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The newest regular file ending in ".pdf" in the folder and in its direct subfolders; links are not followed.
QString NewestDocument(const QString& folder)
{
    QString newest;
    timespec newestChange {0, 0};
    QStringList folders {folder};
    const QDir::Filters subfolders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QFileInfo& sub : QDir(folder).entryInfoList(subfolders))
        folders.append(sub.absoluteFilePath());
    for (const QString& each : qAsConst(folders)) {
        for (const QFileInfo& file :
             QDir(each).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files | QDir::NoSymLinks)) {
            struct stat facts;
            const QByteArray path = QFile::encodeName(file.absoluteFilePath());
            if (::lstat(path.constData(), &facts) != 0 || !S_ISREG(facts.st_mode))
                continue;
            if (newest.isEmpty() || Newer(facts.st_ctim, newestChange)) {
                newest = file.absoluteFilePath();
                newestChange = facts.st_ctim;
            }
        }
    }
    return newest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString previews = QDir(varnix::SystemAppPaths().dataDir()).filePath(QStringLiteral("pdf"));
    const QString document = NewestDocument(previews);
    if (document.isEmpty()) {
        std::fprintf(stderr, "untitled: no document in %s\n", qPrintable(previews));
        return 1;
    }
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {document})) {
        std::fprintf(stderr, "untitled: xdg-open could not be started\n");
        return 2;
    }
    return 0;
}
