// Background pictures of 12000 x 9000 pixels (JPEG, PNG, BMP, a GIF of one frame, a GIF of three frames) and a GIF
// animation of window size, offscreen, two ways:
//   - in this process, as the skin chooser does it on a 1000 x 620 window: previewed, applied with the OK button (the
//     picture lies outside the image folder, so it is copied there), the window grown to 1920 x 1080 and back;
//   - a whole start of the main window with the picture as the stored background, each in a process of its own (the
//     benchmark starts itself with --start), against a start without a stored background.
// For each step it prints the longest time the GUI thread stood still, measured from an event-loop heartbeat (the
// largest gap between the ticks of a 1 ms timer; "busy" is the processor time the GUI thread used in that gap), the
// time until the picture showed, and the memory: the peak above what the process held before (VmHWM, reset before
// each step) and what it still holds after it (VmRSS). See README.md.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_background [--repeat N] [--steps-only|--starts-only] [work folder]

#include "GifWriter.h"

#include "appearance/AppearanceRoad.h"
#include "appearance/MainBackground.h"
#include "bench/TreeFillMeasure.h"
#include "core/config/ConfigStore.h"
#include "core/platform/MessageSink.h"
#include "mainwindow/Widget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace {

// A picture of `size` with a gradient and many shapes (so it does not compress to nothing); `variant` shifts the
// colours, so the frames of an animation differ.
QImage Drawing(const QSize& size, int variant)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 40, 90));
    gradient.setColorAt(1, QColor((90 + variant * 40) % 256, 30, 40));
    painter.fillRect(picture.rect(), gradient);
    QRandomGenerator random(42 + variant);
    const qint64 shapes = qint64(size.width()) * size.height() / 5400;
    for (qint64 i = 0; i < shapes; ++i) {
        painter.setPen(QColor::fromRgb(random.generate()));
        painter.drawEllipse(random.bounded(size.width()), random.bounded(size.height()), size.width() / 60,
                            size.height() / 60);
    }
    return picture;
}

// Made once in the work folder and kept between runs.
QString MakePicture(const QString& root, const QString& name, const QSize& size, int frames)
{
    const QString path = root + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    bool written = false;
    if (name.endsWith(QLatin1String(".gif"))) {
        QVector<QImage> images;
        for (int i = 0; i < frames; ++i)
            images << Drawing(size, i);
        written = varnix::test::WriteGif(partial, images, 10);
    } else {
        const QByteArray format = QFileInfo(name).suffix().toLatin1();
        written = Drawing(size, 0).save(partial, format.constData(), 90);
    }
    if (!written || !QFile::rename(partial, path))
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

// Whether the background still works on a picture (a read, a copy, an animation's first frame) on a thread of its
// own; backgrounds that do everything on the GUI thread have no such state.
template <class Background> auto Busy(const Background& background, int) -> decltype(background.isBusy())
{
    return background.isBusy();
}
template <class Background> auto Busy(const Background& background, long) -> decltype(background.isReading())
{
    return background.isReading();
}
template <class Background> bool Busy(const Background&, ...)
{
    return false;
}

// Ticks of a 1 ms timer on the GUI thread: the largest gap between two ticks is the longest time the window stood
// still, and "busy" the processor time the GUI thread itself used in the gap with the most of it.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { tick(); });
    }
    void start()
    {
        m_longest = m_busiest = 0;
        m_sinceTick.start();
        m_lastCpu = bench::ThreadCpuMs();
        m_timer.start();
    }
    // A stretch that ran outside the event loop (a call made by the benchmark itself) counts as a gap too.
    void include(double gapMs, double busyMs)
    {
        m_longest = qMax(m_longest, gapMs);
        m_busiest = qMax(m_busiest, busyMs);
    }
    void stop()
    {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longest; }
    double busiestMs() const { return m_busiest; }

private:
    void tick()
    {
        m_longest = qMax(m_longest, m_sinceTick.nsecsElapsed() / 1e6 - 1.0);
        const double cpu = bench::ThreadCpuMs();
        m_busiest = qMax(m_busiest, cpu - m_lastCpu);
        m_lastCpu = cpu;
        m_sinceTick.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_busiest = 0;
};

void RunEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct StepFigures
{
    double callMs = 0;
    double shownMs = -1;
    double longestBlockMs = 0;
    double longestBusyMs = 0;
    double peakMb = 0;
    double keptMb = 0;
};

// Runs `step` on the GUI thread and measures until the background has nothing left to do for it, then one more
// second (an animation keeps playing then, and its first paints count too).
StepFigures Measure(MainBackground& background, const std::function<void()>& step)
{
    StepFigures figures;
    RunEventsFor(100);
    const double residentBefore = StatusMb("VmRSS:");
    ResetPeak();
    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = bench::ThreadCpuMs();
    step();
    figures.callMs = clock.nsecsElapsed() / 1e6;
    heartbeat.start();
    heartbeat.include(figures.callMs, bench::ThreadCpuMs() - cpuAtStart);
    while (clock.elapsed() < 180000 && Busy(background, 0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    figures.shownMs = clock.nsecsElapsed() / 1e6;
    RunEventsFor(1000);
    heartbeat.stop();
    figures.longestBlockMs = heartbeat.longestMs();
    figures.longestBusyMs = heartbeat.busiestMs();
    figures.peakMb = StatusMb("VmHWM:") - residentBefore;
    figures.keptMb = StatusMb("VmRSS:") - residentBefore;
    return figures;
}

void Print(const QString& what, const StepFigures& f)
{
    std::printf("%-40s call %8.1f ms  shown after %8.1f ms  longest stand-still %8.1f ms (busy %7.1f)"
                "  memory peak %+6.0f MB, kept %+6.0f MB\n",
                qPrintable(what), f.callMs, f.shownMs, f.longestBlockMs, f.longestBusyMs, f.peakMb, f.keptMb);
    std::fflush(stdout);
}

void RunSteps(const QString& root, const QList<QPair<QString, QString>>& pictures)
{
    const QString imageFolder = root + QStringLiteral("/image");
    for (const auto& [name, picture] : pictures) {
        QDir(imageFolder).removeRecursively();
        QDir().mkpath(imageFolder);
        QWidget window;
        window.resize(1000, 620);
        window.show();
        MainBackground background(&window, imageFolder);
        background.ShowStored(QString(), QString());
        // As the skin chooser does it: the chosen picture is previewed at once, and applied with its OK button.
        Print(name + QStringLiteral(" previewed"), Measure(background, [&]() {
                  background.StorePending(QString(), picture);
                  background.PreviewPending();
              }));
        Print(name + QStringLiteral(" applied (copied)"), Measure(background, [&]() { background.ApplyPending(); }));
        Print(name + QStringLiteral(" window grown to 1920 x 1080"), Measure(background, [&]() {
                  window.resize(1920, 1080);
                  background.FollowWindowSize();
              }));
        Print(name + QStringLiteral(" window back to 1000 x 620"), Measure(background, [&]() {
                  window.resize(1000, 620);
                  background.FollowWindowSize();
              }));
    }
    QDir(imageFolder).removeRecursively();
}

// Counts the window's paints until the first one.
class FirstPaint : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// One start of the main window with `picture` as the stored background ("" for none), in this process: the time
// until its first paint, then, with the window on the screen, the heartbeat until the background has nothing left to
// do and two seconds more.
int RunStartChild(const QString& picture)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    // A program folder of its own with the engine alone: no file watcher is started; the service is a closed port.
    const QString program = home.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libVarnixCore.so"),
                program + QStringLiteral("/libVarnixCore.so"));
    qputenv("VARNIX_PROGRAM_DIR", QFile::encodeName(program));
    QFile settings(home.filePath(QStringLiteral("varnix.ini")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[deployment]\nserviceBase=http://127.0.0.1:9/varnix/\n");
    settings.close();
    qputenv("VARNIX_SETTINGS", QFile::encodeName(settings.fileName()));
    qputenv("VARNIX_DATA_DIR", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("VARNIX_CONFIG_DIR", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("VARNIX_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
    varnix::LogMessageSink boxes;
    varnix::MessageSink::setInstance(&boxes);
    if (!picture.isEmpty()) {
        varnix::ConfigStore store(home.filePath(QStringLiteral("data/mycfg.cof")));
        store.write(QStringLiteral("backgroundpath"), picture);
        store.write(QStringLiteral("originalpath"), picture);
    }
    RunEventsFor(200);
    const double residentBefore = StatusMb("VmRSS:");
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = bench::ThreadCpuMs();
    FirstPaint paint;
    Widget window;
    window.installEventFilter(&paint);
    window.show();
    const double builtMs = clock.nsecsElapsed() / 1e6;
    const double builtCpuMs = bench::ThreadCpuMs() - cpuAtStart;
    while (!paint.painted && clock.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double paintedMs = clock.nsecsElapsed() / 1e6;
    // From the first paint on the window is on the screen: from then on it must not stand still.
    Heartbeat heartbeat;
    heartbeat.start();
    MainBackground* background = window.appearance()->background();
    while (clock.elapsed() < 180000 && Busy(*background, 0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double shownMs = clock.nsecsElapsed() / 1e6;
    RunEventsFor(2000);
    heartbeat.stop();
    std::printf("%.1f %.1f %.1f %.1f %.1f %.0f %.0f %.1f\n", builtMs, paintedMs, shownMs, heartbeat.longestMs(),
                heartbeat.busiestMs(), StatusMb("VmHWM:") - residentBefore, StatusMb("VmRSS:") - residentBefore,
                builtCpuMs);
    std::fflush(stdout);
    return 0;
}

void RunStarts(const QList<QPair<QString, QString>>& pictures, int repeat)
{
    QList<QPair<QString, QString>> starts {{QStringLiteral("no stored background"), QString()}};
    starts << pictures;
    std::map<QString, double> paintMedian;
    for (const auto& [name, picture] : starts) {
        std::vector<std::vector<double>> runs;
        for (int run = 0; run < repeat; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start"), picture});
            child.waitForFinished(300000);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
            if (fields.size() != 8) {
                std::printf("%s: the start did not report (%s)\n", qPrintable(name),
                            child.readAllStandardError().right(400).constData());
                continue;
            }
            std::vector<double> values;
            for (const QByteArray& field : fields)
                values.push_back(field.toDouble());
            runs.push_back(values);
        }
        if (runs.empty())
            continue;
        // The median run by its time to the first paint, and the longest stand-still of all runs.
        double worstStandStill = 0;
        for (const std::vector<double>& values : runs)
            worstStandStill = qMax(worstStandStill, values[3]);
        std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
        const std::vector<double>& m = runs[runs.size() / 2];
        paintMedian[name] = m[1];
        std::printf("start, %-30s built %7.1f ms (busy %7.1f)  painted %7.1f ms  background shown %8.1f ms"
                    "  longest stand-still once painted %8.1f ms (busy %7.1f)  memory peak %+6.0f MB, kept %+6.0f MB"
                    "  (median of %zu; longest stand-still of all %.1f ms)\n",
                    qPrintable(name), m[0], m[7], m[1], m[2], m[3], m[4], m[5], m[6], runs.size(), worstStandStill);
        std::fflush(stdout);
    }
    const auto jpeg = paintMedian.find(QStringLiteral("JPEG 12000 x 9000"));
    if (jpeg != paintMedian.end()) {
        for (const auto& [name, ms] : paintMedian)
            std::printf("start to first paint, %-30s %.2f x the JPEG start\n", qPrintable(name), ms / jpeg->second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--start")
        return RunStartChild(QString::fromLocal8Bit(argv[2]));
    QString root = QDir::tempPath() + QStringLiteral("/varnix-bench-background");
    int repeat = 1;
    bool steps = true;
    bool starts = true;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--repeat") && i + 1 < argc)
            repeat = qMax(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (argument == QLatin1String("--steps-only"))
            starts = false;
        else if (argument == QLatin1String("--starts-only"))
            steps = false;
        else
            root = argument;
    }
    QDir().mkpath(root);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("work folder %s, load average %.2f, %d run(s)\n", qPrintable(root), load[0], repeat);
    const QSize large(12000, 9000);
    const QList<QPair<QString, QString>> pictures = {
        {QStringLiteral("JPEG 12000 x 9000"), MakePicture(root, QStringLiteral("large.jpg"), large, 1)},
        {QStringLiteral("PNG 12000 x 9000"), MakePicture(root, QStringLiteral("large.png"), large, 1)},
        {QStringLiteral("BMP 12000 x 9000"), MakePicture(root, QStringLiteral("large.bmp"), large, 1)},
        {QStringLiteral("GIF 12000 x 9000"), MakePicture(root, QStringLiteral("large.gif"), large, 1)},
        {QStringLiteral("GIF 12000 x 9000, 3 frames"), MakePicture(root, QStringLiteral("large-3.gif"), large, 3)},
        {QStringLiteral("GIF 1000 x 620, 20 frames"),
         MakePicture(root, QStringLiteral("window-20.gif"), QSize(1000, 620), 20)},
    };
    for (const auto& picture : pictures)
        std::printf("%-30s %6lld MB\n", qPrintable(picture.first), QFileInfo(picture.second).size() >> 20);
    std::fflush(stdout);
    for (int run = 0; run < repeat && steps; ++run)
        RunSteps(root, pictures);
    if (starts)
        RunStarts(pictures, qMax(3, repeat));
    getloadavg(load, 3);
    std::printf("load average at the end %.2f\n", load[0]);
    return 0;
}
