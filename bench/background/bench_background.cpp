// Previews and then applies a 12000 x 9000 picture (JPEG and PNG) as the background of a 1000 x 620 window,
// offscreen, as the skin chooser does, then grows the window to 1920 x 1080 and back, and prints for each step: how
// long the call itself took, the longest time the GUI thread was blocked until the picture showed (a 1 ms timer
// measures the gaps between its ticks; "busy" is the processor time the GUI thread used in the longest gap), the time
// until the picture showed, and the memory: the peak above what the process held before the step, and what it still
// holds after it. The pictures lie in the background's image folder, so applying one copies nothing; the time a copy of
// each file takes is printed apart.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_background [--repeat N] [work folder]

#include "appearance/MainBackground.h"
#include "bench/TreeFillMeasure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// A picture of 12000 x 9000 pixels with a gradient and many shapes (so it does not compress to nothing), made once
// in the work folder and kept between runs.
QString MakePicture(const QString& root, const char* format)
{
    const QString path = QStringLiteral("%1/large-12000x9000.%2").arg(root, QLatin1String(format));
    if (QFile::exists(path))
        return path;
    QImage picture(12000, 9000, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 12000, 9000);
    gradient.setColorAt(0, QColor(20, 40, 90));
    gradient.setColorAt(1, QColor(90, 30, 40));
    painter.fillRect(picture.rect(), gradient);
    QRandomGenerator random(42);
    for (int i = 0; i < 20000; ++i) {
        painter.setPen(QColor::fromRgb(random.generate()));
        painter.drawEllipse(random.bounded(12000), random.bounded(9000), 200, 150);
    }
    painter.end();
    const QString partial = path + QStringLiteral(".part");
    if (!picture.save(partial, format, 90) || !QFile::rename(partial, path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A field of /proc/self/status in MB (VmRSS: resident now; VmHWM: the peak since the last reset).
double StatusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak: VmHWM falls back to what is resident now.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Whether a read runs on a thread of its own (backgrounds that read only on the GUI thread have no such state).
template <class Background> auto Reading(const Background& background, int) -> decltype(background.isReading())
{
    return background.isReading();
}
template <class Background> bool Reading(const Background&, long)
{
    return false;
}

struct StepFigures
{
    double callMs = 0;
    double callCpuMs = 0;
    double shownMs = -1;
    double longestBlockMs = 0;
    double longestBusyMs = 0;
    double peakMb = 0;
    double keptMb = 0;
};

// Runs `step` on the GUI thread and measures until no read runs any more: the label shows the step's picture.
StepFigures Measure(MainBackground& background, const std::function<void()>& step)
{
    StepFigures figures;
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double residentBefore = StatusMb("VmRSS:");
    ResetPeak();

    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double lastCpu = bench::ThreadCpuMs();
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        figures.longestBlockMs = qMax(figures.longestBlockMs, sinceTick.nsecsElapsed() / 1e6 - 1.0);
        const double cpu = bench::ThreadCpuMs();
        figures.longestBusyMs = qMax(figures.longestBusyMs, cpu - lastCpu);
        lastCpu = cpu;
        sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = bench::ThreadCpuMs();
    step();
    figures.callMs = clock.nsecsElapsed() / 1e6;
    figures.callCpuMs = bench::ThreadCpuMs() - cpuAtStart;
    figures.longestBlockMs = figures.callMs;
    figures.longestBusyMs = figures.callCpuMs;
    lastCpu = bench::ThreadCpuMs();
    probe.start();
    sinceTick.start();
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 120000) {
        // A picture read on the GUI thread shows when the step returns; one read on a thread of its own when the
        // read has ended.
        if (!Reading(background, 0)) {
            figures.shownMs = clock.nsecsElapsed() / 1e6;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The ticks after the picture showed: the label's first paint counts too.
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    probe.stop();
    figures.peakMb = StatusMb("VmHWM:") - residentBefore;
    figures.keptMb = StatusMb("VmRSS:") - residentBefore;
    return figures;
}

void Print(const QString& what, const StepFigures& f)
{
    std::printf("%-36s call %7.1f ms (busy %7.1f)  shown after %7.1f ms  longest GUI block %7.1f ms (busy %7.1f)"
                "  memory peak +%6.0f MB, kept +%6.0f MB\n",
                qPrintable(what), f.callMs, f.callCpuMs, f.shownMs, f.longestBlockMs, f.longestBusyMs, f.peakMb,
                f.keptMb);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString root = QDir::tempPath() + QStringLiteral("/varnix-bench-background");
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--repeat") && i + 1 < argc)
            repeat = qMax(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else
            root = argument;
    }
    const QString imageFolder = root + QStringLiteral("/image");
    QDir().mkpath(imageFolder);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("work folder %s, load average %.2f, %d run(s)\n", qPrintable(root), load[0], repeat);
    const QStringList pictures = {MakePicture(imageFolder, "jpg"), MakePicture(imageFolder, "png")};
    for (const QString& picture : pictures) {
        const QString copy = root + QStringLiteral("/copy.") + QFileInfo(picture).suffix();
        QFile::remove(copy);
        QElapsedTimer clock;
        clock.start();
        QFile::copy(picture, copy);
        std::printf("copying %s (%lld MB) takes %.1f ms\n", qPrintable(QFileInfo(picture).fileName()),
                    QFileInfo(picture).size() >> 20, clock.nsecsElapsed() / 1e6);
        QFile::remove(copy);
    }

    for (int run = 0; run < repeat; ++run) {
        for (const QString& picture : pictures) {
            const QString name = QFileInfo(picture).suffix().toUpper();
            QWidget window;
            window.resize(1000, 620);
            window.show();
            MainBackground background(&window, imageFolder);
            background.ShowStored(QString(), QString());
            // As the skin chooser does it: the chosen picture is previewed at once, and applied with its OK button.
            Print(name + QStringLiteral(" previewed at 1000 x 620"), Measure(background, [&]() {
                      background.StorePending(QString(), picture);
                      background.PreviewPending();
                  }));
            Print(name + QStringLiteral(" applied after the preview"),
                  Measure(background, [&]() { background.ApplyPending(); }));
            Print(name + QStringLiteral(" window grown to 1920 x 1080"), Measure(background, [&]() {
                      window.resize(1920, 1080);
                      background.FollowWindowSize();
                  }));
            Print(name + QStringLiteral(" window back to 1000 x 620"), Measure(background, [&]() {
                      window.resize(1000, 620);
                      background.FollowWindowSize();
                  }));
        }
    }
    getloadavg(load, 3);
    std::printf("load average at the end %.2f\n", load[0]);
    return 0;
}
