// Renders the main window's bars and the operation dialogs offscreen, one PNG each, so a reviewer can look at them:
//   varnix_render_windows <output folder> [scale]
// With --windows it renders every window the main window owns, in Chinese or (with "en") in English:
//   varnix_render_windows --windows <output folder> [scale] [en]
// With --tour it renders the README's pictures instead: the whole main window after its start-up (in folders of its
// own, offline, its tree listing a small desktop folder of /home/anna on a /home of the tool's own, so the path line
// shows an ordinary home), the same window with two rows selected, those rows under each shipped skin, the packing
// dialog, the unpacking dialog and the login panel:
//   varnix_render_windows --tour docs
// It sets QT_QPA_PLATFORM=offscreen and QT_FONT_DPI=96 unless they are set; the scale (default 1) is applied through
// the UI-scale override, as a screen of 96 x scale dpi would. Install fonts-noto-cjk for the Chinese texts.

#include "account/LoginBtnAction.h"
#include "appearance/AppearanceRoad.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/MainBackground.h"
#include "core/net/Session.h"
#include "core/platform/AppPaths.h"
#include "core/platform/DeviceFacts.h"
#include "core/platform/MessageSink.h"
#include "core/platform/NetworkStatus.h"
#include "core/platform/ProcessControl.h"
#include "core/platform/UiScale.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "fileviews/FileSelectBar.h"
#include "fileviews/FolderListing.h"
#include "fileviews/TreeWidgetUI.h"
#include "mainwindow/Widget.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/GuiPlatform.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

bool Save(QWidget* widget, const QDir& folder, const QString& name)
{
    widget->show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), widget->width(), widget->height());
    return ok;
}

// The main window's frame without its file views: title bar, tool bar, free space, status line, on the dialogs' grey.
bool RenderFrame(const QDir& folder, double scale)
{
    QWidget frame;
    frame.setWindowFlags(Qt::FramelessWindowHint);
    frame.setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(&frame);
    frame.resize(WindowStyle::scaled(1000, scale), WindowStyle::scaled(560, scale));
    auto* title = new TitleBar(&frame);
    frame.installEventFilter(title);
    auto* tools = new BtnActionBar(&frame);
    auto* status = new BottomDate(&frame);
    status->getProgressBar(BottomDate::Bar)->setValue(42);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(tools);
    layout->addStretch();
    layout->addWidget(status);
    frame.show();
    QApplication::processEvents();

    bool ok = Save(&frame, folder, QStringLiteral("frame"));
    auto* menu = new SettingSelect(&frame);
    menu->getListWidget(SettingSelect::MenuList)->addItems({QStringLiteral("退出登录"), QStringLiteral("注销账号")});
    ApplySettingsMenuSize(menu, MenuLanguage::Chinese, scale);
    menu->move(frame.width() - static_cast<int>(170 * scale), WindowStyle::scaled(30, scale));
    menu->show();
    ok &= Save(&frame, folder, QStringLiteral("frame-settings-menu"));
    return ok;
}

void WriteFile(const QString& path, int bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'x'));
}

// A few documents, an archive and two folders, as a desktop folder holds them.
void WriteSampleFiles(const QString& desktop)
{
    WriteFile(desktop + QStringLiteral("/季度报告.docx"), 48 * 1024);
    WriteFile(desktop + QStringLiteral("/预算.xlsx"), 23 * 1024);
    WriteFile(desktop + QStringLiteral("/合同扫描件.pdf"), 310 * 1024);
    WriteFile(desktop + QStringLiteral("/项目资料.vnx"), 1200 * 1024);
    WriteFile(desktop + QStringLiteral("/照片/海边.jpg"), 900 * 1024);
    WriteFile(desktop + QStringLiteral("/设计稿/封面.png"), 120 * 1024);
}

// Two rows of the main window's tree selected with the mouse (the second with Ctrl), as a person selects them:
// the whole window, and the tree's rows under each shipped skin, one above the other.
bool RenderSelection(Widget& window, const QDir& folder)
{
    TreeWidgetUI* tree = window.treeWidget();
    QTreeWidgetItem* first = nullptr;
    QTreeWidgetItem* second = nullptr;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QString name = tree->topLevelItem(row)->text(0);
        if (name == QStringLiteral("季度报告.docx"))
            first = tree->topLevelItem(row);
        else if (name == QStringLiteral("项目资料.vnx"))
            second = tree->topLevelItem(row);
    }
    if (!first || !second)
        return false;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(first).center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, tree->visualItemRect(second).center());
    QApplication::processEvents();
    bool ok = Save(&window, folder, QStringLiteral("selection"));

    // From the header to below the last row, full width.
    const QPoint top = tree->mapTo(&window, QPoint(0, 0));
    const QRect rows(
        0, top.y(), window.width(),
        tree->viewport()
                ->mapTo(&window, tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1)).bottomLeft())
                .y()
            - top.y() + 12);
    const QStringList skins = ChangeBackGroundUI::TilePictures();
    QImage strips(rows.width(), rows.height() * skins.size(), QImage::Format_RGB32);
    QPainter painter(&strips);
    for (int i = 0; i < skins.size(); ++i) {
        window.appearance()->background()->StorePending(skins.at(i), QString());
        window.appearance()->background()->PreviewPending();
        QApplication::processEvents();
        painter.drawPixmap(0, i * rows.height(), window.grab(rows));
    }
    painter.end();
    window.appearance()->background()->ReturnToApplied();
    const QString path = folder.filePath(QStringLiteral("selection-skins.png"));
    const bool saved = strips.save(path);
    std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "FAILED", qPrintable(path), strips.width(), strips.height());
    return ok && saved;
}

// The home the tour's pictures show, on the private /home that PrivateHome() mounts.
const QString TourHome = QStringLiteral("/home/anna");

// Gives this process a /home of its own: the empty folder `backing` (a temporary folder, so the listing shows what
// the machine's own folders show) mounted on /home in a mount namespace that only this process sees, with a user
// namespace as well when it is not privileged. The tour's pictures then show the paths a person's own folders have,
// and nothing of the machine's homes is read or written. Must run before any thread starts. False where the system
// allows neither namespace.
bool PrivateHome(const QByteArray& backing)
{
#ifdef Q_OS_LINUX
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        const auto write = [](const char* file, const QByteArray& text) {
            QFile map(QString::fromLatin1(file));
            return map.open(QIODevice::WriteOnly) && map.write(text) == text.size();
        };
        if (!write("/proc/self/setgroups", "deny")
            || !write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Nothing mounted here reaches the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount(backing.constData(), "/home", nullptr, MS_BIND, nullptr) == 0;
#else
    Q_UNUSED(backing)
    return false;
#endif
}

// The folders and seams of a main window made for pictures: its data, runtime and configuration folders under a
// temporary root, `home` (or a folder of that root) as the home folder, offline, helper programs and message boxes
// only recorded, so nothing of the user's is read or cleaned and no file watcher starts. The seams are put back
// when it goes.
class PictureRun
{
public:
    explicit PictureRun(const QString& home)
        : m_root(QDir::tempPath() + QStringLiteral("/varnix-pictures-XXXXXX"))
        , m_home(home.isEmpty() ? m_root.filePath(QStringLiteral("home")) : home)
        , m_paths(m_root.filePath(QStringLiteral("data")), varnix::SystemAppPaths().programDir(),
                  m_root.filePath(QStringLiteral("runtime")), m_root.filePath(QStringLiteral("config")))
    {
        WriteSampleFiles(desktop());
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("config-home"))));
        varnix::AppPaths::setInstance(&m_paths);
        m_network.setOnline(false);
        varnix::NetworkStatus::setInstance(&m_network);
        varnix::ProcessControl::setInstance(&m_processes);
        varnix::MessageSink::setInstance(&m_boxes);
    }
    ~PictureRun()
    {
        varnix::MessageSink::setInstance(nullptr);
        varnix::ProcessControl::setInstance(nullptr);
        varnix::NetworkStatus::setInstance(nullptr);
        varnix::AppPaths::setInstance(nullptr);
    }
    PictureRun(const PictureRun&) = delete;
    PictureRun& operator=(const PictureRun&) = delete;

    // The home's desktop folder, holding the sample files.
    QString desktop() const { return m_home + QStringLiteral("/Desktop"); }

    // Shows the main window and waits for its start-up: the start folder listed, the device known.
    static void Start(Widget& window)
    {
        window.show();
        QDeadlineTimer deadline(20000);
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        } while ((window.folderListing()->isBusy() || window.session()->deviceId().isEmpty())
                 && !deadline.hasExpired());
    }
    // Hides the main window and gives the start-up's hash and cipher threads, which end on their own, their time.
    static void End(Widget& window)
    {
        window.hide();
        QDeadlineTimer rest(2000);
        while (!rest.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

private:
    QTemporaryDir m_root;
    QString m_home;
    varnix::FixedAppPaths m_paths;
    varnix::ForcedNetworkStatus m_network;
    varnix::RecordingProcessControl m_processes;
    varnix::LogMessageSink m_boxes;
};

// The whole main window as a person first sees it, its tree listing the small desktop folder of the tour's home.
bool RenderMainWindow(const QDir& folder, const QString& name)
{
    const PictureRun run(TourHome);
    Widget window;
    PictureRun::Start(window);
    // The desktop folder typed into the path line, as a person opens it.
    QLineEdit* pathLine = window.pathBar()->getLineEdit(FileSelectBar::EditFileSelect);
    pathLine->setText(run.desktop());
    emit pathLine->returnPressed();
    QDeadlineTimer deadline(20000);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    } while ((window.folderListing()->isBusy() || window.treeWidget()->topLevelItemCount() < 2)
             && !deadline.hasExpired());
    bool ok = Save(&window, folder, name);
    ok &= RenderSelection(window, folder);
    PictureRun::End(window);
    return ok;
}

// Every window the main window owns (its parentless laid-out windows), each shown alone and saved as
// "<class>-<n>.png", after the interface was switched to `english` or not; the main window itself as "main".
bool RenderAllWindows(const QDir& folder, bool english)
{
    const PictureRun run {QString()};
    Widget window;
    PictureRun::Start(window);
    if (english)
        window.appearance()->RetranslateUiEn();
    bool ok = Save(&window, folder, QStringLiteral("main"));
    QHash<QString, int> counts;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &window || top->parentWidget() || top->isVisible() || !top->layout()
            || top->windowType() == Qt::Popup)
            continue;
        const QString name = QString::fromLatin1(top->metaObject()->className());
        const int n = counts[name]++;
        ok &= Save(top, folder, n == 0 ? name : QStringLiteral("%1-%2").arg(name).arg(n));
        top->hide();
    }
    PictureRun::End(window);
    return ok;
}

// The README's pictures: the main window, the packing dialog, the unpacking dialog and the login panel, at 96 dpi.
bool RenderTour(const QDir& folder)
{
    bool ok = RenderMainWindow(folder, QStringLiteral("main-window"));

    // A person about to log in: the name typed, the password hidden, the agreement ticked, no automatic login.
    LoginBtnAction login;
    login.getLineEdit(LoginBtnAction::UserNameEdit)->setText(QStringLiteral("demo"));
    login.getLineEdit(LoginBtnAction::PasswordEdit)->setText(QStringLiteral("demo1234"));
    login.getCheckBox(LoginBtnAction::AgreementBox)->setChecked(true);
    ok &= Save(&login, folder, QStringLiteral("login-panel"));

    CompressUI compress;
    compress.getcombobox(CompressCombo)->setEditText(QStringLiteral("/home/anna/Desktop/季度报告.vnx"));
    compress.getLineedit(CompressUI::PasswordEdit)->setText(QStringLiteral("secret12"));
    compress.getLineedit(CompressUI::RepeatEdit)->setText(QStringLiteral("secret12"));
    compress.getLineedit(CompressUI::SystemEdit)->setText(QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    compress.getLineedit(CompressUI::UserIdEdit)->setText(QStringLiteral("user"));
    ok &= Save(&compress, folder, QStringLiteral("packing-dialog"));

    DeCompressUI decompress;
    decompress.getcombobox(DeCompressCombo)->setEditText(QStringLiteral("/home/anna/Desktop/项目资料"));
    decompress.getLineedit(DeCompressUI::SystemEdit)->setText(QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    decompress.getLineedit(DeCompressUI::UserIdEdit)->setText(QStringLiteral("user"));
    ok &= Save(&decompress, folder, QStringLiteral("unpacking-dialog"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Before the application object starts any thread.
    QByteArray backing;
    bool home = false;
    if (argc > 1 && std::strcmp(argv[1], "--tour") == 0) {
        backing = QFile::encodeName(QDir::tempPath()) + "/varnix-tour-home-XXXXXX";
        home = ::mkdtemp(backing.data()) && PrivateHome(backing);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    installGuiPlatform();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [scale]\n       %s --tour <output folder>\n", argv[0], argv[0]);
        return 2;
    }
    if (QString::fromLocal8Bit(argv[1]) == QLatin1String("--tour")) {
        if (argc < 3)
            return 2;
        if (!home) {
            if (!backing.isEmpty())
                ::rmdir(backing.constData());
            std::fprintf(stderr,
                         "%s: cannot give the tour a /home of its own (it needs a mount namespace, or a user "
                         "namespace for one); the pictures would show a temporary folder\n",
                         argv[0]);
            return 1;
        }
        QDir folder(QString::fromLocal8Bit(argv[2]));
        folder.mkpath(QStringLiteral("."));
        const bool ok = RenderTour(folder);
        QDir(QFile::decodeName(backing)).removeRecursively();
        return ok ? 0 : 1;
    }
    if (QString::fromLocal8Bit(argv[1]) == QLatin1String("--windows")) {
        if (argc < 3)
            return 2;
        const double scale = argc > 3 ? QString::fromLocal8Bit(argv[3]).toDouble() : 1.0;
        const bool english = argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("en");
        varnix::FixedUiScale fixedScale(scale > 0 ? scale : 1.0);
        varnix::UiScale::setInstance(&fixedScale);
        QDir folder(QString::fromLocal8Bit(argv[2]));
        folder.mkpath(QStringLiteral("."));
        const bool ok = RenderAllWindows(folder, english);
        varnix::UiScale::setInstance(nullptr);
        return ok ? 0 : 1;
    }
    const double scale = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    varnix::FixedUiScale fixedScale(scale > 0 ? scale : 1.0);
    varnix::UiScale::setInstance(&fixedScale);
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));

    bool ok = RenderFrame(folder, scale);

    QWidget secondary;
    secondary.setFixedSize(WindowStyle::scaled(400, scale), WindowStyle::scaled(30, scale));
    auto* versionTitle = new VersionTitle;
    auto* secondaryLayout = new QVBoxLayout(&secondary);
    secondaryLayout->setContentsMargins(0, 0, 0, 0);
    secondaryLayout->addWidget(versionTitle);
    ok &= Save(&secondary, folder, QStringLiteral("version-title"));

    CompressUI compress;
    compress.getcombobox(CompressCombo)->setEditText(QStringLiteral("/home/user/报告.vnx"));
    compress.getLineedit(CompressUI::PasswordEdit)->setText(QStringLiteral("secret12"));
    compress.getListWidget(CompressUI::UsersList)->addItem(QStringLiteral("张三(100001)"));
    compress.getListWidget(Maclist)->addItem(QStringLiteral("00:1A:2B:3C:4D:5E"));
    compress.getLineedit(CompressUI::SystemEdit)->setText(QStringLiteral("Linux"));
    compress.getLineedit(CompressUI::UserIdEdit)->setText(QStringLiteral("user"));
    for (int page = 0; page < compress.getTabWidget(CompressUI::PageTabs)->count(); ++page) {
        compress.getTabWidget(CompressUI::PageTabs)->setCurrentIndex(page);
        ok &= Save(&compress, folder, QStringLiteral("compress-page%1").arg(page));
    }

    DeCompressUI decompress;
    decompress.getcombobox(DeCompressCombo)->setEditText(QStringLiteral("/home/user/报告"));
    decompress.getLineedit(DeCompressUI::SystemEdit)->setText(QStringLiteral("Linux"));
    decompress.getLineedit(DeCompressUI::UserIdEdit)->setText(QStringLiteral("user"));
    for (int page = 0; page < decompress.getTabWidget(DeCompressUI::PageTabs)->count(); ++page) {
        decompress.getTabWidget(DeCompressUI::PageTabs)->setCurrentIndex(page);
        ok &= Save(&decompress, folder, QStringLiteral("decompress-page%1").arg(page));
    }

    SelectUsers picker;
    new QTreeWidgetItem(picker.getTreeWidget(SelectUsers::UserTree),
                        {QStringLiteral("张三"), QStringLiteral("100001"), QStringLiteral("同事")});
    new QTreeWidgetItem(picker.getTreeWidget(SelectUsers::UserTree),
                        {QStringLiteral("alice"), QStringLiteral("100002"), QString()});
    ok &= Save(&picker, folder, QStringLiteral("select-users"));

    ProgressDialog progress;
    progress.setValue(42);
    progress.getLabel(ProgressDialog::StatusLabel)
        ->setText(ProgressStatusText(int(ProgressOperation::Pack), QStringLiteral("登录")));
    ok &= Save(&progress, folder, QStringLiteral("progress"));

    varnix::UiScale::setInstance(nullptr);
    return ok ? 0 : 1;
}
