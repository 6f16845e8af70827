// Lists folders of 1,000, 10,000 and 100,000 files into the main file tree, offscreen, as the main window does, and
// prints the time to the first row, to the last row, and the longest time the GUI thread was blocked (a 1 ms timer
// measures the gaps between its ticks; "busy" is the processor time the GUI thread itself used in the longest such
// gap, which leaves out time the system gave to other programs). The last round lists a small folder over the
// largest tree, which measures emptying a large tree too.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_folderlisting [--repeat N] [work folder]

#include "bench/TreeFillMeasure.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "widgets/GuiPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

// A folder of `count` small files with a spread of suffixes, made once and kept between runs.
QString MakeFolder(const QString& root, int count)
{
    const QString folder = QStringLiteral("%1/files-%2").arg(root).arg(count);
    const QString done = folder + QStringLiteral("/.complete");
    if (QFile::exists(done))
        return folder;
    QDir().mkpath(folder);
    static const char* suffixes[] = {".txt", ".jpg", ".pdf", ".docx", ".dat", "", ".tar.gz", ".log", ".png", ".csv"};
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/file-%2%3").arg(folder).arg(i, 6, 10, QLatin1Char('0')).arg(suffixes[i % 10]));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write("some bytes\n");
    }
    QDir().mkpath(folder + QStringLiteral("/a folder"));
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installGuiPlatform();
    QString root = QDir::tempPath() + QStringLiteral("/varnix-bench-listing");
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--repeat") && i + 1 < argc)
            repeat = qMax(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else
            root = argument;
    }
    QDir().mkpath(root);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("work folder %s, load average %.2f, %d run(s)\n", qPrintable(root), load[0], repeat);

    TreeWidgetUI tree;
    tree.resize(1000, 620);
    tree.show();
    FolderListing listing(&tree);
    QCoreApplication::processEvents();

    struct Round
    {
        QString label;
        int count;
    };
    const QList<Round> rounds = {
        {QStringLiteral("1000 files"), 1000},
        {QStringLiteral("10000 files"), 10000},
        {QStringLiteral("100000 files"), 100000},
        {QStringLiteral("100000 files again (replaces rows)"), 100000},
        {QStringLiteral("1000 files over 100000 rows"), 1000},
    };
    QVector<QVector<bench::FillFigures>> runs(rounds.size());
    for (int run = 0; run < repeat; ++run) {
        for (int i = 0; i < rounds.size(); ++i) {
            const QString folder = MakeFolder(root, rounds.at(i).count);
            runs[i].append(
                bench::MeasureTreeFill(listing, tree, [&]() { return listing.list(QDir(folder), MainTreeFormat(0)); }));
            bench::PrintFill(rounds.at(i).label.toUtf8().constData(), runs[i].last());
        }
    }
    if (repeat > 1) {
        std::printf("best of %d runs:\n", repeat);
        for (int i = 0; i < rounds.size(); ++i)
            bench::PrintFill(rounds.at(i).label.toUtf8().constData(), bench::BestFill(runs.at(i)));
    }
    getloadavg(load, 3);
    std::printf("load average at the end %.2f\n", load[0]);
    return 0;
}
