#include "Startup.h"

#include "StartupModes.h"

#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/passWordUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FileViewsRoad.h"
#include "fileviews/FolderListing.h"
#include "flows/CatalogView.h"
#include "flows/CommandLineRun.h"
#include "flows/PackRoad.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/Widget.h"

#include "core/platform/AppPaths.h"
#include "core/platform/Logging.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace varnix {

namespace {

    void startDecompress(Widget& window, const QString& startupPath)
    {
        window.unpackRoad()->dialog()->show();
        window.openArchive()->setArchivePath(startupPath);
        window.commandLineRun()->setActive(true);
        // The proposal goes through the box and is read back from it, as the user will see it.
        QComboBox* target = window.unpackRoad()->dialog()->getcombobox(DeCompressCombo);
        target->setCurrentText(UnpackTargetProposal(startupPath));
        target->setCurrentText(AppendUntilFree(target->currentText()));
        // The main window stays hidden.
    }

    void startDoubleClick(Widget& window, QString startupPath)
    {
        startupPath.replace(QStringLiteral("//"), QStringLiteral("/"));
        window.folderListing()->clearTree();
        window.pathBar()->getLineEdit(FileSelectBar::EditFileSelect)->setText(startupPath);
        window.catalog()->passwordPrompt()->show();
        // The prompt's first 确认 opens the archive of the command line, after the main window's own handler (which
        // finds no row of the cleared tree and only hides the prompt); later ones are the main window's alone.
        QPushButton* ok = window.catalog()->passwordPrompt()->getPushButton(passWordUI::OkButton);
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(ok, &QPushButton::clicked, &window, [&window, startupPath, once]() {
            QObject::disconnect(*once);
            window.catalog()->OnStartupPasswordOk(startupPath);
        });
        // The main window stays hidden until then.
    }

    StartupOutcome startPackList(Widget& window)
    {
        window.packRoad()->setCompressPaths({});
        const PathList list = TakePathList(AppPaths::instance().dataFile(QStringLiteral("CompressPath.txt")));
        if (!list.readable) {
            qCDebug(lcStartup) << "Failed to open file: " << list.error;
            return {false, -1};
        }
        QVector<QString> paths;
        for (const QString& path : list.paths)
            paths.append(path);
        window.packRoad()->setCompressPaths(paths);
        window.commandLineRun()->setActive(true);
        // An empty list proposes nothing; the dialog opens all the same.
        const QString proposal = list.paths.isEmpty() ? QString() : PackNameProposal(list.paths.first());
        if (!proposal.isNull()) {
            window.packRoad()->SetProposedArchiveName(InsertBeforeLastDotUntilFree(proposal));
        }
        window.packRoad()->dialog()->show();
        // The main window stays hidden.
        return {};
    }

} // namespace

StartupOutcome ApplyCommandLine(Widget& window, const QStringList& arguments)
{
    const StartMode mode = ModeOf(arguments);
    if (mode == StartMode::Window) {
        window.fileViews()->ShowStartFolder();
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

void EndWithLastWindow(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, []() { EndProgram(); });
}

bool ShowRunningWindow(Widget& window)
{
    if (window.commandLineRun()->active())
        return false;
    window.showNormal();
    window.raise();
    window.activateWindow();
    qCDebug(lcStartup) << "main window shown for a later start";
    return true;
}

} // namespace varnix
