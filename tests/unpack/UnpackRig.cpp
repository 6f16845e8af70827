/*
 * Builds the main window on a fixture and drives it through its own widgets, so a test runs the
 * same button and signal handlers as a person would. Tests fill the tree or choose an archive,
 * confirm the dialog, then call waitIdle() before looking at results. Requests are read back from
 * the fixture's canned service, which sees none when the rig was given another service address.
 */
#include "UnpackRig.h"

#include "core/engine/ArchiveOperation.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/net/Session.h"
#include "dialogs/DeCompressUI.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "flows/UnpackRoad.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/TitleBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace varnix::test {

UnpackRig::UnpackRig(WidgetFixture::Engine engine, const QString& serviceBase, const QString& caFile)
    : fx(engine)
{
    if (!serviceBase.isEmpty())
        fx.useService(serviceBase, caFile);
    window = fx.build();
    // Shortens the wait before the free-space check to 50 ms; tests that need the check sooner set
    // 0 themselves.
    window->unpackRoad()->setFreeSpaceCheckDelayMs(50);
    ready = fx.waitForStartup(serviceBase.isEmpty());
    // The start folder's listing is of no interest here.
    window->folderListing()->clearTree();
}

QTreeWidgetItem* UnpackRig::addRow(const QString& path)
{
    window->treeWidget()->m_archiveMode = false;
    return AddListingRow(*window, path);
}

QTreeWidgetItem* UnpackRig::addEntry(const QString& name, int id)
{
    window->treeWidget()->m_archiveMode = true;
    // Column 0 carries the name and column 3 the type text. The tree owns the row once it is
    // added, so callers must not delete it.
    auto* row = new QTreeWidgetItem;
    row->setText(0, name);
    row->setData(0, Qt::UserRole, id);
    row->setText(3, TypeTexts::PlainFile);
    window->treeWidget()->addTopLevelItem(row);
    return row;
}

void UnpackRig::select(const QList<QTreeWidgetItem*>& rows, const QString& pathBar)
{
    SelectRows(*window, rows, pathBar);
}

void UnpackRig::clickUnpack()
{
    window->actionBar()->getToolButton(1)->click();
}

void UnpackRig::chooseArchive(const QString& path)
{
    // Emits the chooser's own signal, so the road goes on as after a real choice without the
    // chooser being shown.
    emit window->unpackRoad()->unpackChooser()->sendDecompressPaths({path});
}

void UnpackRig::confirm(const QString& target, const QString& password, bool deleteArchive)
{
    // All fields are set before the click, because click() runs the OK handler before it returns.
    window->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->setCurrentText(target);
    window->unpackRoad()->dialog()->getLineedit(DeCompressLineEdit)->setText(password);
    window->unpackRoad()->dialog()->getCheckBox(0)->setChecked(deleteArchive);
    window->unpackRoad()->dialog()->getPushButton(1)->click();
}

QString UnpackRig::target() const
{
    return window->unpackRoad()->dialog()->getcombobox(DeCompressCombo)->currentText();
}

void UnpackRig::logIn(const QString& token, const QString& nickName)
{
    window->session()->setToken(token);
    window->store()->write(QStringLiteral("Token"), token);
    window->session()->setLoggedIn(true);
    window->titleBar()->getPushButton(0)->setText(nickName);
}

QString UnpackRig::storedToken() const
{
    QString token;
    token = window->store()->read(QStringLiteral("Token"));
    return token;
}

bool UnpackRig::waitIdle(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // All four conditions must hold in the same pass, since one stage may end just before the
        // next begins.
        if (!ArchiveOperationRunning() && RunningRequestThreads() == 0 && RequestPipeline::RunningHashThreads() == 0
            && window->bottomDate()->getProgressBar(0)->value() == 100)
            return true;
        // Waiting this way keeps the event loop running, which queued signals and deferred work
        // need in order to finish.
        QTest::qWait(10);
    }
    return false;
}

QList<QJsonObject> UnpackRig::bodies(const QString& endpoint) const
{
    QList<QJsonObject> found;
    for (const RecordedRequest& request : fx.service.requests()) {
        // Compares only the end of the path, so a prefix before the endpoint does not matter. A
        // body that is not a JSON object still counts, as an empty object.
        if (QString::fromUtf8(request.path).endsWith(endpoint))
            found.append(QJsonDocument::fromJson(request.body).object());
    }
    return found;
}

} // namespace varnix::test
