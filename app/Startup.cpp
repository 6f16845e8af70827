#include "Startup.h"

#include "StartupModes.h"

#include "mainwindow/Widget.h"

#include "core/platform/AppPaths.h"

#include <QDebug>

namespace varnix {

namespace {

    void startDecompress(Widget& window, const QString& startupPath)
    {
        window.m_vnxPath = startupPath;
        window.isbatwork = 1;
        const QString target = AppendUntilFree(UnpackTargetProposal(startupPath));
        qDebug() << "unpack target proposed:" << target;
        // [dialogs] The unpacking dialog shown, `target` in its DeCompressCombo. The main window stays hidden.
    }

    void startDoubleClick(Widget& window, QString startupPath)
    {
        startupPath.replace(QStringLiteral("//"), QStringLiteral("/"));
        // [file views] The main tree cleared, startupPath into the path bar's EditFileSelect.
        // [catalog and edits] The password prompt shown, its OK connected once to the start-up's handler, which sets
        // m_vnxPath, m_folderStack = {0} and m_vnxPassword, browses the archive's root and shows the main window.
        // Until the prompt exists the main window is shown, so the start is never invisible.
        window.m_vnxPath = startupPath;
        window.show();
    }

    StartupOutcome startPackList(Widget& window)
    {
        window.m_compressPaths.clear();
        const PathList list = TakePathList(AppPaths::instance().dataFile(QStringLiteral("CompressPath.txt")));
        if (!list.readable) {
            qDebug() << "Failed to open file: " << list.error;
            return {false, -1};
        }
        for (const QString& path : list.paths)
            window.m_compressPaths.append(path);
        window.isbatwork = 1;
        QString proposal;
        if (!list.paths.isEmpty())
            proposal = PackNameProposal(list.paths.first());
        if (!proposal.isNull())
            proposal = InsertBeforeLastDotUntilFree(proposal);
        qDebug() << "archive name proposed:" << proposal;
        // [dialogs] `proposal` (when made) into the packing dialog's CompressCombo, the dialog shown. The main
        // window stays hidden.
        return {};
    }

} // namespace

StartupOutcome ApplyCommandLine(Widget& window, const QStringList& arguments)
{
    const StartMode mode = ModeOf(arguments);
    if (mode == StartMode::Window) {
        window.show();
        return {};
    }
    const QString startupPath = NormaliseStartupPath(arguments.first());
    switch (mode) {
    case StartMode::Decompress:
        startDecompress(window, startupPath);
        return {};
    case StartMode::DoubleClick:
        startDoubleClick(window, startupPath);
        return {};
    case StartMode::PackList:
    case StartMode::Window:
        break;
    }
    return startPackList(window);
}

bool ShowRunningWindow(Widget& window)
{
    if (window.isbatwork != 0)
        return false;
    window.showNormal();
    window.raise();
    window.activateWindow();
    qDebug() << "main window shown for a later start";
    return true;
}

} // namespace varnix
