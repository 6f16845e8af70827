#include "UnpackRig.h"

#include "core/engine/ArchiveOperation.h"
#include "core/net/RequestPipeline.h"
#include "core/net/RequestThread.h"
#include "core/platform/DeploymentSettings.h"
#include "dialogs/DeCompressUI.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/SelectDialog.h"
#include "fileviews/TreeWidgetUI.h"
#include "fileviews/TypeTexts.h"
#include "mainwindow/BottomDate.h"
#include "mainwindow/BtnActionBar.h"
#include "mainwindow/TitleBar.h"
#include "mainwindow/Widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>

namespace varnix::test {

UnpackRig::UnpackRig(WidgetFixture::Engine engine, const QString& serviceBase, const QString& caFile)
    : fx(engine)
{
    if (!serviceBase.isEmpty()) {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.serviceBase = serviceBase;
        settings.caFile = caFile;
        settings.requestTimeoutMs = 15000;
        DeploymentSettings::setCurrent(settings);
    }
    window = fx.build();
    window->m_freeSpaceCheckDelayMs = 50;
    ready = QTest::qWaitFor([this]() { return !window->deviceId().isEmpty(); }, 10000);
    if (serviceBase.isEmpty())
        ready = ready && fx.service.waitForRequests(1, 10000);
    ready = ready
        && QTest::qWaitFor([this]() { return RunningRequestThreads() == 0 && !window->folderListing()->isBusy(); },
                           10000);
    // The start folder's listing is of no interest here.
    window->folderListing()->clearTree();
}

QTreeWidgetItem* UnpackRig::addRow(const QString& path)
{
    window->m_treeWidget->m_archiveMode = false;
    auto* row = new QTreeWidgetItem;
    row->setText(0, QFileInfo(path).fileName());
    row->setData(0, Qt::UserRole, path);
    row->setText(3, QFileInfo(path).isDir() ? TypeTexts::Folder : TypeTexts::PlainFile);
    window->m_treeWidget->addTopLevelItem(row);
    return row;
}

QTreeWidgetItem* UnpackRig::addEntry(const QString& name, int id)
{
    window->m_treeWidget->m_archiveMode = true;
    auto* row = new QTreeWidgetItem;
    row->setText(0, name);
    row->setData(0, Qt::UserRole, id);
    row->setText(3, TypeTexts::PlainFile);
    window->m_treeWidget->addTopLevelItem(row);
    return row;
}

void UnpackRig::select(const QList<QTreeWidgetItem*>& rows, const QString& pathBar)
{
    window->FileChooseBar->getLineEdit(FileSelectBar::EditFileSelect)->setText(pathBar);
    // As with Ctrl held: the tree's one-row rule leaves a selection of several rows alone then.
    const QSignalBlocker blocker(window->m_treeWidget);
    window->m_treeWidget->clearSelection();
    for (QTreeWidgetItem* row : rows)
        row->setSelected(true);
    if (!rows.isEmpty())
        window->m_treeWidget->setCurrentItem(rows.first(), 0, QItemSelectionModel::NoUpdate);
}

void UnpackRig::clickUnpack()
{
    window->m_actionBar->getToolButton(1)->click();
}

void UnpackRig::chooseArchive(const QString& path)
{
    emit window->m_unpackChooser->sendDecompressPaths({path});
}

void UnpackRig::confirm(const QString& target, const QString& password, bool deleteArchive)
{
    window->DeCompressUi->getcombobox(DeCompressCombo)->setCurrentText(target);
    window->DeCompressUi->getLineedit(DeCompressLineEdit)->setText(password);
    window->DeCompressUi->getCheckBox(0)->setChecked(deleteArchive);
    window->DeCompressUi->getPushButton(1)->click();
}

QString UnpackRig::target() const
{
    return window->DeCompressUi->getcombobox(DeCompressCombo)->currentText();
}

void UnpackRig::logIn(const QString& token, const QString& nickName)
{
    window->SetToken(token);
    window->WriteConfig(QStringLiteral("Token"), token);
    window->SetLoggedIn(true);
    window->m_titleBar->getPushButton(0)->setText(nickName);
}

QString UnpackRig::storedToken() const
{
    QString token;
    window->ReadConfig(QStringLiteral("Token"), token);
    return token;
}

bool UnpackRig::waitIdle(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!ArchiveOperationRunning() && RunningRequestThreads() == 0 && RequestPipeline::RunningHashThreads() == 0
            && window->m_bottomDate->getProgressBar(0)->value() == 100)
            return true;
        QTest::qWait(10);
    }
    return false;
}

QList<QJsonObject> UnpackRig::bodies(const QString& endpoint) const
{
    QList<QJsonObject> found;
    for (const RecordedRequest& request : fx.service.requests()) {
        if (QString::fromUtf8(request.path).endsWith(endpoint))
            found.append(QJsonDocument::fromJson(request.body).object());
    }
    return found;
}

} // namespace varnix::test
