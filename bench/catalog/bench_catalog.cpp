// Reads levels of 1,000, 10,000 and 50,000 entries of real archives into the main file tree, offscreen, the way the
// main window browses an archive, and prints the time from the request to the first and to the last row, and the
// longest time the GUI thread was blocked (the largest gap between the ticks of a 1 ms timer; "busy" is the
// processor time the GUI thread itself used within that gap). Each archive holds one folder whose level is read: its
// files, and one folder in a hundred entries. The archives are made once with the engine of the program folder and
// kept in the work folder.
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build/bin/bench_catalog [--repeat N] [work folder]

#include "fileviews/CatalogReader.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "mainwindow/GuiPlatform.h"
#include "mainwindow/WindowStyle.h"

#include "core/engine/ArchiveWorkers.h"
#include "core/engine/WorkerThread.h"
#include "core/platform/DeploymentSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

QString Password() { return varnix::DeploymentSettings::current().defaultArchivePassword; }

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
    QObject::connect(pack, &varnix::Compress::CompressSuccess, pack, [&error](int e) { error = e; },
                     Qt::DirectConnection);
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
    QObject::connect(browse, &varnix::GetVnxFileCatalog::CatalogMsg, browse,
                     [&root](const varnix::CatalogMap& map) { root = map; }, Qt::DirectConnection);
    RunToEnd(browse, &varnix::GetVnxFileCatalog::EndGetVnxFileCatalog,
             [archive](varnix::GetVnxFileCatalog* w) { w->Run(archive, Password(), 0); });
    for (auto it = root.cbegin(); it != root.cend(); ++it)
        if (it.value().value(1) == QLatin1String("level"))
            return static_cast<quint32>(it.key());
    qFatal("no level in %s", qPrintable(archive));
    return 0;
}

double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Figures
{
    double firstRowMs = -1;
    double lastRowMs = -1;
    double longestBlockMs = 0;
    double longestBusyMs = 0;
    int rows = 0;
};

Figures ReadLevel(FolderListing& listing, CatalogReader& reader, TreeWidgetUI& tree, const QString& archive,
                  quint32 level)
{
    Figures figures;
    QElapsedTimer clock;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double lastCpu = ThreadCpuMs();
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        figures.longestBlockMs = qMax(figures.longestBlockMs, sinceTick.nsecsElapsed() / 1e6 - 1.0);
        const double cpu = ThreadCpuMs();
        figures.longestBusyMs = qMax(figures.longestBusyMs, cpu - lastCpu);
        lastCpu = cpu;
        sinceTick.restart();
    });
    quint64 ticket = 0;
    auto inserted = QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted, [&]() {
        if (figures.firstRowMs < 0)
            figures.firstRowMs = clock.nsecsElapsed() / 1e6;
    });
    auto ended = QObject::connect(&listing, &FolderListing::listingEnded, [&](quint64 done, bool) {
        if (done != ticket)
            return;
        figures.lastRowMs = clock.nsecsElapsed() / 1e6;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
    });
    probe.start();
    sinceTick.start();
    clock.start();
    // The request as the main window makes it: the tree emptied, then the level asked for.
    listing.clearTree();
    ticket = reader.read(archive, Password(), level, {QStringLiteral("2024-01-01 00:00:00"), true, WindowStyle::Font(11)});
    figures.longestBlockMs = qMax(figures.longestBlockMs, clock.nsecsElapsed() / 1e6);
    loop.exec();
    while (listing.isBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    probe.stop();
    QObject::disconnect(inserted);
    QObject::disconnect(ended);
    figures.rows = tree.topLevelItemCount();
    return figures;
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-28s rows %6d  first row %7.1f ms  last row %7.1f ms  longest GUI block %6.1f ms (busy %5.1f ms)\n",
                what, f.rows, f.firstRowMs, f.lastRowMs, f.longestBlockMs, f.longestBusyMs);
    std::fflush(stdout);
}

Figures Best(const Figures& a, const Figures& b)
{
    return {qMin(a.firstRowMs, b.firstRowMs), qMin(a.lastRowMs, b.lastRowMs), qMin(a.longestBlockMs, b.longestBlockMs),
            qMin(a.longestBusyMs, b.longestBusyMs), a.rows};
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
    QList<Figures> best;
    for (int run = 0; run < repeat; ++run) {
        for (int i = 0; i < counts.size(); ++i) {
            const QByteArray label = QStringLiteral("level of %1 entries").arg(counts.at(i)).toUtf8();
            const Figures figures = ReadLevel(listing, reader, tree, archives.at(i), levels.at(i));
            Print(label.constData(), figures);
            if (best.size() <= i)
                best.append(figures);
            else
                best[i] = Best(best.at(i), figures);
        }
    }
    if (repeat > 1) {
        std::printf("best of %d runs:\n", repeat);
        for (int i = 0; i < counts.size(); ++i)
            Print(QStringLiteral("level of %1 entries").arg(counts.at(i)).toUtf8().constData(), best.at(i));
    }
    getloadavg(load, 3);
    std::printf("load average after %.2f\n", load[0]);
    return 0;
}
