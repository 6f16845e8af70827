#include "InterfaceTexts.h"

#include "ChangeBackGroundUI.h"
#include "Version.h"

#include "account/CanceAccount.h"
#include "account/HelpUI.h"
#include "account/LoginBtnAction.h"
#include "account/QueryUi.h"
#include "account/QuitLoginUI.h"
#include "account/SiteLinks.h"
#include "account/Verification.h"
#include "core/platform/Logging.h"
#include "dialogs/CompressAdvancedUI.h"
#include "dialogs/CompressUI.h"
#include "dialogs/DeCompressUI.h"
#include "dialogs/SelectUsers.h"
#include "widgets/BottomDate.h"
#include "widgets/BtnActionBar.h"
#include "widgets/DialogTitleBars.h"
#include "widgets/HelpTitleBar.h"
#include "widgets/SettingSelect.h"
#include "widgets/TitleBar.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using WindowStyle::scaled;

namespace {

const QString English = QStringLiteral("English");

// Collects the rows of one window; nothing while the window is missing.
template <class Window> class WindowRows
{
public:
    WindowRows(QVector<TextRow>& rows, Window* window, const QString& className)
        : m_rows(rows)
        , m_window(window)
        , m_className(className)
    {
    }

    // A row whose element the getter reaches from the window.
    template <class Getter>
    void add(const QString& element, Getter get, const QString& chinese, const QString& english,
             TextProperty property = TextProperty::Text, int index = 0)
    {
        if (!m_window)
            return;
        TextRow row;
        // " ::getLabel 3" and " (window title)" name an element of this window's class.
        if (element.startsWith(QLatin1String(" ::")))
            row.element = m_className + element.mid(1);
        else if (element.startsWith(QLatin1Char(' ')))
            row.element = m_className + element;
        else
            row.element = element;
        row.property = property;
        row.chinese = chinese;
        row.english = english;
        row.index = index;
        QPointer<Window> window(m_window);
        row.target = [window, get]() -> QObject* { return window ? get(window.data()) : nullptr; };
        m_rows.append(row);
    }

    // A link label: the same anchor in both languages, with the language's visible text.
    template <class Getter>
    void link(const QString& element, Getter get, const QUrl& target, const QString& style, const QString& chinese,
              const QString& english)
    {
        add(element, get, chinese, english, TextProperty::Link);
        if (!m_window)
            return;
        m_rows.last().linkTarget = target;
        m_rows.last().linkStyle = style;
    }

private:
    QVector<TextRow>& m_rows;
    Window* m_window;
    QString m_className;
};

QString Lines(const QStringList& labels)
{
    return labels.join(QLatin1Char('\n'));
}

void AddFrameRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    WindowRows<QWidget> main(rows, w.mainWindow, QStringLiteral("Widget"));
    main.add(
        QStringLiteral("Widget (window title)"), [](QWidget* x) { return x; }, QStringLiteral("Varnix"),
        QStringLiteral("Varnix"), TextProperty::WindowTitle);

    WindowRows<BottomDate> status(rows, w.statusLine, QStringLiteral("BottomDate"));
    const auto statusLabel = [](int key) { return [key](BottomDate* x) { return x->getLabel(key); }; };
    status.add(QStringLiteral(" ::getLabel 0"), statusLabel(0), QStringLiteral("大小:"), QStringLiteral("Data:"));
    status.add(QStringLiteral(" ::getLabel 3"), statusLabel(3), QStringLiteral("共:"), QStringLiteral("Total:"));
    status.add(QStringLiteral(" ::getLabel 5"), statusLabel(5), QStringLiteral("个文件"), QStringLiteral("Files"));
    status.add(QStringLiteral(" ::getLabel 7"), statusLabel(7), QStringLiteral("个文件夹"), QStringLiteral("Folders"));

    WindowRows<BtnActionBar> tools(rows, w.toolBar, QStringLiteral("BtnActionBar"));
    const auto tool = [](int key) { return [key](BtnActionBar* x) { return x->getToolButton(key); }; };
    tools.add(QStringLiteral(" ::getToolButton 0"), tool(0), QStringLiteral("压缩/加密"), QStringLiteral("Encode"));
    tools.add(QStringLiteral(" ::getToolButton 1"), tool(1), QStringLiteral("解压/解密"), QStringLiteral("Decode"));
    tools.add(QStringLiteral(" ::getToolButton 2"), tool(2), QStringLiteral("删除"), QStringLiteral("Delete"));
    tools.add(QStringLiteral(" ::getToolButton 3"), tool(3), QStringLiteral("追踪/查询"), QStringLiteral("query"));
    tools.add(QStringLiteral(" ::getToolButton 5"), tool(5), QStringLiteral("帮助"), QStringLiteral("Help"));
}

void AddSkinAndVersionRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    WindowRows<ChangeBackGroundUI> skin(rows, w.skin, QStringLiteral("ChangeBackGroundUI"));
    const auto button = [](int key) { return [key](ChangeBackGroundUI* x) { return x->getPushButton(key); }; };
    skin.add(QStringLiteral(" ::getPushButton 4"), button(4), QStringLiteral("自定义"), QStringLiteral("Cstm"));
    skin.add(QStringLiteral(" ::getPushButton 5"), button(5), QStringLiteral("预览"), QStringLiteral("PREVIEW"));
    skin.add(QStringLiteral(" ::getPushButton 6"), button(6), QStringLiteral("确定"), QStringLiteral("OK"));
    skin.add(QStringLiteral(" ::getPushButton 7"), button(7), QStringLiteral("取消"), QStringLiteral("CANCEL"));
    skin.add(
        QStringLiteral(" (window title)"), [](ChangeBackGroundUI* x) { return x; }, QStringLiteral("设置-皮肤-Varnix"),
        QStringLiteral("Setting-BG-Varnix"), TextProperty::WindowTitle);

    WindowRows<Version> version(rows, w.version, QStringLiteral("Version"));
    const auto label = [](int key) { return [key](Version* x) { return x->getLabel(key); }; };
    version.add(
        QStringLiteral(" (window title)"), [](Version* x) { return x; }, QStringLiteral("软件版本"),
        QStringLiteral("Software Version"), TextProperty::WindowTitle);
    version.add(QStringLiteral(" ::getLabel 2"), label(2), QStringLiteral("文件追踪、管控和安全管理专家"),
                QStringLiteral("File security control expert"));
    version.add(QStringLiteral(" ::getLabel 3"), label(3), QStringLiteral("当前版本："), QStringLiteral("Current"));
    version.add(QStringLiteral(" ::getLabel 4"), label(4), QStringLiteral("最新版本:"), QStringLiteral("Last"));
    version.add(
        QStringLiteral(" ::getPushButton 0"), [](Version* x) { return x->getPushButton(0); },
        QStringLiteral("版本更新"), QStringLiteral("Update"));
}

void AddPackingRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    WindowRows<CompressUI> pack(rows, w.compress, QStringLiteral("CompressUI"));
    const auto label = [](int key) { return [key](CompressUI* x) { return x->getLabel(key); }; };
    const auto button = [](int key) { return [key](CompressUI* x) { return x->getPushButton(key); }; };
    const auto tabs = [](CompressUI* x) { return x->getTabWidget(0); };
    pack.add(QStringLiteral(" ::getLabel 0"), label(0), QStringLiteral("压缩文件名"), QStringLiteral("VNXFile:"));
    pack.add(QStringLiteral(" ::getLabel 1"), label(1), QStringLiteral("分卷大小："), QStringLiteral("Volume size:"));
    pack.add(QStringLiteral(" ::getLabel 2"), label(2), QStringLiteral("请输入文件密码:"), QStringLiteral("password:"));
    pack.add(QStringLiteral(" ::getPushButton 3"), button(3), QStringLiteral("浏览"), QStringLiteral("Browse"));
    pack.add(
        QStringLiteral(" ::getCheckBox 0"), [](CompressUI* x) { return x->getCheckBox(0); },
        QStringLiteral("压缩后删除原来的文件"), QStringLiteral("delete original file"));
    pack.add(QStringLiteral(" ::getLabel 3"), label(3), QStringLiteral("允许下面的用户解压"),
             QStringLiteral("UserMsg"));
    pack.add(QStringLiteral(" ::getPushButton 8"), button(8), QStringLiteral("高级设置"), QStringLiteral("Setting"));
    pack.add(QStringLiteral(" ::getLabel 4"), label(4), QStringLiteral("操作系统类型:"), QStringLiteral("System:"));
    pack.add(QStringLiteral(" ::getLabel 5"), label(5), QStringLiteral("当前MAC地址:"), QStringLiteral("MAC:"));
    pack.add(QStringLiteral(" ::getLabel 6"), label(6), QStringLiteral("CPU编号:"), QStringLiteral("CPU:"));
    pack.add(QStringLiteral(" ::getLabel 7"), label(7), QStringLiteral("软件启动时间:"),
             QStringLiteral("startup time:"));
    pack.add(QStringLiteral(" ::getLabel 8"), label(8), QStringLiteral("设备标识:"), QStringLiteral("device:"));
    pack.add(QStringLiteral(" ::getTabWidget 0 tab 0"), tabs, QStringLiteral("压缩选项"), QStringLiteral("option"),
             TextProperty::TabText, 0);
    pack.add(QStringLiteral(" ::getTabWidget 0 tab 1"), tabs, QStringLiteral("权限管理"), QStringLiteral("authority"),
             TextProperty::TabText, 1);
    pack.add(QStringLiteral(" ::getTabWidget 0 tab 2"), tabs, QStringLiteral("设备证书"), QStringLiteral("certificate"),
             TextProperty::TabText, 2);
    pack.add(QStringLiteral(" ::getPushButton 4"), button(4), QStringLiteral("添加用户"), QStringLiteral("Add"));
    pack.add(QStringLiteral(" ::getPushButton 5"), button(5), QStringLiteral("删除用户"), QStringLiteral("Delete"));
    pack.add(QStringLiteral(" ::getPushButton 6"), button(6), QStringLiteral("添加设备"), QStringLiteral("Add"));
    pack.add(QStringLiteral(" ::getPushButton 7"), button(7), QStringLiteral("清除设备"), QStringLiteral("Delete"));
    pack.add(QStringLiteral(" ::getPushButton 1"), button(1), QStringLiteral("确定"), QStringLiteral("OK"));
    pack.add(QStringLiteral(" ::getPushButton 2"), button(2), QStringLiteral("取消"), QStringLiteral("CANCEL"));
    pack.add(QStringLiteral(" ::getLabel 10"), label(10), QStringLiteral("仅允许下列设备标识或MAC地址解压"),
             QStringLiteral("The following devices are allowed to decompress"));
    pack.add(
        QStringLiteral("CompressTitleBar::getLabel 1"),
        [](CompressUI* x) { return x->m_titleBar ? x->m_titleBar->getLabel(1) : nullptr; },
        QStringLiteral("压缩文件名和参数-Varnix"), QStringLiteral("Compression parameter-Varnix"));
    pack.add(QStringLiteral(" ::getLabel 12"), label(12), QStringLiteral("请再次输入文件密码:"),
             QStringLiteral("Reenter password:"));
    pack.add(
        QStringLiteral(" (login tip)"), [](CompressUI* x) { return x->m_tipLabel; },
        QStringLiteral("温馨提示：若需追踪此文件,压缩期间请您保持登录状态！"),
        QStringLiteral("Tips: Keep logged in when you compress files!"));

    WindowRows<DeCompressUI> unpack(rows, w.decompress, QStringLiteral("DeCompressUI"));
    const auto ulabel = [](int key) { return [key](DeCompressUI* x) { return x->getLabel(key); }; };
    const auto ubutton = [](int key) { return [key](DeCompressUI* x) { return x->getPushButton(key); }; };
    const auto utabs = [](DeCompressUI* x) { return x->getTabWidget(0); };
    unpack.add(QStringLiteral(" ::getLabel 0"), ulabel(0), QStringLiteral("解压文件名"), QStringLiteral("FileName"));
    unpack.add(QStringLiteral(" ::getLabel 1"), ulabel(1), QStringLiteral("分卷大小："),
               QStringLiteral("Volume size:"));
    unpack.add(QStringLiteral(" ::getLabel 5"), ulabel(5), QStringLiteral("请输入文件密码:"),
               QStringLiteral("password:"));
    unpack.add(QStringLiteral(" ::getPushButton 3"), ubutton(3), QStringLiteral("浏览"), QStringLiteral("Browse"));
    unpack.add(
        QStringLiteral(" ::getCheckBox 0"), [](DeCompressUI* x) { return x->getCheckBox(0); },
        QStringLiteral("解压后删除原来的文件"), QStringLiteral("Delete original file"));
    unpack.add(QStringLiteral(" ::getLabel 10"), ulabel(10), QStringLiteral("用户(ID):"), QStringLiteral("UserId:"));
    unpack.add(QStringLiteral(" ::getLabel 6"), ulabel(6), QStringLiteral("操作系统类型:"), QStringLiteral("System:"));
    unpack.add(QStringLiteral(" ::getLabel 3"), ulabel(3), QStringLiteral("当前MAC地址:"), QStringLiteral("MAC:"));
    unpack.add(QStringLiteral(" ::getLabel 8"), ulabel(8), QStringLiteral("CPU编号:"), QStringLiteral("CPU:"));
    unpack.add(QStringLiteral(" ::getLabel 4"), ulabel(4), QStringLiteral("软件启动时间:"),
               QStringLiteral("startup time:"));
    unpack.add(QStringLiteral(" ::getLabel 9"), ulabel(9), QStringLiteral("设备标识:"), QStringLiteral("device:"));
    unpack.add(QStringLiteral(" ::getTabWidget 0 tab 0"), utabs, QStringLiteral("解压选项"), QStringLiteral("option"),
               TextProperty::TabText, 0);
    unpack.add(QStringLiteral(" ::getTabWidget 0 tab 1"), utabs, QStringLiteral("设备证书"),
               QStringLiteral("certificate"), TextProperty::TabText, 1);
    unpack.add(QStringLiteral(" ::getPushButton 1"), ubutton(1), QStringLiteral("确定"), QStringLiteral("OK"));
    unpack.add(QStringLiteral(" ::getPushButton 2"), ubutton(2), QStringLiteral("取消"), QStringLiteral("Cancel"));
    unpack.add(
        QStringLiteral("DeCompressTitleBar::getLabel 1"),
        [](DeCompressUI* x) { return x->m_titleBar ? x->m_titleBar->getLabel(1) : nullptr; },
        QStringLiteral("解压文件名和参数-Varnix"), QStringLiteral("DeCompression parameter-Varnix"));
    unpack.add(
        QStringLiteral(" (login tip)"), [](DeCompressUI* x) { return x->m_tipLabel; },
        QStringLiteral("温馨提示：若需追踪此文件,解压请您保持登录状态！"),
        QStringLiteral("Tips: Keep logged in when you decompress!"));

    WindowRows<SelectUsers> picker(rows, w.userPicker, QStringLiteral("SelectUsers"));
    picker.add(
        QStringLiteral("SelectUsers VersionTitle::getLabel 1"),
        [](SelectUsers* x) { return x->m_titleBar ? x->m_titleBar->getLabel(1) : nullptr; }, QStringLiteral("添加用户"),
        QStringLiteral("AddUser"));
    picker.add(
        QStringLiteral(" ::getLabel 0"), [](SelectUsers* x) { return x->getLabel(0); }, QStringLiteral("用户名/ID"),
        QStringLiteral("Name/ID"));
    picker.add(
        QStringLiteral(" ::getTreeWidget 0 (header)"), [](SelectUsers* x) { return x->getTreeWidget(0); },
        Lines({QStringLiteral("用户名"), QStringLiteral("ID"), QStringLiteral("备注")}),
        Lines({QStringLiteral("UserName"), QStringLiteral("ID"), QStringLiteral("remark")}),
        TextProperty::HeaderLabels);

    WindowRows<CompressAdvancedUI> advanced(rows, w.advanced, QStringLiteral("CompressAdvancedUI"));
    const auto box = [](int key) { return [key](CompressAdvancedUI* x) { return x->getCheckBox(key); }; };
    const auto alabel = [](int key) { return [key](CompressAdvancedUI* x) { return x->getLabel(key); }; };
    const auto abutton = [](int key) { return [key](CompressAdvancedUI* x) { return x->getPushButton(key); }; };
    advanced.add(
        QStringLiteral("CompressAdvancedUI VersionTitle::getLabel 1"),
        [](CompressAdvancedUI* x) { return x->titleBar() ? x->titleBar()->getLabel(1) : nullptr; },
        QStringLiteral("Varnix 高级设置"), QStringLiteral("Varnix AdvanceSetting"));
    advanced.add(QStringLiteral(" ::getCheckBox 0"), box(0), QStringLiteral("启用"), QStringLiteral("enable"));
    advanced.add(QStringLiteral(" ::getLabel 0"), alabel(0), QStringLiteral("开始时间"), QStringLiteral("Begin"));
    advanced.add(QStringLiteral(" ::getLabel 1"), alabel(1), QStringLiteral("结束时间"), QStringLiteral(" End"));
    advanced.add(QStringLiteral(" ::getCheckBox 1"), box(1), QStringLiteral("启用"), QStringLiteral("enable"));
    advanced.add(QStringLiteral(" ::getLabel 2"), alabel(2), QStringLiteral("销毁时间       "),
                 QStringLiteral("Destruction time "));
    advanced.add(QStringLiteral(" ::getCheckBox 2"), box(2), QStringLiteral("启用"), QStringLiteral("enable"));
    advanced.add(QStringLiteral(" ::getCheckBox 3"), box(3), QStringLiteral("只允许查看目录"),
                 QStringLiteral("View only directories"));
    advanced.add(QStringLiteral(" ::getPushButton 0"), abutton(0), QStringLiteral("确定"), QStringLiteral("OK"));
    advanced.add(QStringLiteral(" ::getPushButton 1"), abutton(1), QStringLiteral("取消"), QStringLiteral("Cancel"));
}

void AddAccountRows(QVector<TextRow>& rows, const InterfaceWindows& w, double scale)
{
    WindowRows<LoginBtnAction> login(rows, w.login, QStringLiteral("LoginBtnAction"));
    const auto llabel = [](int key) { return [key](LoginBtnAction* x) { return x->getLabel(key); }; };
    const auto lbox = [](int key) { return [key](LoginBtnAction* x) { return x->getCheckBox(key); }; };
    const auto lbutton = [](int key) { return [key](LoginBtnAction* x) { return x->getPushButton(key); }; };
    login.add(QStringLiteral(" ::getCheckBox 0"), lbox(0), QStringLiteral("自动登录"), QStringLiteral("AutoLogin"));
    login.add(QStringLiteral(" ::getCheckBox 1"), lbox(1), QStringLiteral("我已阅读并同意"),
              QStringLiteral("I have read and agree"));
    login.add(QStringLiteral(" ::getLabel 1"), llabel(1), QStringLiteral("用户名:"), QStringLiteral("UserName:"));
    login.add(QStringLiteral(" ::getLabel 2"), llabel(2), QStringLiteral("密码 :"), QStringLiteral("PassWord :"));
    login.link(QStringLiteral(" ::getLabel 3"), llabel(3),
               SitePageUrl(QStringLiteral("/"), QStringLiteral("loginOpen=true")),
               QStringLiteral("color: #CCCCCC; text-decoration: none"), QStringLiteral("忘记密码"),
               QStringLiteral("forgetPWD"));
    login.add(QStringLiteral(" ::getPushButton 0"), lbutton(0), QStringLiteral("登   录"), QStringLiteral("Login"));
    // The two agreement links keep their Chinese texts in English.
    const QString agreementStyle
        = QStringLiteral("color: #CCCCCC; font-size:%1px;text-decoration: none").arg(scaled(12, scale));
    login.link(QStringLiteral(" ::getLabel 4"), llabel(4), SitePageUrl(QStringLiteral("/service")), agreementStyle,
               QStringLiteral("《客户协议》"), QString());
    login.link(QStringLiteral(" ::getLabel 5"), llabel(5), SitePageUrl(QStringLiteral("/privacy")), agreementStyle,
               QStringLiteral("《法律说明》"), QString());
    login.add(QStringLiteral(" ::getPushButton 1"), lbutton(1), QStringLiteral("注   册"), QStringLiteral("Register"));

    WindowRows<HelpUI> help(rows, w.feedback, QStringLiteral("HelpUI"));
    const auto hbox = [](int key) { return [key](HelpUI* x) { return x->getCheckBox(key); }; };
    help.add(
        QStringLiteral(" (window title)"), [](HelpUI* x) { return x; }, QStringLiteral("意见与反馈-Varnix"),
        QStringLiteral("Comments and Feedback -Varnix"), TextProperty::WindowTitle);
    help.add(
        QStringLiteral(" ::getLabel 1"), [](HelpUI* x) { return x->getLabel(1); },
        QStringLiteral("您有什么问题或意见想对我们说?"), QStringLiteral("Do you have any questions?"));
    help.add(
        QStringLiteral(" ::getPushButton 0"), [](HelpUI* x) { return x->getPushButton(0); }, QStringLiteral("提交问题"),
        QStringLiteral("Submit Question"));
    help.link(
        QStringLiteral(" ::getLabel 0"), [](HelpUI* x) { return x->getLabel(0); }, SitePageUrl(QStringLiteral("/")),
        QStringLiteral("color: #CCCCCC; text-decoration: underline"), QStringLiteral("进入Varnix官网"),
        QStringLiteral("Enter the official website"));
    help.add(QStringLiteral(" ::getCheckBox 0"), hbox(0), QStringLiteral("其他功能"), QStringLiteral("Others"));
    help.add(QStringLiteral(" ::getCheckBox 1"), hbox(1), QStringLiteral("压缩与解压"), QStringLiteral("Compress"));
    help.add(QStringLiteral(" ::getCheckBox 2"), hbox(2), QStringLiteral("内容错误"), QStringLiteral("Content"));
    help.add(QStringLiteral(" ::getCheckBox 3"), hbox(3), QStringLiteral("加密与解密"), QStringLiteral("Decompress"));
    help.add(
        QStringLiteral(" ::getLabel 2"), [](HelpUI* x) { return x->getLabel(2); },
        QStringLiteral("请详细描述您的建议或意见"),
        QStringLiteral("Please describe your suggestions or comments in detail"));
    help.add(
        QStringLiteral("HelpTitleBar::getLabel 1"),
        [](HelpUI* x) { return x->titleBar() ? x->titleBar()->getLabel(1) : nullptr; },
        QStringLiteral("意见与反馈-Varnix"), QStringLiteral("Suggest-Varnix"));
    help.add(
        QStringLiteral(" (group label)"), [](HelpUI* x) { return x->groupCaption(); },
        QStringLiteral("扫码入群获得更多资讯"), QStringLiteral("Scan code into group"));
}

void AddMainViewRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    WindowRows<TitleBar> title(rows, w.titleBar, QStringLiteral("TitleBar"));
    const auto tbutton = [](int key) { return [key](TitleBar* x) { return x->getPushButton(key); }; };
    title.add(QStringLiteral(" ::getPushButton 1"), tbutton(1), QStringLiteral("设置"), QStringLiteral("Setting"));
    title.add(QStringLiteral(" ::getPushButton 3 (tool tip)"), tbutton(3), QStringLiteral("最小化"),
              QStringLiteral("Minimize"), TextProperty::ToolTip);
    title.add(QStringLiteral(" ::getPushButton 4 (tool tip)"), tbutton(4), QStringLiteral("最大化"),
              QStringLiteral("Maximize"), TextProperty::ToolTip);
    title.add(QStringLiteral(" ::getPushButton 5 (tool tip)"), tbutton(5), QStringLiteral("关闭"),
              QStringLiteral("Close"), TextProperty::ToolTip);

    WindowRows<QTreeWidget> tree(rows, w.fileTree, QStringLiteral("TreeWidgetUI"));
    tree.add(
        QStringLiteral(" (header)"), [](QTreeWidget* x) { return x; },
        Lines({QStringLiteral("名称"), QStringLiteral("加密压缩前"), QStringLiteral("加密压缩后"),
               QStringLiteral("类型"), QStringLiteral("修改日期"), QStringLiteral("哈希值")}),
        Lines({QStringLiteral("name"), QStringLiteral("preencryption"), QStringLiteral("Compress"),
               QStringLiteral("Type"), QStringLiteral("ModifyDate"), QStringLiteral("HashValue")}),
        TextProperty::HeaderLabels);
}

void AddQueryAndConfirmRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    WindowRows<QueryUi> query(rows, w.query, QStringLiteral("QueryUi"));
    const auto qtree = [](int key) { return [key](QueryUi* x) { return x->getTreeWidget(key); }; };
    const auto qtabs = [](QueryUi* x) { return x->getTabWidget(0); };
    query.add(
        QStringLiteral("QueryUi VersionTitle::getLabel 1"),
        [](QueryUi* x) { return x->titleBar() ? x->titleBar()->getLabel(1) : nullptr; },
        QStringLiteral("查询信息-Varnix"), QStringLiteral("Search-Varnix"));
    const QString recordHeaders = Lines(
        {QStringLiteral("FileName"), QStringLiteral("FileSize"), QStringLiteral("Time"), QStringLiteral("User")});
    query.add(
        QStringLiteral(" ::getTreeWidget 0 (header)"), qtree(0),
        Lines({QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("时间"), QStringLiteral("解密用户")}),
        recordHeaders, TextProperty::HeaderLabels);
    query.add(
        QStringLiteral(" ::getTreeWidget 1 (header)"), qtree(1),
        Lines({QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("时间"), QStringLiteral("加密用户")}),
        recordHeaders, TextProperty::HeaderLabels);
    const QStringList tabsZh = {QStringLiteral("加密查询"), QStringLiteral("解密查询"), QStringLiteral("设备查询")};
    const QStringList tabsEn
        = {QStringLiteral("Encode query"), QStringLiteral("Decode query"), QStringLiteral("device")};
    for (int tab = 0; tab < tabsZh.size(); ++tab)
        query.add(QStringLiteral(" ::getTabWidget 0 tab %1").arg(tab), qtabs, tabsZh.at(tab), tabsEn.at(tab),
                  TextProperty::TabText, tab);
    const QStringList devicesZh
        = {QStringLiteral("当前用户ID:"),   QStringLiteral("操作系统类型:"), QStringLiteral("当前MAC地址:"),
           QStringLiteral("软件启动时间:"), QStringLiteral("本机设备标识:"), QStringLiteral("本机CPU编号:")};
    const QStringList devicesEn = {QStringLiteral("User ID:"),      QStringLiteral("System:"), QStringLiteral("MAC:"),
                                   QStringLiteral("startup time:"), QStringLiteral("Device:"), QStringLiteral("CPU:")};
    for (int row = 0; row < devicesZh.size(); ++row)
        query.add(QStringLiteral(" ::getTreeWidget 2 row %1").arg(row), qtree(2), devicesZh.at(row), devicesEn.at(row),
                  TextProperty::RowLabel, row);
    query.add(
        QStringLiteral(" ::getPushButton 0"), [](QueryUi* x) { return x->getPushButton(0); },
        QStringLiteral("复制MAC地址"), QStringLiteral("Copy MAC"));
    query.add(
        QStringLiteral(" ::getPushButton 1"), [](QueryUi* x) { return x->getPushButton(1); },
        QStringLiteral("复制设备标识"), QStringLiteral("Copy Hash"));
    query.link(
        QStringLiteral(" ::getLabel 0"), [](QueryUi* x) { return x->getLabel(0); }, SitePageUrl(QStringLiteral("/")),
        QStringLiteral("color: #DDDDDD; margin-right: 10px;text-decoration: underline"),
        QStringLiteral("查\u00A0询\u00A0更\u00A0多\u00A0信\u00A0息"), QStringLiteral("Find out more"));

    WindowRows<QuitLoginUI> quit(rows, w.quitLogin, QStringLiteral("QuitLoginUI"));
    const auto qlabel = [](int key) { return [key](QuitLoginUI* x) { return x->getLabel(key); }; };
    const auto qbutton = [](int key) { return [key](QuitLoginUI* x) { return x->getPushButton(key); }; };
    quit.add(QStringLiteral(" ::getLabel 0"), qlabel(0), QStringLiteral("退出登录"), QStringLiteral("log out"));
    quit.add(QStringLiteral(" ::getLabel 1"), qlabel(1), QStringLiteral("确定要退出Varnix?"),
             QStringLiteral("Exit Varnix?"));
    quit.add(QStringLiteral(" ::getPushButton 0"), qbutton(0), QStringLiteral("确定"), QStringLiteral("OK"));
    quit.add(QStringLiteral(" ::getPushButton 1"), qbutton(1), QStringLiteral("取消"), QStringLiteral("Cancel"));

    WindowRows<CanceAccount> cancel(rows, w.cancelAccount, QStringLiteral("CanceAccount"));
    const auto clabel = [](int key) { return [key](CanceAccount* x) { return x->getLabel(key); }; };
    const auto cbutton = [](int key) { return [key](CanceAccount* x) { return x->getPushButton(key); }; };
    cancel.add(QStringLiteral(" ::getLabel 0"), clabel(0), QStringLiteral("注销账号"),
               QStringLiteral("cancel account"));
    cancel.add(QStringLiteral(" ::getLabel 1"), clabel(1), QStringLiteral("确定要注销当前账号吗?"),
               QStringLiteral("Cancel the current account?"));
    cancel.add(QStringLiteral(" ::getPushButton 0"), cbutton(0), QStringLiteral("确定"), QStringLiteral("OK"));
    cancel.add(QStringLiteral(" ::getPushButton 1"), cbutton(1), QStringLiteral("取消"), QStringLiteral("Cancel"));

    WindowRows<Verification> verify(rows, w.verification, QStringLiteral("Verification"));
    const auto vlabel = [](int key) { return [key](Verification* x) { return x->getLabel(key); }; };
    const auto vbutton = [](int key) { return [key](Verification* x) { return x->getPushButton(key); }; };
    verify.add(QStringLiteral(" ::getLabel 0"), vlabel(0), QStringLiteral("验证码验证"), QStringLiteral("verify"));
    verify.add(QStringLiteral(" ::getLabel 1"), vlabel(1), QStringLiteral("注销账号前请先验证您的身份"),
               QStringLiteral("Please verify your identity"));
    verify.add(QStringLiteral(" ::getPushButton 2"), vbutton(2), QStringLiteral("发送验证码"), QStringLiteral("SMS"));
    verify.add(QStringLiteral(" ::getPushButton 0"), vbutton(0), QStringLiteral("注销账号"), QStringLiteral("OK"));
    verify.add(QStringLiteral(" ::getPushButton 1"), vbutton(1), QStringLiteral("取消"), QStringLiteral("Cancel"));
}

QString LinkHtml(const TextRow& row, const QString& text)
{
    return SiteLinkHtml(row.linkTarget, text, row.linkStyle);
}

// The fonts, style sheets, sizes and alignments that go with the language.
void ApplyRules(const InterfaceWindows& w, TextLanguage language, double scale)
{
    const bool english = language == TextLanguage::English;
    const auto font = [](QWidget* widget, int pointSize) {
        if (widget)
            widget->setFont(WindowStyle::Font(pointSize));
    };

    if (w.statusLine)
        w.statusLine->setStyleSheet(english ? QStringLiteral("font-size: 13px;color:white;")
                                            : WindowStyle::FontSizeStyle(14, WindowStyle::WhiteText, scale));
    if (w.toolBar && english) {
        for (int key : {0, 1, 2, 3, 5})
            font(w.toolBar->getToolButton(key), 11);
        w.toolBar->setStyleSheet(QStringLiteral("color: white;"));
    }
    if (w.skin && english) {
        font(w.skin->getPushButton(6), 15);
        font(w.skin->getPushButton(7), 15);
    }
    if (w.compress) {
        if (english) {
            font(w.compress->getCheckBox(0), 11);
            font(w.compress->getPushButton(8), 11);
            font(w.compress->getPushButton(1), 11);
            font(w.compress->getPushButton(2), 11);
        }
        font(w.compress->m_tipLabel, 11);
    }
    if (w.decompress && english) {
        font(w.decompress->getPushButton(3), 10);
        font(w.decompress->getPushButton(1), 11);
        font(w.decompress->getPushButton(2), 11);
    }
    if (w.userPicker && english) {
        font(w.userPicker->getLabel(0), 11);
        if (QTreeWidget* tree = w.userPicker->getTreeWidget(0))
            tree->setStyleSheet(UserTreeStyle(scaled(15, scale), scaled(15, scale), scaled(30, scale)));
    }
    if (w.login) {
        if (english) {
            font(w.login->getLabel(1), 11);
            font(w.login->getLabel(2), 11);
        } else {
            // The links keep their least width and grow with their text.
            if (QLabel* forgotten = w.login->getLabel(3)) {
                forgotten->setMinimumWidth(scaled(68, scale));
                font(forgotten, 11);
            }
            for (int key : {4, 5}) {
                if (QLabel* agreement = w.login->getLabel(key)) {
                    agreement->setMinimumWidth(scaled(68, scale));
                    font(agreement, 12);
                }
            }
        }
    }
    if (w.feedback) {
        if (english && w.feedback->getLabel(1))
            w.feedback->getLabel(1)->setStyleSheet(QStringLiteral("font-size:18px;color:#CCCCCC;"));
        if (QLabel* site = w.feedback->getLabel(0)) {
            site->setAlignment(Qt::AlignCenter);
            font(site, english ? 12 : 14);
        }
    }
    if (w.titleBar) {
        // The logged-out word follows the language; a nickname stays.
        if (QPushButton* login = w.titleBar->getPushButton(0)) {
            const QString other = english ? QStringLiteral("登录") : QStringLiteral("Login");
            if (login->text() == other) {
                login->setText(QString());
                login->setIcon(QIcon());
                login->setText(english ? QStringLiteral("Login") : QStringLiteral("登录"));
            }
        }
        if (QPushButton* settings = w.titleBar->getPushButton(1)) {
            if (english)
                settings->setStyleSheet(QStringLiteral("color: #CCCCCC;font-size:14px;font-size:微软雅黑;"));
            else
                font(settings, 10);
        }
    }
    if (w.fileTree)
        w.fileTree->setStyleSheet(
            FileTreeStyle(scaled(15, scale), scaled(30, scale), scaled(english ? 15 : 12, scale)));
    if (w.query) {
        if (QTreeWidget* devices = w.query->getTreeWidget(2)) {
            for (int row = 0; row < 6 && row < devices->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = devices->topLevelItem(row);
                for (int column = 0; column < devices->columnCount() - 1; ++column)
                    item->setTextAlignment(column, Qt::AlignCenter);
                item->setFont(0, WindowStyle::Font(12));
                item->setFont(1, WindowStyle::Font(12));
            }
        }
        if (QLabel* more = w.query->getLabel(0))
            more->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (w.verification)
        w.verification->setEnglish(english);
}

} // namespace

QVector<TextRow> InterfaceTextRows(const InterfaceWindows& windows, double scale)
{
    QVector<TextRow> rows;
    AddFrameRows(rows, windows);
    AddSkinAndVersionRows(rows, windows);
    AddPackingRows(rows, windows);
    AddAccountRows(rows, windows, scale);
    AddMainViewRows(rows, windows);
    AddQueryAndConfirmRows(rows, windows);
    return rows;
}

void ApplyTextRow(const TextRow& row, TextLanguage language)
{
    const bool english = language == TextLanguage::English;
    if (english && row.english.isEmpty())
        return;
    QObject* object = row.target ? row.target() : nullptr;
    if (!object)
        return;
    const QString text = english ? row.english : row.chinese;
    switch (row.property) {
    case TextProperty::Text:
        if (auto* label = qobject_cast<QLabel*>(object))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(object))
            button->setText(text);
        break;
    case TextProperty::ToolTip:
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setToolTip(text);
        break;
    case TextProperty::WindowTitle:
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setWindowTitle(text);
        break;
    case TextProperty::TabText:
        if (auto* tabs = qobject_cast<QTabWidget*>(object))
            tabs->setTabText(row.index, text);
        break;
    case TextProperty::HeaderLabels:
        if (auto* tree = qobject_cast<QTreeWidget*>(object))
            tree->setHeaderLabels(text.split(QLatin1Char('\n')));
        break;
    case TextProperty::RowLabel:
        if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
            if (QTreeWidgetItem* item = tree->topLevelItem(row.index))
                item->setText(0, text);
        }
        break;
    case TextProperty::Link:
        if (auto* label = qobject_cast<QLabel*>(object))
            label->setText(LinkHtml(row, text));
        break;
    }
}

namespace {

bool ElementExists(const TextRow& row, QObject* object)
{
    if (row.property == TextProperty::TabText) {
        auto* tabs = qobject_cast<QTabWidget*>(object);
        return tabs && row.index < tabs->count();
    }
    if (row.property == TextProperty::RowLabel) {
        auto* tree = qobject_cast<QTreeWidget*>(object);
        return tree && tree->topLevelItem(row.index);
    }
    return true;
}

QString ReadElement(const TextRow& row, QObject* object)
{
    switch (row.property) {
    case TextProperty::Text:
    case TextProperty::Link:
        if (auto* label = qobject_cast<QLabel*>(object))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return button->text();
        break;
    case TextProperty::ToolTip:
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->toolTip();
        break;
    case TextProperty::WindowTitle:
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->windowTitle();
        break;
    case TextProperty::TabText:
        if (auto* tabs = qobject_cast<QTabWidget*>(object))
            return row.index < tabs->count() ? tabs->tabText(row.index) : QString();
        break;
    case TextProperty::HeaderLabels:
        if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
            QStringList labels;
            if (QTreeWidgetItem* header = tree->headerItem()) {
                for (int column = 0; column < header->columnCount(); ++column)
                    labels << header->text(column);
            }
            return Lines(labels);
        }
        break;
    case TextProperty::RowLabel:
        if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
            if (QTreeWidgetItem* item = tree->topLevelItem(row.index))
                return item->text(0);
        }
        break;
    }
    return QString();
}

} // namespace

QString ReadTextRow(const TextRow& row)
{
    QObject* object = row.target ? row.target() : nullptr;
    if (!object)
        return QString();
    const QString text = ReadElement(row, object);
    // An element that exists reads as a text, if an empty one.
    return text.isNull() && ElementExists(row, object) ? QStringLiteral("") : text;
}

QString ExpectedRowText(const TextRow& row, TextLanguage language)
{
    const bool english = language == TextLanguage::English;
    if (english && row.english.isEmpty())
        return QString();
    const QString text = english ? row.english : row.chinese;
    return row.property == TextProperty::Link ? LinkHtml(row, text) : text;
}

QStringList SettingsMenuTexts(TextLanguage language)
{
    if (language == TextLanguage::English)
        return {QStringLiteral("BackGround"), QStringLiteral("Version"), QStringLiteral("Language"),
                QStringLiteral("Logout"), QStringLiteral("CancelAccount")};
    return {QStringLiteral("皮肤"), QStringLiteral("软件版本"), QStringLiteral("语言切换"), QStringLiteral("退出登录"),
            QStringLiteral("注销账号")};
}

void SetSettingsMenuTexts(QListWidget* list, TextLanguage language)
{
    if (!list)
        return;
    const QStringList texts = SettingsMenuTexts(language);
    for (int row = 0; row < list->count() && row < texts.size(); ++row)
        list->item(row)->setText(texts.at(row));
}

QString FileTreeStyle(int headerPixels, int headerHeight, int itemSize)
{
    return QStringLiteral(
               "QTreeWidget { /*background-color: #535353;*/ border: none;color:white; background: transparent;}"
               "QTreeWidget::item { /*background-color: #535353;*/font-size:%3; }"
               "QTreeWidget::item:selected {/* background-color: #424242;*/font-size:%3; }"
               "QHeaderView { background: transparent; border: none; }"
               "QHeaderView::section { background-color: #535353; color: white; font-size: %1px; height: %2px; "
               "background: transparent; }")
               .arg(headerPixels)
               .arg(headerHeight)
               .arg(itemSize)
        + WindowStyle::SelectedRowsStyle();
}

void RetranslateInterface(const InterfaceWindows& windows, const QVector<TextRow>& rows, TextLanguage language,
                          double scale, const std::function<void()>& translateTypeColumn)
{
    const bool english = language == TextLanguage::English;
    if (!english)
        qCDebug(lcAppearance) << "切换中文";
    // The popup's size goes by its row count, read before the items are set.
    if (windows.settingsMenu && windows.settingsMenu->getListWidget(0))
        ApplySettingsMenuSize(windows.settingsMenu, english ? MenuLanguage::English : MenuLanguage::Chinese, scale);
    for (const TextRow& row : rows)
        ApplyTextRow(row, language);
    if (windows.settingsMenu)
        SetSettingsMenuTexts(windows.settingsMenu->getListWidget(0), language);
    ApplyRules(windows, language, scale);
    if (translateTypeColumn)
        translateTypeColumn();
}
