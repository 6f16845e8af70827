// Packs one folder through the main window's pack flow, offscreen, as a person would (the row selected in the
// tree, the packing dialog's OK), and then the same folder with the engine alone (vnxbench, beside this program),
// and prints both times and how often the status line's bar changed per second during the flow's pack.
//   QT_QPA_PLATFORM=offscreen build/bin/bench_packflow <folder> [work folder]
// The archives are written into the work folder (default: $TMPDIR/varnix-bench-packflow) and removed afterwards.
// Boxes go to the debug log; the record at the service fails when no service answers, which the times leave out.

#include "core/engine/ArchiveOperation.h"
#include "core/net/Session.h"
#include "core/platform/MessageSink.h"
#include "dialogs/CompressUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/PackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/GuiPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

qint64 FolderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

void Wait(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void RemoveArchive(const QString& work)
{
    for (const QString& name : QDir(work).entryList({QStringLiteral("*.vnx")}, QDir::Files))
        QFile::remove(QDir(work).filePath(name));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_packflow <folder> [work folder]\n");
        return 2;
    }
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QString work
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/varnix-bench-packflow");
    QDir().mkpath(work);
    work = QFileInfo(work).absoluteFilePath();
    QTemporaryDir data;
    qputenv("VARNIX_DATA_DIR", data.path().toLocal8Bit());

    QApplication app(argc, argv);
    installGuiPlatform();
    varnix::LogMessageSink boxes;
    varnix::MessageSink::setInstance(&boxes);
    const qint64 bytes = FolderBytes(source);
    std::printf("folder: %s, %.1f MiB\n", qPrintable(source), bytes / 1048576.0);

    Widget window;
    // The start folder's listing ends before the pack begins, as it would for a person.
    Wait([&]() { return !window.session()->deviceId().isEmpty(); });
    QElapsedTimer settle;
    settle.start();
    Wait([&]() { return settle.elapsed() > 2000; });

    // The folder's row, selected; the dialog proposes the name, then OK.
    auto* row = new QTreeWidgetItem;
    row->setText(0, QFileInfo(source).fileName());
    row->setData(0, Qt::UserRole, source);
    window.treeWidget()->addTopLevelItem(row);
    window.treeWidget()->setCurrentItem(row);
    window.pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->setText(work);
    window.actionBar()->getToolButton(BtnActionBar::PackButton)->click();
    const QString archive = work + QStringLiteral("/flow.vnx");
    RemoveArchive(work);
    window.packRoad()->dialog()->getcombobox(CompressCombo)->setEditText(archive);

    QProgressBar* bar = window.bottomDate()->getProgressBar(BottomDate::Bar);
    int updates = 0;
    qint64 firstUpdateMs = -1;
    QElapsedTimer clock;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        // The reset to 0 at the start is no progress.
        if (value == 0)
            return;
        ++updates;
        if (firstUpdateMs < 0)
            firstUpdateMs = clock.elapsed();
    });
    clock.start();
    window.packRoad()->dialog()->getPushButton(CompressUI::OkButton)->click();
    Wait([&]() { return !varnix::ArchiveOperationRunning() && bar->value() == 100; });
    const double flowSeconds = clock.elapsed() / 1000.0;
    const bool flowOk = QFileInfo::exists(archive);
    RemoveArchive(work);

    // The engine alone on the same folder, with the same default password and volume size.
    QProcess engine;
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clock.restart();
    engine.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vnxbench"),
                 {QStringLiteral("create"), work + QStringLiteral("/engine.vnx"), QStringLiteral("tarquoBelmizu"),
                  QStringLiteral("750M"), source});
    engine.waitForFinished(-1);
    const double engineSeconds = clock.elapsed() / 1000.0;
    RemoveArchive(work);

    std::printf("through the pack flow: %.2f s (%s), %.0f MiB/s\n", flowSeconds, flowOk ? "archive written" : "FAILED",
                bytes / 1048576.0 / flowSeconds);
    std::printf("engine alone (vnxbench): %.2f s (exit %d), %.0f MiB/s\n", engineSeconds, engine.exitCode(),
                bytes / 1048576.0 / engineSeconds);
    // Before its first value the engine walks the folder and counts nothing yet.
    const double countingSeconds = flowSeconds - firstUpdateMs / 1000.0;
    std::printf("status line: %d bar updates in %.2f s, %.1f per second; the first after %.2f s, then %.1f per "
                "second\n",
                updates, flowSeconds, updates / flowSeconds, firstUpdateMs / 1000.0,
                countingSeconds > 0 ? updates / countingSeconds : 0.0);
    varnix::MessageSink::setInstance(nullptr);
    return flowOk && engine.exitCode() == 0 ? 0 : 1;
}
