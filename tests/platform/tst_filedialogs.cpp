#include "core/platform/FileDialogs.h"
#include "widgets/GuiPlatform.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

using varnix::FileDialogRequest;

Q_DECLARE_METATYPE(FileDialogRequest::Kind)

namespace {

// Closes the next file dialog that opens, after noting what it showed; `accept` chooses `path` in it.
struct DialogCloser
{
    QString title;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    bool seen = false;

    void arm(const QString& path)
    {
        QTimer::singleShot(0, [this, path] { closeWhenOpen(path, 200); });
    }

    void closeWhenOpen(const QString& path, int triesLeft)
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (triesLeft > 0)
                QTimer::singleShot(20, [this, path, triesLeft] { closeWhenOpen(path, triesLeft - 1); });
            return;
        }
        seen = true;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        mode = dialog->acceptMode();
        parent = dialog->parentWidget();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        }
    }
};

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void callsReachTheInstalledDialogs_data();
    void callsReachTheInstalledDialogs();
    void withoutWidgetsEverythingIsCancelled();
    void saveDialogShowsCaptionAndFilter();
    void cancelledSaveDialogGivesEmptyText();
};

void TestFileDialogs::callsReachTheInstalledDialogs_data()
{
    QTest::addColumn<FileDialogRequest::Kind>("kind");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("save") << FileDialogRequest::SaveFile << QStringList {"/tmp/out"} << QStringList {"/tmp/out"};
    QTest::newRow("open") << FileDialogRequest::OpenFile << QStringList {"/tmp/a.png"} << QStringList {"/tmp/a.png"};
    QTest::newRow("open several") << FileDialogRequest::OpenFiles << QStringList {"/tmp/a", "/tmp/b"}
                                  << QStringList {"/tmp/a", "/tmp/b"};
    QTest::newRow("folder") << FileDialogRequest::ExistingFolder << QStringList {"/tmp"} << QStringList {"/tmp"};
    QTest::newRow("save cancelled") << FileDialogRequest::SaveFile << QStringList() << QStringList();
    QTest::newRow("open several cancelled") << FileDialogRequest::OpenFiles << QStringList() << QStringList();
}

void TestFileDialogs::callsReachTheInstalledDialogs()
{
    QFETCH(FileDialogRequest::Kind, kind);
    QFETCH(QStringList, answer);
    QFETCH(QStringList, expected);
    varnix::RecordingFileDialogs dialogs;
    dialogs.queueAnswer(answer);
    QObject parent;
    const QString caption = QStringLiteral("选择文件");
    const QString folder = QStringLiteral("/home");
    const QString filter = QStringLiteral("Text Files ()");
    QStringList result;
    switch (kind) {
    case FileDialogRequest::SaveFile:
        result = QStringList {varnix::GetSaveFileName(&parent, caption, folder, filter)};
        break;
    case FileDialogRequest::OpenFile:
        result = QStringList {varnix::GetOpenFileName(&parent, caption, folder, filter)};
        break;
    case FileDialogRequest::OpenFiles:
        result = varnix::GetOpenFileNames(&parent, caption, folder, filter);
        break;
    case FileDialogRequest::ExistingFolder:
        result = QStringList {varnix::GetExistingFolder(&parent, caption, folder)};
        break;
    }
    result.removeAll(QString());
    QCOMPARE(result, expected);
    QCOMPARE(dialogs.requests.size(), 1);
    const FileDialogRequest& request = dialogs.requests.first();
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.parent, &parent);
    QCOMPARE(request.caption, caption);
    QCOMPARE(request.folder, folder);
    QCOMPARE(request.filter, kind == FileDialogRequest::ExistingFolder ? QString() : filter);
}

void TestFileDialogs::withoutWidgetsEverythingIsCancelled()
{
    varnix::NoFileDialogs none;
    varnix::FileDialogs::setInstance(&none);
    QVERIFY(varnix::GetSaveFileName(nullptr, QStringLiteral("选择文件"), QString(), QString()).isEmpty());
    QVERIFY(varnix::GetOpenFileNames(nullptr, QString(), QString(), QString()).isEmpty());
    varnix::FileDialogs::setInstance(nullptr);
}

void TestFileDialogs::saveDialogShowsCaptionAndFilter()
{
    installGuiPlatform();
    const QString target = QDir::temp().filePath(QStringLiteral("varnix-save-target"));
    DialogCloser closer;
    closer.arm(target);
    const QString chosen
        = varnix::GetSaveFileName(nullptr, QStringLiteral("选择文件"), QString(), QStringLiteral("Text Files ()"));
    QVERIFY(closer.seen);
    QCOMPARE(closer.title, QStringLiteral("选择文件"));
    QCOMPARE(closer.filters, QStringList {QStringLiteral("Text Files ()")});
    QCOMPARE(closer.mode, QFileDialog::AcceptSave);
    QVERIFY(closer.parent == nullptr);
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("varnix-save-target"));
}

void TestFileDialogs::cancelledSaveDialogGivesEmptyText()
{
    installGuiPlatform();
    DialogCloser closer;
    closer.arm(QString());
    const QString chosen = varnix::GetSaveFileName(nullptr, QStringLiteral("选择文件"), QString(), QString());
    QVERIFY(closer.seen);
    QVERIFY(chosen.isEmpty());
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
