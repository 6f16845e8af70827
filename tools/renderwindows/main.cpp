// Renders the main window's bars and the operation dialogs offscreen, one PNG each, so a reviewer can look at them:
//   varnix_render_windows <output folder> [scale]
// It sets QT_QPA_PLATFORM=offscreen and QT_FONT_DPI=96 unless they are set; the scale (default 1) is applied through
// the UI-scale override, as a screen of 96 x scale dpi would. Install fonts-noto-cjk for the Chinese texts.

#include "core/platform/UiScale.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/SelectUsers.h"
#include "mainwindow/BottomDate.h"
#include "mainwindow/BtnActionBar.h"
#include "mainwindow/GuiPlatform.h"
#include "mainwindow/SettingSelect.h"
#include "mainwindow/TitleBar.h"
#include "mainwindow/VersionTitle.h"
#include "mainwindow/WindowStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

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
    status->getProgressBar(0)->setValue(42);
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
    menu->getListWidget(0)->addItems({QStringLiteral("退出登录"), QStringLiteral("注销账号")});
    ApplySettingsMenuSize(menu, MenuLanguage::Chinese, scale);
    menu->move(frame.width() - static_cast<int>(170 * scale), WindowStyle::scaled(30, scale));
    menu->show();
    ok &= Save(&frame, folder, QStringLiteral("frame-settings-menu"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    installGuiPlatform();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [scale]\n", argv[0]);
        return 2;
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
    compress.getLineedit(0)->setText(QStringLiteral("secret12"));
    compress.getListWidget(0)->addItem(QStringLiteral("张三(100001)"));
    compress.getListWidget(Maclist)->addItem(QStringLiteral("00:1A:2B:3C:4D:5E"));
    compress.getLineedit(1)->setText(QStringLiteral("Linux"));
    compress.getLineedit(6)->setText(QStringLiteral("user"));
    for (int page = 0; page < compress.getTabWidget(0)->count(); ++page) {
        compress.getTabWidget(0)->setCurrentIndex(page);
        ok &= Save(&compress, folder, QStringLiteral("compress-page%1").arg(page));
    }

    DeCompressUI decompress;
    decompress.getcombobox(DeCompressCombo)->setEditText(QStringLiteral("/home/user/报告"));
    decompress.getLineedit(1)->setText(QStringLiteral("Linux"));
    decompress.getLineedit(6)->setText(QStringLiteral("user"));
    for (int page = 0; page < decompress.getTabWidget(0)->count(); ++page) {
        decompress.getTabWidget(0)->setCurrentIndex(page);
        ok &= Save(&decompress, folder, QStringLiteral("decompress-page%1").arg(page));
    }

    SelectUsers picker;
    new QTreeWidgetItem(picker.getTreeWidget(0),
                        {QStringLiteral("张三"), QStringLiteral("100001"), QStringLiteral("同事")});
    new QTreeWidgetItem(picker.getTreeWidget(0), {QStringLiteral("alice"), QStringLiteral("100002"), QString()});
    ok &= Save(&picker, folder, QStringLiteral("select-users"));

    ProgressDialog progress;
    progress.setValue(42);
    progress.getLabel(1)->setText(ProgressStatusText(int(ProgressOperation::Pack), QStringLiteral("登录")));
    ok &= Save(&progress, folder, QStringLiteral("progress"));

    varnix::UiScale::setInstance(nullptr);
    return ok ? 0 : 1;
}
