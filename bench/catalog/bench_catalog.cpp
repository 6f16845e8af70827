// Reads levels of 1,000, 10,000 and 50,000 entries of real archives into the main file tree, offscreen, the way the
// main window browses an archive, and prints the time from the request to the first and to the last row, and the
// longest time the GUI thread was blocked (TreeFillMeasure.h). Each archive holds one folder whose level is read: its
// files, and one folder in a hundred entries. The archives are made once with the engine of the program folder and
// kept in the work folder.
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build/bin/bench_catalog [--repeat N] [work folder]

#include "bench/TreeFillMeasure.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/GuiPlatform.h"
#include "widgets/WindowStyle.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/DeploymentSettings.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

QString Password()
{
    return varnix::DeploymentSettings::current().defaultArchivePassword;
}

// Runs a worker on its own thread to its last signal, with the event loop running.
template <class Worker, class Signal, class Run> void RunToEnd(Worker* worker, Signal last, Run run)
{
    QEventLoop loop;
    QThread* thread = varnix::PrepareWorkerThread(worker, last, run);
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
}

// An archive whose folder "level" holds `count` entries (every hundredth a folder), made once.
QString MakeArchive(const QString& root, int count)
{
    const QString archive = QStringLiteral("%1/level-%2.vnx").arg(root).arg(count);
    if (QFile::exists(archive))
        return archive;
    const QString folder = QStringLiteral("%1/src-%2/level").arg(root).arg(count);
    QDir().mkpath(folder);
    static const char* suffixes[] = {".txt", ".jpg", ".pdf", ".docx", ".dat", "", ".tar.gz", ".log", ".png", ".csv"};
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1/entry-%2").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        if (i % 100 == 99) {
            QDir().mkpath(name);
            continue;
        }
        QFile file(name + QLatin1String(suffixes[i % 10]));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write("some bytes\n");
    }
    int error = -1;
    auto* pack = new varnix::Compress;
    QObject::connect(
        pack, &varnix::Compress::CompressSuccess, pack, [&error](int e) { error = e; }, Qt::DirectConnection);
    RunToEnd(pack, &varnix::Compress::CompressSuccess, [archive, folder](varnix::Compress* w) {
        w->Run(archive, 0, 0, Password(), QStringLiteral("bench"), {folder});
    });
    if (error != 0)
        qFatal("packing %s failed with %d", qPrintable(archive), error);
    return archive;
}

// The id of the folder "level" at the archive's root.
quint32 LevelId(const QString& archive)
{
    varnix::CatalogMap root;
    auto* browse = new varnix::GetVnxFileCatalog;
    QObject::connect(
        browse, &varnix::GetVnxFileCatalog::CatalogMsg, browse, [&root](const varnix::CatalogMap& map) { root = map; },
        Qt::DirectConnection);
    RunToEnd(browse, &varnix::GetVnxFileCatalog::EndGetVnxFileCatalog,
             [archive](varnix::GetVnxFileCatalog* w) { w->Run(archive, Password(), 0); });
    for (auto it = root.cbegin(); it != root.cend(); ++it)
        if (it.value().value(1) == QLatin1String("level"))
            return static_cast<quint32>(it.key());
    qFatal("no level in %s", qPrintable(archive));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installGuiPlatform();
    QStringList arguments = QApplication::arguments().mid(1);
    int repeat = 1;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--repeat")) {
        repeat = qMax(1, arguments.at(1).toInt());
        arguments = arguments.mid(2);
    }
    const QString root
        = arguments.isEmpty() ? QDir::tempPath() + QStringLiteral("/varnix-bench-catalog") : arguments.first();
    QDir().mkpath(root);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("work folder %s, load average %.2f\n", qPrintable(root), load[0]);

    TreeWidgetUI tree;
    tree.resize(1000, 620);
    tree.show();
    FolderListing listing(&tree);
    CatalogReader reader(&listing);
    QCoreApplication::processEvents();

    const QList<int> counts {1000, 10000, 50000};
    QList<QString> archives;
    QList<quint32> levels;
    for (int count : counts) {
        archives.append(MakeArchive(root, count));
        levels.append(LevelId(archives.last()));
    }
    QVector<QVector<bench::FillFigures>> runs(counts.size());
    for (int run = 0; run < repeat; ++run) {
        for (int i = 0; i < counts.size(); ++i) {
            // The request as the main window makes it: the tree emptied, then the level asked for.
            runs[i].append(bench::MeasureTreeFill(listing, tree, [&]() {
                listing.clearTree();
                return reader.read(archives.at(i), Password(), levels.at(i),
                                   {QStringLiteral("2024-01-01 00:00:00"), true, WindowStyle::Font(11)});
            }));
            bench::PrintFill(QStringLiteral("level of %1 entries").arg(counts.at(i)).toUtf8().constData(),
                             runs[i].last());
        }
    }
    if (repeat > 1) {
        std::printf("best of %d runs:\n", repeat);
        for (int i = 0; i < counts.size(); ++i)
            bench::PrintFill(QStringLiteral("level of %1 entries").arg(counts.at(i)).toUtf8().constData(),
                             bench::BestFill(runs.at(i)));
    }
    getloadavg(load, 3);
    std::printf("load average after %.2f\n", load[0]);
    return 0;
}
