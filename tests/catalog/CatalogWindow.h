#pragma once

// The main window of a catalog test: built as the program builds it, shown offscreen, with helpers that act as the
// person does (double clicks on rows, the password prompt, the up button) and wait for the tree to show what was
// asked for.
#include "WidgetFixture.h"

#include "core/engine/ArchiveOperation.h"
#include "dialogs/passWordUI.h"
#include "fileviews/CatalogReader.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "flows/CatalogView.h"
#include "flows/EntryEdits.h"
#include "mainwindow/Widget.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace varnix::test {

class CatalogWindow
{
public:
    explicit CatalogWindow(WidgetFixture::Engine engine)
        : fx(engine)
    {
        window = fx.build();
        m_ended = std::make_unique<QSignalSpy>(window->folderListing(), &FolderListing::listingEnded);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qWarning() << "the main window was not shown";
    }

    WidgetFixture fx;
    Widget* window = nullptr;

    TreeWidgetUI* tree() const { return window->treeWidget(); }
    QLineEdit* pathLine() const { return window->pathBar()->getLineEdit(FileSelectBar::EditFileSelect); }

    QStringList names() const
    {
        QStringList names;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            names.append(tree()->topLevelItem(i)->text(0));
        return names;
    }
    QTreeWidgetItem* row(const QString& name) const
    {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            if (tree()->topLevelItem(i)->text(0) == name)
                return tree()->topLevelItem(i);
        }
        return nullptr;
    }

    // Waits until the tree's latest request has shown its last row (or ended empty) and nothing of it waits for
    // the GUI thread any more.
    bool waitIdle(int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const quint64 latest = window->folderListing()->order().latest();
            bool ended = latest == 0;
            for (const QList<QVariant>& args : *m_ended)
                ended = ended || args.at(0).toULongLong() == latest;
            if (ended && !window->folderListing()->isBusy())
                return true;
            if (deadline.hasExpired())
                return false;
            QTest::qWait(5);
        }
    }

    // Waits until no archive operation runs and the tree shows its latest request.
    bool settle(int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (ArchiveOperationRunning() && !deadline.hasExpired())
            QTest::qWait(5);
        return !ArchiveOperationRunning() && waitIdle();
    }

    // Lists a folder of the disk as the path line's Enter does.
    bool list(const QString& folder)
    {
        pathLine()->setText(folder);
        QTest::keyClick(pathLine(), Qt::Key_Return);
        return waitIdle();
    }

    void doubleClick(QTreeWidgetItem* item)
    {
        tree()->scrollToItem(item);
        const QPoint at = tree()->visualItemRect(item).center();
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Selects the rows as Ctrl-clicks would (the first one current); the tree's one-row rule sees no change.
    void select(const QStringList& rowNames)
    {
        const QSignalBlocker blocker(tree());
        tree()->clearSelection();
        for (const QString& name : rowNames) {
            QTreeWidgetItem* item = row(name);
            if (!item)
                continue;
            if (name == rowNames.first())
                tree()->setCurrentItem(item);
            item->setSelected(true);
        }
    }

    // Double-clicks the archive row of a disk listing, types the password into the prompt and confirms it; waits
    // for the root level.
    bool open(const QString& archiveName, const QString& password)
    {
        QTreeWidgetItem* archive = row(archiveName);
        if (!archive)
            return false;
        select({archiveName});
        doubleClick(archive);
        if (!window->catalog()->passwordPrompt()->isVisible())
            return false;
        window->catalog()->passwordPrompt()->getLineEdit(0)->setText(password);
        QTest::mouseClick(window->catalog()->passwordPrompt()->getPushButton(0), Qt::LeftButton);
        return waitIdle();
    }

    bool enter(const QString& folderName)
    {
        QTreeWidgetItem* folder = row(folderName);
        if (!folder)
            return false;
        select({folderName});
        doubleClick(folder);
        return waitIdle();
    }

    bool up()
    {
        QTest::mouseClick(window->pathBar()->getToolButton(FileSelectBar::UpButton), Qt::LeftButton);
        return waitIdle();
    }

    // A fake catalog entry.
    static QJsonObject Entry(int id, bool folder, const QString& name, qint64 size = 1)
    {
        return QJsonObject {{"id", id},
                            {"type", folder ? 0 : 1},
                            {"name", name},
                            {"size", size},
                            {"timeHex", QStringLiteral("00000000000000%1").arg(id % 100, 2, 10, QLatin1Char('0'))}};
    }

private:
    std::unique_ptr<QSignalSpy> m_ended;
};

} // namespace varnix::test
