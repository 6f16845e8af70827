// Packs a folder of many small files through the main window's pack flow, offscreen, with "压缩后删除原来的文件"
// ticked, as a person would (the folder's row selected, the pack button, the archive's name, OK), and prints the
// longest time the GUI thread was blocked from the end of the pack until the sources are gone and the archive's
// folder is listed (a 1 ms timer measures the gaps between its ticks; "busy" is the processor time the GUI thread
// itself used in the longest such gap, which leaves out time the system gave to other programs).
//   QT_QPA_PLATFORM=offscreen build/bin/bench_sourcedeletion [--files N] [--repeat R] [work folder]
// The sources are made again for every round in the work folder (default: $TMPDIR/varnix-bench-deletion); the
// archive is removed afterwards. Boxes go to the debug log; the record at the service fails when no service answers.

#include "bench/TreeFillMeasure.h"
#include "core/engine/ArchiveOperation.h"
#include "core/net/Session.h"
#include "core/platform/MessageSink.h"
#include "dialogs/CompressUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/ArchiveProgress.h"
#include "flows/PackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/GuiPlatform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

namespace {

void Wait(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// `count` small files in folders of 500.
void MakeSources(const QString& folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString sub = QStringLiteral("%1/part-%2").arg(folder).arg(i / 500, 3, 10, QLatin1Char('0'));
        if (i % 500 == 0)
            QDir().mkpath(sub);
        QFile file(QStringLiteral("%1/file-%2.txt").arg(sub).arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write("some bytes\n");
    }
}

struct Round
{
    double packMs = 0; // from OK to the end of the pack (GotoVnxPath)
    double deletionMs = 0; // from the end of the pack until the sources are gone and the folder is listed
    double longestBlockMs = 0; // in the deletion phase
    double longestBusyMs = 0;
    double longestBlockPackMs = 0; // during the pack, for comparison
    bool ok = false;
};

Round PackAndDelete(Widget& window, const QString& work, int files)
{
    Round round;
    const QString sources = work + QStringLiteral("/src");
    const QString archive = work + QStringLiteral("/packed.vnx");
    QDir(sources).removeRecursively();
    QFile::remove(archive);
    MakeSources(sources, files);

    window.pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->setText(work);
    window.folderListing()->clearTree();
    auto* row = new QTreeWidgetItem;
    row->setText(0, QStringLiteral("src"));
    row->setData(0, Qt::UserRole, sources);
    window.treeWidget()->addTopLevelItem(row);
    window.treeWidget()->setCurrentItem(row);
    row->setSelected(true);
    window.actionBar()->getToolButton(BtnActionBar::PackButton)->click();
    window.packRoad()->dialog()->getcombobox(CompressCombo)->setEditText(archive);
    window.packRoad()->dialog()->getCheckBox(Compressck1)->setChecked(true);

    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    bool packEnded = false;
    double lastCpu = bench::ThreadCpuMs();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        const double gap = sinceTick.nsecsElapsed() / 1e6 - 1.0;
        const double cpu = bench::ThreadCpuMs();
        if (packEnded) {
            round.longestBlockMs = qMax(round.longestBlockMs, gap);
            round.longestBusyMs = qMax(round.longestBusyMs, cpu - lastCpu);
        } else {
            round.longestBlockPackMs = qMax(round.longestBlockPackMs, gap);
        }
        lastCpu = cpu;
        sinceTick.restart();
    });
    // The pack has ended when the flow hands the archive to the deletion and the refresh (posted from there on).
    const QMetaObject::Connection ended = QObject::connect(window.packRoad(), &PackRoad::GotoVnxPath, &window, [&]() {
        round.packMs = clock.nsecsElapsed() / 1e6;
        packEnded = true;
    });
    clock.start();
    sinceTick.start();
    probe.start();
    window.packRoad()->dialog()->getPushButton(CompressUI::OkButton)->click();
    Wait([&]() { return packEnded; });
    QObject::disconnect(ended);
    QLineEdit* pathLine = window.pathBar()->getLineEdit(FileSelectBar::EditFileSelect);
    // The end: the sources gone, the archive's folder listed, and nothing left to start.
    Wait([&]() {
        return !QFileInfo::exists(sources) && window.progress()->ArchiveIdle() && pathLine->text() == work
            && !window.folderListing()->isBusy() && window.treeWidget()->topLevelItemCount() > 0;
    });
    round.deletionMs = clock.nsecsElapsed() / 1e6 - round.packMs;
    probe.stop();
    round.ok = QFileInfo::exists(archive);
    QFile::remove(archive);
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    QString work = QDir::tempPath() + QStringLiteral("/varnix-bench-deletion");
    int files = 20000;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--files" && i + 1 < argc)
            files = qMax(1, QByteArray(argv[++i]).toInt());
        else if (argument == "--repeat" && i + 1 < argc)
            repeat = qMax(1, QByteArray(argv[++i]).toInt());
        else
            work = QString::fromLocal8Bit(argument);
    }
    QDir().mkpath(work);
    work = QFileInfo(work).canonicalFilePath();
    QTemporaryDir data;
    qputenv("VARNIX_DATA_DIR", data.path().toLocal8Bit());

    QApplication app(argc, argv);
    installGuiPlatform();
    varnix::LogMessageSink boxes;
    varnix::MessageSink::setInstance(&boxes);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%d files in folders of 500, %d rounds, load average %.1f\n", files, repeat, load[0]);

    Widget window;
    // The start folder's listing and the start-up requests end before the first pack, as they would for a person.
    Wait([&]() { return !window.session()->deviceId().isEmpty(); });
    QElapsedTimer settle;
    settle.start();
    Wait([&]() { return settle.elapsed() > 2000; });

    bool allOk = true;
    for (int r = 1; r <= repeat; ++r) {
        const Round round = PackAndDelete(window, work, files);
        allOk = allOk && round.ok;
        std::printf("round %d: pack %.0f ms (longest block %.1f ms), then deletion and listing %.0f ms: longest "
                    "block %.1f ms (busy %.1f ms)%s\n",
                    r, round.packMs, round.longestBlockPackMs, round.deletionMs, round.longestBlockMs,
                    round.longestBusyMs, round.ok ? "" : ", NO ARCHIVE");
    }
    getloadavg(load, 3);
    std::printf("load average afterwards %.1f\n", load[0]);
    QDir(work + QStringLiteral("/src")).removeRecursively();
    varnix::MessageSink::setInstance(nullptr);
    return allOk ? 0 : 1;
}
