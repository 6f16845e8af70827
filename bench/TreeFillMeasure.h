#pragma once

// What it costs to fill the main file tree with one request, offscreen: the time from the request to the first and
// to the last row, and the longest time the GUI thread was blocked meanwhile (the largest gap between the ticks of a
// 1 ms timer; "busy" is the processor time the GUI thread itself used in that gap, which leaves out time the system
// gave to other programs). Shared by the benchmarks of the folder listing and the catalog levels.

#include "fileviews/FolderListing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>
#include <QVector>

#include <cstdio>
#include <ctime>
#include <functional>

namespace bench {

// Processor time the calling thread has used.
inline double ThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Processor time all threads of the process have used.
inline double ProcessCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct FillFigures
{
    double firstRowMs = -1;
    double lastRowMs = -1;
    double longestBlockMs = 0;
    double longestBusyMs = 0; // processor time the GUI thread used within that gap
    // Processor time from the request to the last row: of the GUI thread, and of all threads. Unlike the times
    // above they hardly grow when other programs share the machine.
    double guiCpuMs = 0;
    double allCpuMs = 0;
    int rows = 0;
};

// Runs `request` on the GUI thread (it returns the ticket of the listing's order it took) and measures until that
// request has shown its last row and the listing has nothing left to do.
inline FillFigures MeasureTreeFill(FolderListing& listing, QTreeWidget& tree, const std::function<quint64()>& request)
{
    FillFigures figures;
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
    double guiCpuAtStart = 0;
    double allCpuAtStart = 0;
    auto ended = QObject::connect(&listing, &FolderListing::listingEnded, [&](quint64 done, bool) {
        if (done != ticket)
            return;
        figures.lastRowMs = clock.nsecsElapsed() / 1e6;
        figures.guiCpuMs = ThreadCpuMs() - guiCpuAtStart;
        figures.allCpuMs = ProcessCpuMs() - allCpuAtStart;
        // Let the remaining deletions and the view's layout run, as they would in the window.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
    });
    probe.start();
    sinceTick.start();
    guiCpuAtStart = ThreadCpuMs();
    allCpuAtStart = ProcessCpuMs();
    clock.start();
    // The request itself runs on the GUI thread and counts as blocking time too.
    ticket = request();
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

inline void PrintFill(const char* what, const FillFigures& f)
{
    std::printf("%-34s rows %7d  first row %7.1f ms  last row %7.1f ms  longest GUI block %6.1f ms"
                " (busy %5.1f ms)  cpu GUI %6.1f ms, all %6.1f ms\n",
                what, f.rows, f.firstRowMs, f.lastRowMs, f.longestBlockMs, f.longestBusyMs, f.guiCpuMs, f.allCpuMs);
    std::fflush(stdout);
}

// The figures of the least disturbed run: the smallest of each.
inline FillFigures BestFill(const QVector<FillFigures>& runs)
{
    FillFigures best = runs.first();
    for (const FillFigures& run : runs) {
        best.firstRowMs = qMin(best.firstRowMs, run.firstRowMs);
        best.lastRowMs = qMin(best.lastRowMs, run.lastRowMs);
        best.longestBlockMs = qMin(best.longestBlockMs, run.longestBlockMs);
        best.longestBusyMs = qMin(best.longestBusyMs, run.longestBusyMs);
        best.guiCpuMs = qMin(best.guiCpuMs, run.guiCpuMs);
        best.allCpuMs = qMin(best.allCpuMs, run.allCpuMs);
    }
    return best;
}

} // namespace bench
