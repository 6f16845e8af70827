#include "Screenshot.h"
#include "core/platform/FileDialogs.h"
#include "widgets/GuiPlatform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

using varnix::FileDialogRequest;

// Test table columns are stored in QVariant, so the enum has to be a known meta type before
// addColumn and QFETCH use it. The macro belongs at global scope.
Q_DECLARE_METATYPE(FileDialogRequest::Kind)

namespace {

// Closes the next file dialog that opens, after noting what it showed; `accept` chooses `path` in it.
struct DialogCloser
{
    QString title;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    // A made-up non-null value, never to be dereferenced. It lets a test tell a dialog without a
    // parent, which stores nullptr, from a parent that was never recorded.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    bool seen = false;
    // Called with the open dialog before it is closed.
    std::function<void(QFileDialog*)> inspect;

    // Call this before the blocking dialog call. The zero timer fires only when an event loop
    // runs, which is then the dialog's own. The timer keeps a pointer to this object, so the
    // closer must outlive the dialog call.
    void arm(const QString& path)
    {
        QTimer::singleShot(0, [this, path] { closeWhenOpen(path, 200); });
    }

    // Looks again every 20 ms until a dialog is up: 200 tries give it about 4 seconds. When they
    // run out it gives up and seen stays false.
    void closeWhenOpen(const QString& path, int triesLeft)
    {
        // The cast gives null both when no modal widget is up and when the modal one is not a
        // QFileDialog, so either case leads to another try.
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
        if (inspect)
            inspect(dialog);
        // An empty path stands for the user cancelling.
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // QFileDialog makes accept protected, while it is public in QDialog. The call is
            // virtual, so the file dialog's own version still runs.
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
    void placesOfOneNameAreToldApart();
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
    // An empty answer stands for a cancelled dialog.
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
    // Three of the calls return a single string; wrapping it in a list lets every kind be compared
    // with the same column.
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
    // A cancelled single-name call gives a list holding one empty string. Dropping it turns {""}
    // into {}, which is what the "save cancelled" row expects.
    result.removeAll(QString());
    QCOMPARE(result, expected);
    QCOMPARE(dialogs.requests.size(), 1);
    const FileDialogRequest& request = dialogs.requests.first();
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.parent, &parent);
    QCOMPARE(request.caption, caption);
    QCOMPARE(request.folder, folder);
    // GetExistingFolder takes no filter, so its request must carry an empty one.
    QCOMPARE(request.filter, kind == FileDialogRequest::ExistingFolder ? QString() : filter);
}

void TestFileDialogs::withoutWidgetsEverythingIsCancelled()
{
    varnix::NoFileDialogs none;
    varnix::FileDialogs::setInstance(&none);
    QVERIFY(varnix::GetSaveFileName(nullptr, QStringLiteral("选择文件"), QString(), QString()).isEmpty());
    QVERIFY(varnix::GetOpenFileNames(nullptr, QString(), QString(), QString()).isEmpty());
    // The instance is a local object, so its address must not stay registered after this test
    // returns.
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
    // Only the file name is compared, so the test does not depend on how the temporary folder is
    // spelled in the result.
    QCOMPARE(QFileInfo(chosen).fileName(), QStringLiteral("varnix-save-target"));
}

void TestFileDialogs::cancelledSaveDialogGivesEmptyText()
{
    installGuiPlatform();
    DialogCloser closer;
    // The empty path makes the closer reject the dialog.
    closer.arm(QString());
    const QString chosen = varnix::GetSaveFileName(nullptr, QStringLiteral("选择文件"), QString(), QString());
    QVERIFY(closer.seen);
    QVERIFY(chosen.isEmpty());
}

void TestFileDialogs::placesOfOneNameAreToldApart()
{
    installGuiPlatform();
    // Two folders named "image", as the user's own pictures and the shipped ones are; the second without a name of
    // its own, and a third that does not exist.
    QTemporaryDir root;
    const QString own = root.filePath(QStringLiteral("data/image"));
    const QString shipped = root.filePath(QStringLiteral("program/image"));
    const QString plain = root.filePath(QStringLiteral("plain/image"));
    // The folder "gone" is left out on purpose, so that its place points nowhere.
    for (const QString& folder : {own, shipped, plain})
        QVERIFY(QDir().mkpath(folder));
    const QList<varnix::FileDialogPlace> places = {{own, QStringLiteral("我的皮肤")},
                                                   {shipped, QStringLiteral("自带皮肤")},
                                                   {plain, QString()},
                                                   {root.filePath(QStringLiteral("gone")), QStringLiteral("不在")}};

    // Keyed by path, since three of the places share the folder name "image" and only the path
    // tells them apart.
    QMap<QString, QString> shown; // path -> name in the side bar
    QMap<QString, QString> tips;
    QString afterRenaming;
    bool sidebarFits = false;
    DialogCloser closer;
    closer.inspect = [&](QFileDialog* dialog) {
        // Found by the object name that Qt gives the list in its own dialog. A native dialog has
        // no such child.
        auto* sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        // A check that fails in here returns from the lambda only, so the closer still goes on to
        // close the dialog and the blocking call can end.
        QVERIFY(sidebar);
        QAbstractItemModel* model = sidebar->model();
        // Row n of the side bar's model belongs to entry n of this list, which is how a name is
        // matched to its path.
        const QList<QUrl> urls = dialog->sidebarUrls();
        for (int row = 0; row < urls.size(); ++row) {
            shown.insert(urls.at(row).toLocalFile(), model->index(row, 0).data().toString());
            tips.insert(urls.at(row).toLocalFile(), model->index(row, 0).data(Qt::ToolTipRole).toString());
        }
        // Every name shows whole.
        sidebarFits = sidebar->sizeHintForColumn(0) <= sidebar->viewport()->width();
        // The side bar names an entry after its folder again when the folder changes on disk; the name returns.
        const int ownRow = urls.indexOf(QUrl::fromLocalFile(own));
        QVERIFY(ownRow >= 0);
        // Plays the part of that renaming: "image" is written over the given name, and reading the
        // row back must yield the given name again.
        model->setData(model->index(ownRow, 0), QStringLiteral("image"));
        afterRenaming = model->index(ownRow, 0).data().toString();
        varnix::test::Screenshot(dialog, QStringLiteral("file-dialog-places"));
    };
    closer.arm(QString());
    const QString chosen = varnix::GetOpenFileName(nullptr, QStringLiteral("Open Image"), root.path(),
                                                   QStringLiteral("Images (*.png)"), places);
    QVERIFY(closer.seen);
    QVERIFY(chosen.isEmpty());
    QCOMPARE(shown.value(own), QStringLiteral("我的皮肤"));
    QCOMPARE(shown.value(shipped), QStringLiteral("自带皮肤"));
    // A place without a name of its own falls back to its folder name.
    QCOMPARE(shown.value(plain), QStringLiteral("image"));
    // A place whose folder does not exist is not listed at all.
    QVERIFY(!shown.contains(root.filePath(QStringLiteral("gone"))));
    // The tooltip holds the full path in the platform's own notation, so places that look alike
    // can still be told apart.
    QCOMPARE(tips.value(own), QDir::toNativeSeparators(own));
    QCOMPARE(tips.value(shipped), QDir::toNativeSeparators(shipped));
    QCOMPARE(afterRenaming, QStringLiteral("我的皮肤"));
    QVERIFY(sidebarFits);
}

// Real dialogs need a QApplication, which this macro creates when QtWidgets is in use.
QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
