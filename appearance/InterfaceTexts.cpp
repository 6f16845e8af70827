/*
 * Holds interface texts in Chinese and English as a table of rows and switches the windows between
 * the two languages. InterfaceTextRows has the Add functions collect the rows, with one WindowRows
 * object per window; a row keeps a way to reach its element, not the element itself.
 * RetranslateInterface sizes the settings menu, applies each row, sets the menu's items and then
 * applies the fonts and styles of the language. ReadTextRow and ExpectedRowText give what an
 * element shows and what the table holds for it in the same form, so the two can be compared.
 * Missing windows are skipped.
 */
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

// Collects the rows of one window; nothing while the window is missing. An element that a getter gives by key is
// named after the getter and the key (" ::getLabel 3"), so the table names the windows' own keys.
template <class Window> class WindowRows
{
public:
    // An element of the window: its name in the table and how it is reached.
    struct Element
    {
        // A leading space marks a name without its class, which add puts in front; a name without
        // one is taken as it stands.
        QString name;
        // Called anew each time a row's target is asked for, with a window that still exists. It
        // may return null when the window has no such element.
        std::function<QObject*(Window*)> get;

        // The same element under a longer name: " ::getPushButton 3 (tool tip)".
        Element operator+(const QString& suffix) const { return {name + suffix, get}; }
    };

    // rows is held by reference and appended to in place, so the vector has to outlive this
    // object. window may be null: add and link then do nothing, and the Add functions can list
    // their rows without a check of their own.
    WindowRows(QVector<TextRow>& rows, Window* window, const QString& className)
        : m_rows(rows)
        , m_window(window)
        , m_className(className)
    {
    }

    // The elements one getter of the window gives: the result, called with a key, is the element of that key.
    template <class Widget, class Owner> static auto Getter(const char* name, Widget* (Owner::*getter)(int) const)
    {
        // Owner is deduced apart from Window, so a getter that Window inherits from a base class
        // fits too. The lambda keeps the bare name pointer, which stays valid because the callers
        // pass string literals. Called with key 3, the getter named getLabel gives an element
        // named " ::getLabel 3"; the window's method itself runs only when get is called.
        return [name, getter](int key) {
            return Element {QStringLiteral(" ::%1 %2").arg(QLatin1String(name)).arg(key),
                            [getter, key](Window* x) -> QObject* { return (x->*getter)(key); }};
        };
    }
    // An element reached without a key (the window itself, a title bar's label, a member), under its name.
    static Element Part(const QString& name, std::function<QObject*(Window*)> get) { return {name, std::move(get)}; }

    void add(const Element& element, const QString& chinese, const QString& english,
             TextProperty property = TextProperty::Text, int index = 0)
    {
        // Nothing is appended for a missing window, so the length of the table depends on which
        // windows exist, and link has to allow for that.
        if (!m_window)
            return;
        // The longer prefix is tested first, as " ::" also starts with a space. For BottomDate, "
        // ::getLabel 3" loses its space and becomes "BottomDate::getLabel 3"; for Version, "
        // (window title)" keeps it and becomes "Version (window title)".
        TextRow row;
        // " ::getLabel 3" and " (window title)" name an element of this window's class.
        if (element.name.startsWith(QLatin1String(" ::")))
            row.element = m_className + element.name.mid(1);
        else if (element.name.startsWith(QLatin1Char(' ')))
            row.element = m_className + element.name;
        else
            row.element = element.name;
        row.property = property;
        row.chinese = chinese;
        row.english = english;
        row.index = index;
        // The row may outlive the window. The QPointer turns null when the window is destroyed,
        // and target then returns null instead of calling a method on a dead object. get is copied
        // because the element belongs to the caller and is often a temporary.
        QPointer<Window> window(m_window);
        const std::function<QObject*(Window*)> get = element.get;
        row.target = [window, get]() -> QObject* { return window ? get(window.data()) : nullptr; };
        m_rows.append(row);
    }

    // A link label: the same anchor in both languages, with the language's visible text.
    void link(const Element& element, const QUrl& target, const QString& style, const QString& chinese,
              const QString& english)
    {
        add(element, chinese, english, TextProperty::Link);
        // Without a window add has appended no row, and last() would then reach into the row of
        // another window or into an empty vector.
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

// Several labels travel as one text, one to a line, since a row has a single string for each
// language. ApplyTextRow splits at the same character and ReadElement joins with this function, so
// a label must not hold a line break itself: it would count as two columns.
QString Lines(const QStringList& labels)
{
    return labels.join(QLatin1Char('\n'));
}

// The name of a title bar's title label, after the bar: "CompressTitleBar::getLabel 1".
QString TitleLabelName(const QString& bar)
{
    return QStringLiteral("%1::getLabel %2").arg(bar).arg(SmallTitleBar::TitleLabel);
}

void AddFrameRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    using Main = WindowRows<QWidget>;
    Main main(rows, w.mainWindow, QStringLiteral("Widget"));
    // The name begins with no space, so add takes it whole. The text is the same in both
    // languages, yet the English one has to be filled in, because an empty one would mean leaving
    // the title alone.
    main.add(Main::Part(QStringLiteral("Widget (window title)"), [](QWidget* x) { return x; }),
             QStringLiteral("Varnix"), QStringLiteral("Varnix"), TextProperty::WindowTitle);

    using Status = WindowRows<BottomDate>;
    Status status(rows, w.statusLine, QStringLiteral("BottomDate"));
    // Getter returns a function: this call fixes which method is used, and each later call with a
    // key gives one element. The other Add functions follow the same pattern.
    const auto statusLabel = Status::Getter("getLabel", &BottomDate::getLabel);
    status.add(statusLabel(BottomDate::SizeCaption), QStringLiteral("大小:"), QStringLiteral("Data:"));
    status.add(statusLabel(BottomDate::TotalCaption), QStringLiteral("共:"), QStringLiteral("Total:"));
    status.add(statusLabel(BottomDate::FilesCaption), QStringLiteral("个文件"), QStringLiteral("Files"));
    status.add(statusLabel(BottomDate::FoldersCaption), QStringLiteral("个文件夹"), QStringLiteral("Folders"));

    using Tools = WindowRows<BtnActionBar>;
    Tools tools(rows, w.toolBar, QStringLiteral("BtnActionBar"));
    const auto tool = Tools::Getter("getToolButton", &BtnActionBar::getToolButton);
    tools.add(tool(BtnActionBar::PackButton), QStringLiteral("压缩/加密"), QStringLiteral("Encode"));
    tools.add(tool(BtnActionBar::UnpackButton), QStringLiteral("解压/解密"), QStringLiteral("Decode"));
    tools.add(tool(BtnActionBar::DeleteButton), QStringLiteral("删除"), QStringLiteral("Delete"));
    tools.add(tool(BtnActionBar::QueryButton), QStringLiteral("追踪/查询"), QStringLiteral("query"));
    tools.add(tool(BtnActionBar::HelpButton), QStringLiteral("帮助"), QStringLiteral("Help"));
}

void AddSkinAndVersionRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    using Skin = WindowRows<ChangeBackGroundUI>;
    Skin skin(rows, w.skin, QStringLiteral("ChangeBackGroundUI"));
    const auto button = Skin::Getter("getPushButton", &ChangeBackGroundUI::getPushButton);
    skin.add(button(ChangeBackGroundUI::CustomButton), QStringLiteral("自定义"), QStringLiteral("Cstm"));
    // The chooser hides this button and keeps it out of its layout, but the button exists, so its
    // row finds it like the others.
    skin.add(button(ChangeBackGroundUI::PreviewButton), QStringLiteral("预览"), QStringLiteral("PREVIEW"));
    skin.add(button(ChangeBackGroundUI::ApplyButton), QStringLiteral("确定"), QStringLiteral("OK"));
    skin.add(button(ChangeBackGroundUI::CancelButton), QStringLiteral("取消"), QStringLiteral("CANCEL"));
    skin.add(Skin::Part(QStringLiteral(" (window title)"), [](ChangeBackGroundUI* x) { return x; }),
             QStringLiteral("设置-皮肤-Varnix"), QStringLiteral("Setting-BG-Varnix"), TextProperty::WindowTitle);

    using VersionRows = WindowRows<Version>;
    VersionRows version(rows, w.version, QStringLiteral("Version"));
    const auto label = VersionRows::Getter("getLabel", &Version::getLabel);
    version.add(VersionRows::Part(QStringLiteral(" (window title)"), [](Version* x) { return x; }),
                QStringLiteral("软件版本"), QStringLiteral("Software Version"), TextProperty::WindowTitle);
    version.add(label(Version::ProductLabel), QStringLiteral("文件追踪、管控和安全管理专家"),
                QStringLiteral("File security control expert"));
    version.add(label(Version::CurrentCaption), QStringLiteral("当前版本："), QStringLiteral("Current"));
    version.add(label(Version::NewestCaption), QStringLiteral("最新版本:"), QStringLiteral("Last"));
    version.add(VersionRows::Getter("getPushButton", &Version::getPushButton)(Version::UpdateButton),
                QStringLiteral("版本更新"), QStringLiteral("Update"));
}

void AddPackingRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    using Pack = WindowRows<CompressUI>;
    Pack pack(rows, w.compress, QStringLiteral("CompressUI"));
    const auto label = Pack::Getter("getLabel", &CompressUI::getLabel);
    const auto button = Pack::Getter("getPushButton", &CompressUI::getPushButton);
    // The tab widget itself is the element. A page is told apart by the row's index and, for the
    // name only, by the " tab N" suffix that the lambda below adds; get is the same for each page.
    const Pack::Element tabs = Pack::Getter("getTabWidget", &CompressUI::getTabWidget)(CompressUI::PageTabs);
    const auto tab = [&tabs](int page) { return tabs + QStringLiteral(" tab %1").arg(page); };
    pack.add(label(CompressUI::NameCaption), QStringLiteral("压缩文件名"), QStringLiteral("VNXFile:"));
    pack.add(label(CompressUI::VolumeCaption), QStringLiteral("分卷大小："), QStringLiteral("Volume size:"));
    pack.add(label(CompressUI::PasswordCaption), QStringLiteral("请输入文件密码:"), QStringLiteral("password:"));
    pack.add(button(CompressUI::BrowseButton), QStringLiteral("浏览"), QStringLiteral("Browse"));
    pack.add(Pack::Getter("getCheckBox", &CompressUI::getCheckBox)(Compressck1), QStringLiteral("压缩后删除原来的文件"),
             QStringLiteral("delete original file"));
    pack.add(label(CompressUI::UsersCaption), QStringLiteral("允许下面的用户解压"), QStringLiteral("UserMsg"));
    pack.add(button(CompressUI::AdvancedButton), QStringLiteral("高级设置"), QStringLiteral("Setting"));
    pack.add(label(CompressUI::SystemCaption), QStringLiteral("操作系统类型:"), QStringLiteral("System:"));
    pack.add(label(CompressUI::MacCaption), QStringLiteral("当前MAC地址:"), QStringLiteral("MAC:"));
    pack.add(label(CompressUI::CpuCaption), QStringLiteral("CPU编号:"), QStringLiteral("CPU:"));
    pack.add(label(CompressUI::StartTimeCaption), QStringLiteral("软件启动时间:"), QStringLiteral("startup time:"));
    pack.add(label(CompressUI::DeviceCaption), QStringLiteral("设备标识:"), QStringLiteral("device:"));
    // The page is given twice, once for the name and once as the index that setTabText and tabText
    // use. If the two differed, the table would name one tab while the text went to another.
    pack.add(tab(CompressUI::OptionsPage), QStringLiteral("压缩选项"), QStringLiteral("option"), TextProperty::TabText,
             CompressUI::OptionsPage);
    pack.add(tab(CompressUI::PermissionsPage), QStringLiteral("权限管理"), QStringLiteral("authority"),
             TextProperty::TabText, CompressUI::PermissionsPage);
    pack.add(tab(CompressUI::CertificatePage), QStringLiteral("设备证书"), QStringLiteral("certificate"),
             TextProperty::TabText, CompressUI::CertificatePage);
    pack.add(button(CompressUI::AddUserButton), QStringLiteral("添加用户"), QStringLiteral("Add"));
    pack.add(button(CompressUI::RemoveUserButton), QStringLiteral("删除用户"), QStringLiteral("Delete"));
    pack.add(button(CompressUI::AddDeviceButton), QStringLiteral("添加设备"), QStringLiteral("Add"));
    pack.add(button(CompressUI::ClearDevicesButton), QStringLiteral("清除设备"), QStringLiteral("Delete"));
    pack.add(button(CompressUI::OkButton), QStringLiteral("确定"), QStringLiteral("OK"));
    pack.add(button(CompressUI::CancelButton), QStringLiteral("取消"), QStringLiteral("CANCEL"));
    pack.add(label(CompressUI::DevicesCaption), QStringLiteral("仅允许下列设备标识或MAC地址解压"),
             QStringLiteral("The following devices are allowed to decompress"));
    // The label sits in the title bar, one step away from the window, so Getter cannot reach it.
    // The lambda looks at the bar anew at each use and yields null while there is none, and
    // ApplyTextRow then skips the row.
    pack.add(Pack::Part(TitleLabelName(QStringLiteral("CompressTitleBar")),
                        [](CompressUI* x) -> QObject* {
                            return x->m_titleBar ? x->m_titleBar->getLabel(SmallTitleBar::TitleLabel) : nullptr;
                        }),
             QStringLiteral("压缩文件名和参数-Varnix"), QStringLiteral("Compression parameter-Varnix"));
    pack.add(label(CompressUI::RepeatCaption), QStringLiteral("请再次输入文件密码:"),
             QStringLiteral("Reenter password:"));
    pack.add(Pack::Part(QStringLiteral(" (login tip)"), [](CompressUI* x) { return x->m_tipLabel; }),
             QStringLiteral("温馨提示：若需追踪此文件,压缩期间请您保持登录状态！"),
             QStringLiteral("Tips: Keep logged in when you compress files!"));

    using Unpack = WindowRows<DeCompressUI>;
    Unpack unpack(rows, w.decompress, QStringLiteral("DeCompressUI"));
    const auto ulabel = Unpack::Getter("getLabel", &DeCompressUI::getLabel);
    const auto ubutton = Unpack::Getter("getPushButton", &DeCompressUI::getPushButton);
    const Unpack::Element utabs = Unpack::Getter("getTabWidget", &DeCompressUI::getTabWidget)(DeCompressUI::PageTabs);
    unpack.add(ulabel(DeCompressUI::TargetCaption), QStringLiteral("解压文件名"), QStringLiteral("FileName"));
    unpack.add(ulabel(DeCompressUI::VolumeCaption), QStringLiteral("分卷大小："), QStringLiteral("Volume size:"));
    unpack.add(ulabel(DeCompressUI::PasswordCaption), QStringLiteral("请输入文件密码:"), QStringLiteral("password:"));
    unpack.add(ubutton(DeCompressUI::BrowseButton), QStringLiteral("浏览"), QStringLiteral("Browse"));
    unpack.add(Unpack::Getter("getCheckBox", &DeCompressUI::getCheckBox)(DeCompressUI::DeleteArchiveBox),
               QStringLiteral("解压后删除原来的文件"), QStringLiteral("Delete original file"));
    unpack.add(ulabel(DeCompressUI::UserIdCaption), QStringLiteral("用户(ID):"), QStringLiteral("UserId:"));
    unpack.add(ulabel(DeCompressUI::SystemCaption), QStringLiteral("操作系统类型:"), QStringLiteral("System:"));
    unpack.add(ulabel(DeCompressUI::MacCaption), QStringLiteral("当前MAC地址:"), QStringLiteral("MAC:"));
    unpack.add(ulabel(DeCompressUI::CpuCaption), QStringLiteral("CPU编号:"), QStringLiteral("CPU:"));
    unpack.add(ulabel(DeCompressUI::StartTimeCaption), QStringLiteral("软件启动时间:"),
               QStringLiteral("startup time:"));
    unpack.add(ulabel(DeCompressUI::DeviceCaption), QStringLiteral("设备标识:"), QStringLiteral("device:"));
    // utabs is captured by reference, which holds because the lambda is used only within this
    // function. The element it returns is a copy and may live on.
    const auto utab = [&utabs](int page) { return utabs + QStringLiteral(" tab %1").arg(page); };
    unpack.add(utab(DeCompressUI::OptionsPage), QStringLiteral("解压选项"), QStringLiteral("option"),
               TextProperty::TabText, DeCompressUI::OptionsPage);
    unpack.add(utab(DeCompressUI::CertificatePage), QStringLiteral("设备证书"), QStringLiteral("certificate"),
               TextProperty::TabText, DeCompressUI::CertificatePage);
    unpack.add(ubutton(DeCompressUI::OkButton), QStringLiteral("确定"), QStringLiteral("OK"));
    unpack.add(ubutton(DeCompressUI::CancelButton), QStringLiteral("取消"), QStringLiteral("Cancel"));
    unpack.add(Unpack::Part(TitleLabelName(QStringLiteral("DeCompressTitleBar")),
                            [](DeCompressUI* x) -> QObject* {
                                return x->m_titleBar ? x->m_titleBar->getLabel(SmallTitleBar::TitleLabel) : nullptr;
                            }),
               QStringLiteral("解压文件名和参数-Varnix"), QStringLiteral("DeCompression parameter-Varnix"));
    unpack.add(Unpack::Part(QStringLiteral(" (login tip)"), [](DeCompressUI* x) { return x->m_tipLabel; }),
               QStringLiteral("温馨提示：若需追踪此文件,解压请您保持登录状态！"),
               QStringLiteral("Tips: Keep logged in when you decompress!"));

    using Picker = WindowRows<SelectUsers>;
    Picker picker(rows, w.userPicker, QStringLiteral("SelectUsers"));
    picker.add(Picker::Part(TitleLabelName(QStringLiteral("SelectUsers VersionTitle")),
                            [](SelectUsers* x) -> QObject* {
                                return x->m_titleBar ? x->m_titleBar->getLabel(SmallTitleBar::TitleLabel) : nullptr;
                            }),
               QStringLiteral("添加用户"), QStringLiteral("AddUser"));
    picker.add(Picker::Getter("getLabel", &SelectUsers::getLabel)(SelectUsers::SearchHint), QStringLiteral("用户名/ID"),
               QStringLiteral("Name/ID"));
    // The suffix only lengthens the name; get still yields the tree. The three labels stand in
    // column order in both languages, since setHeaderLabels hands them out by position.
    picker.add(Picker::Getter("getTreeWidget", &SelectUsers::getTreeWidget)(SelectUsers::UserTree)
                   + QStringLiteral(" (header)"),
               Lines({QStringLiteral("用户名"), QStringLiteral("ID"), QStringLiteral("备注")}),
               Lines({QStringLiteral("UserName"), QStringLiteral("ID"), QStringLiteral("remark")}),
               TextProperty::HeaderLabels);

    using Advanced = WindowRows<CompressAdvancedUI>;
    Advanced advanced(rows, w.advanced, QStringLiteral("CompressAdvancedUI"));
    const auto box = Advanced::Getter("getCheckBox", &CompressAdvancedUI::getCheckBox);
    const auto alabel = Advanced::Getter("getLabel", &CompressAdvancedUI::getLabel);
    const auto abutton = Advanced::Getter("getPushButton", &CompressAdvancedUI::getPushButton);
    advanced.add(Advanced::Part(TitleLabelName(QStringLiteral("CompressAdvancedUI VersionTitle")),
                                [](CompressAdvancedUI* x) -> QObject* {
                                    return x->titleBar() ? x->titleBar()->getLabel(SmallTitleBar::TitleLabel) : nullptr;
                                }),
                 QStringLiteral("Varnix 高级设置"), QStringLiteral("Varnix AdvanceSetting"));
    advanced.add(box(CompressAdvancedUI::StartBox), QStringLiteral("启用"), QStringLiteral("enable"));
    advanced.add(alabel(CompressAdvancedUI::StartCaption), QStringLiteral("开始时间"), QStringLiteral("Begin"));
    advanced.add(alabel(CompressAdvancedUI::EndCaption), QStringLiteral("结束时间"), QStringLiteral(" End"));
    advanced.add(box(CompressAdvancedUI::EndBox), QStringLiteral("启用"), QStringLiteral("enable"));
    advanced.add(alabel(CompressAdvancedUI::DestructionCaption), QStringLiteral("销毁时间       "),
                 QStringLiteral("Destruction time "));
    advanced.add(box(CompressAdvancedUI::DestructionBox), QStringLiteral("启用"), QStringLiteral("enable"));
    advanced.add(box(CompressAdvancedUI::ViewOnlyBox), QStringLiteral("只允许查看目录"),
                 QStringLiteral("View only directories"));
    advanced.add(abutton(CompressAdvancedUI::OkButton), QStringLiteral("确定"), QStringLiteral("OK"));
    advanced.add(abutton(CompressAdvancedUI::CancelButton), QStringLiteral("取消"), QStringLiteral("Cancel"));
}

// Of the collecting functions this one alone takes the scale: the agreement links carry their font
// size in their HTML, so it is worked out while the rows are built and not in ApplyRules. After a
// change of scale the rows have to be collected again for these links to follow.
void AddAccountRows(QVector<TextRow>& rows, const InterfaceWindows& w, double scale)
{
    using Login = WindowRows<LoginBtnAction>;
    Login login(rows, w.login, QStringLiteral("LoginBtnAction"));
    const auto llabel = Login::Getter("getLabel", &LoginBtnAction::getLabel);
    const auto lbox = Login::Getter("getCheckBox", &LoginBtnAction::getCheckBox);
    const auto lbutton = Login::Getter("getPushButton", &LoginBtnAction::getPushButton);
    login.add(lbox(LoginBtnAction::AutoLoginBox), QStringLiteral("自动登录"), QStringLiteral("AutoLogin"));
    login.add(lbox(LoginBtnAction::AgreementBox), QStringLiteral("我已阅读并同意"),
              QStringLiteral("I have read and agree"));
    login.add(llabel(LoginBtnAction::UserNameCaption), QStringLiteral("用户名:"), QStringLiteral("UserName:"));
    login.add(llabel(LoginBtnAction::PasswordCaption), QStringLiteral("密码 :"), QStringLiteral("PassWord :"));
    // Target and style are kept in the row and joined with the text only when it is applied, so
    // both languages lead to the same page.
    login.link(llabel(LoginBtnAction::ForgottenLink),
               SitePageUrl(QStringLiteral("/"), QStringLiteral("loginOpen=true")),
               QStringLiteral("color: #CCCCCC; text-decoration: none"), QStringLiteral("忘记密码"),
               QStringLiteral("forgetPWD"));
    login.add(lbutton(LoginBtnAction::LoginButton), QStringLiteral("登   录"), QStringLiteral("Login"));
    // The two agreement links keep their Chinese texts in English.
    const QString agreementStyle
        = QStringLiteral("color: #CCCCCC; font-size:%1px;text-decoration: none").arg(scaled(12, scale));
    // The empty English text makes ApplyTextRow return before it touches the label, and makes
    // ExpectedRowText return a null string, which tells a caller that there is nothing to compare.
    login.link(llabel(LoginBtnAction::AgreementLink), SitePageUrl(QStringLiteral("/service")), agreementStyle,
               QStringLiteral("《客户协议》"), QString());
    login.link(llabel(LoginBtnAction::LegalLink), SitePageUrl(QStringLiteral("/privacy")), agreementStyle,
               QStringLiteral("《法律说明》"), QString());
    login.add(lbutton(LoginBtnAction::RegisterButton), QStringLiteral("注   册"), QStringLiteral("Register"));

    using Help = WindowRows<HelpUI>;
    Help help(rows, w.feedback, QStringLiteral("HelpUI"));
    const auto hlabel = Help::Getter("getLabel", &HelpUI::getLabel);
    const auto hbox = Help::Getter("getCheckBox", &HelpUI::getCheckBox);
    help.add(Help::Part(QStringLiteral(" (window title)"), [](HelpUI* x) { return x; }),
             QStringLiteral("意见与反馈-Varnix"), QStringLiteral("Comments and Feedback -Varnix"),
             TextProperty::WindowTitle);
    help.add(hlabel(HelpUI::QuestionLabel), QStringLiteral("您有什么问题或意见想对我们说?"),
             QStringLiteral("Do you have any questions?"));
    help.add(Help::Getter("getPushButton", &HelpUI::getPushButton)(HelpUI::SubmitButton), QStringLiteral("提交问题"),
             QStringLiteral("Submit Question"));
    help.link(hlabel(HelpUI::SiteLink), SitePageUrl(QStringLiteral("/")),
              QStringLiteral("color: #CCCCCC; text-decoration: underline"), QStringLiteral("进入Varnix官网"),
              QStringLiteral("Enter the official website"));
    help.add(hbox(HelpUI::OthersBox), QStringLiteral("其他功能"), QStringLiteral("Others"));
    help.add(hbox(HelpUI::CompressBox), QStringLiteral("压缩与解压"), QStringLiteral("Compress"));
    help.add(hbox(HelpUI::ContentBox), QStringLiteral("内容错误"), QStringLiteral("Content"));
    help.add(hbox(HelpUI::EncryptBox), QStringLiteral("加密与解密"), QStringLiteral("Decompress"));
    help.add(hlabel(HelpUI::HintLabel), QStringLiteral("请详细描述您的建议或意见"),
             QStringLiteral("Please describe your suggestions or comments in detail"));
    help.add(Help::Part(TitleLabelName(QStringLiteral("HelpTitleBar")),
                        [](HelpUI* x) -> QObject* {
                            return x->titleBar() ? x->titleBar()->getLabel(SmallTitleBar::TitleLabel) : nullptr;
                        }),
             QStringLiteral("意见与反馈-Varnix"), QStringLiteral("Suggest-Varnix"));
    help.add(Help::Part(QStringLiteral(" (group label)"), [](HelpUI* x) { return x->groupCaption(); }),
             QStringLiteral("扫码入群获得更多资讯"), QStringLiteral("Scan code into group"));
}

void AddMainViewRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    using Title = WindowRows<TitleBar>;
    Title title(rows, w.titleBar, QStringLiteral("TitleBar"));
    const auto tbutton = Title::Getter("getPushButton", &TitleBar::getPushButton);
    // The element is still the button itself. The suffix tells the row apart from a text row such
    // as the one for the settings button, and the property given with it decides that the tool tip
    // is set.
    const QString tip = QStringLiteral(" (tool tip)");
    title.add(tbutton(TitleBar::SettingsButton), QStringLiteral("设置"), QStringLiteral("Setting"));
    title.add(tbutton(TitleBar::MinimiseButton) + tip, QStringLiteral("最小化"), QStringLiteral("Minimize"),
              TextProperty::ToolTip);
    title.add(tbutton(TitleBar::MaximiseButton) + tip, QStringLiteral("最大化"), QStringLiteral("Maximize"),
              TextProperty::ToolTip);
    title.add(tbutton(TitleBar::CloseButton) + tip, QStringLiteral("关闭"), QStringLiteral("Close"),
              TextProperty::ToolTip);

    using Tree = WindowRows<QTreeWidget>;
    Tree tree(rows, w.fileTree, QStringLiteral("TreeWidgetUI"));
    // The tree is its own element here. There are six labels in each language, matched to the
    // columns by position, so a column added or moved needs the same change in both lists.
    tree.add(Tree::Part(QStringLiteral(" (header)"), [](QTreeWidget* x) { return x; }),
             Lines({QStringLiteral("名称"), QStringLiteral("加密压缩前"), QStringLiteral("加密压缩后"),
                    QStringLiteral("类型"), QStringLiteral("修改日期"), QStringLiteral("哈希值")}),
             Lines({QStringLiteral("name"), QStringLiteral("preencryption"), QStringLiteral("Compress"),
                    QStringLiteral("Type"), QStringLiteral("ModifyDate"), QStringLiteral("HashValue")}),
             TextProperty::HeaderLabels);
}

void AddQueryAndConfirmRows(QVector<TextRow>& rows, const InterfaceWindows& w)
{
    using Query = WindowRows<QueryUi>;
    Query query(rows, w.query, QStringLiteral("QueryUi"));
    const auto qtree = Query::Getter("getTreeWidget", &QueryUi::getTreeWidget);
    const Query::Element qtabs = Query::Getter("getTabWidget", &QueryUi::getTabWidget)(QueryUi::PageTabs);
    const auto qbutton = Query::Getter("getPushButton", &QueryUi::getPushButton);
    query.add(Query::Part(TitleLabelName(QStringLiteral("QueryUi VersionTitle")),
                          [](QueryUi* x) -> QObject* {
                              return x->titleBar() ? x->titleBar()->getLabel(SmallTitleBar::TitleLabel) : nullptr;
                          }),
              QStringLiteral("查询信息-Varnix"), QStringLiteral("Search-Varnix"));
    // Both record tables share these English headers. In Chinese they differ in the fourth column,
    // which names the user who decrypted in the first table and the user who encrypted in the
    // second.
    const QString recordHeaders = Lines(
        {QStringLiteral("FileName"), QStringLiteral("FileSize"), QStringLiteral("Time"), QStringLiteral("User")});
    const QString header = QStringLiteral(" (header)");
    query.add(
        qtree(QueryUi::PackRecords) + header,
        Lines({QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("时间"), QStringLiteral("解密用户")}),
        recordHeaders, TextProperty::HeaderLabels);
    query.add(
        qtree(QueryUi::UnpackRecords) + header,
        Lines({QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("时间"), QStringLiteral("加密用户")}),
        recordHeaders, TextProperty::HeaderLabels);
    const QStringList tabsZh = {QStringLiteral("加密查询"), QStringLiteral("解密查询"), QStringLiteral("设备查询")};
    const QStringList tabsEn
        = {QStringLiteral("Encode query"), QStringLiteral("Decode query"), QStringLiteral("device")};
    // The position in the lists is the tab's index, so both lists have to follow the order of the
    // pages. The loop runs over the Chinese list and reads the English one with at, so the two
    // must be equally long.
    for (int tab = 0; tab < tabsZh.size(); ++tab)
        query.add(qtabs + QStringLiteral(" tab %1").arg(tab), tabsZh.at(tab), tabsEn.at(tab), TextProperty::TabText,
                  tab);
    const QStringList devicesZh
        = {QStringLiteral("当前用户ID:"),   QStringLiteral("操作系统类型:"), QStringLiteral("当前MAC地址:"),
           QStringLiteral("软件启动时间:"), QStringLiteral("本机设备标识:"), QStringLiteral("本机CPU编号:")};
    const QStringList devicesEn = {QStringLiteral("User ID:"),      QStringLiteral("System:"), QStringLiteral("MAC:"),
                                   QStringLiteral("startup time:"), QStringLiteral("Device:"), QStringLiteral("CPU:")};
    // One row for each line of the device list. RowLabel changes column 0 of the top-level item
    // and leaves the other columns alone. The six labels follow the order of the items, and
    // ApplyRules works on the same first six rows.
    for (int row = 0; row < devicesZh.size(); ++row)
        query.add(qtree(QueryUi::DeviceFacts) + QStringLiteral(" row %1").arg(row), devicesZh.at(row),
                  devicesEn.at(row), TextProperty::RowLabel, row);
    query.add(qbutton(QueryUi::CopyMacButton), QStringLiteral("复制MAC地址"), QStringLiteral("Copy MAC"));
    query.add(qbutton(QueryUi::CopyDeviceButton), QStringLiteral("复制设备标识"), QStringLiteral("Copy Hash"));
    // The Chinese text is spaced with no-break spaces (U+00A0), which keep the characters apart
    // without offering the label a place to wrap.
    query.link(Query::Getter("getLabel", &QueryUi::getLabel)(QueryUi::SiteLink), SitePageUrl(QStringLiteral("/")),
               QStringLiteral("color: #DDDDDD; margin-right: 10px;text-decoration: underline"),
               QStringLiteral("查\u00A0询\u00A0更\u00A0多\u00A0信\u00A0息"), QStringLiteral("Find out more"));

    using Quit = WindowRows<QuitLoginUI>;
    Quit quit(rows, w.quitLogin, QStringLiteral("QuitLoginUI"));
    const auto qlabel = Quit::Getter("getLabel", &QuitLoginUI::getLabel);
    const auto quitButton = Quit::Getter("getPushButton", &QuitLoginUI::getPushButton);
    quit.add(qlabel(QuitLoginUI::TitleLabel), QStringLiteral("退出登录"), QStringLiteral("log out"));
    quit.add(qlabel(QuitLoginUI::QuestionLabel), QStringLiteral("确定要退出Varnix?"), QStringLiteral("Exit Varnix?"));
    quit.add(quitButton(QuitLoginUI::OkButton), QStringLiteral("确定"), QStringLiteral("OK"));
    quit.add(quitButton(QuitLoginUI::CancelButton), QStringLiteral("取消"), QStringLiteral("Cancel"));

    using Cancel = WindowRows<CanceAccount>;
    Cancel cancel(rows, w.cancelAccount, QStringLiteral("CanceAccount"));
    const auto clabel = Cancel::Getter("getLabel", &CanceAccount::getLabel);
    const auto cbutton = Cancel::Getter("getPushButton", &CanceAccount::getPushButton);
    cancel.add(clabel(CanceAccount::TitleLabel), QStringLiteral("注销账号"), QStringLiteral("cancel account"));
    cancel.add(clabel(CanceAccount::QuestionLabel), QStringLiteral("确定要注销当前账号吗?"),
               QStringLiteral("Cancel the current account?"));
    cancel.add(cbutton(CanceAccount::OkButton), QStringLiteral("确定"), QStringLiteral("OK"));
    cancel.add(cbutton(CanceAccount::CancelButton), QStringLiteral("取消"), QStringLiteral("Cancel"));

    using Verify = WindowRows<Verification>;
    Verify verify(rows, w.verification, QStringLiteral("Verification"));
    const auto vlabel = Verify::Getter("getLabel", &Verification::getLabel);
    const auto vbutton = Verify::Getter("getPushButton", &Verification::getPushButton);
    verify.add(vlabel(Verification::TitleLabel), QStringLiteral("验证码验证"), QStringLiteral("verify"));
    verify.add(vlabel(Verification::InstructionLabel), QStringLiteral("注销账号前请先验证您的身份"),
               QStringLiteral("Please verify your identity"));
    verify.add(vbutton(Verification::SendCodeButton), QStringLiteral("发送验证码"), QStringLiteral("SMS"));
    verify.add(vbutton(Verification::CancelAccountButton), QStringLiteral("注销账号"), QStringLiteral("OK"));
    verify.add(vbutton(Verification::CancelButton), QStringLiteral("取消"), QStringLiteral("Cancel"));
}

// Used both to set a link and to work out its expected text, so the two strings are built alike
// and can be compared as they are.
QString LinkHtml(const TextRow& row, const QString& text)
{
    return SiteLinkHtml(row.linkTarget, text, row.linkStyle);
}

// The fonts, style sheets, sizes and alignments that go with the language.
void ApplyRules(const InterfaceWindows& w, TextLanguage language, double scale)
{
    const bool english = language == TextLanguage::English;
    // The getters below may yield null, so the check sits here once and the calls can pass their
    // result straight on.
    const auto font = [](QWidget* widget, int pointSize) {
        if (widget)
            widget->setFont(WindowStyle::Font(pointSize));
    };

    // Set in both languages, because each style sheet replaces the one of the other. The English
    // size is a fixed 13px, while the Chinese one is worked out with the scale.
    if (w.statusLine)
        w.statusLine->setStyleSheet(english ? QStringLiteral("font-size: 13px;color:white;")
                                            : WindowStyle::FontSizeStyle(14, WindowStyle::WhiteText, scale));
    if (w.toolBar && english) {
        for (BtnActionBar::ToolButtonKey key :
             {BtnActionBar::PackButton, BtnActionBar::UnpackButton, BtnActionBar::DeleteButton,
              BtnActionBar::QueryButton, BtnActionBar::HelpButton})
            font(w.toolBar->getToolButton(key), 11);
        w.toolBar->setStyleSheet(QStringLiteral("color: white;"));
    }
    if (w.skin && english) {
        font(w.skin->getPushButton(ChangeBackGroundUI::ApplyButton), 15);
        font(w.skin->getPushButton(ChangeBackGroundUI::CancelButton), 15);
    }
    if (w.compress) {
        if (english) {
            font(w.compress->getCheckBox(Compressck1), 11);
            font(w.compress->getPushButton(CompressUI::AdvancedButton), 11);
            font(w.compress->getPushButton(CompressUI::OkButton), 11);
            font(w.compress->getPushButton(CompressUI::CancelButton), 11);
        }
        font(w.compress->m_tipLabel, 11);
    }
    if (w.decompress && english) {
        font(w.decompress->getPushButton(DeCompressUI::BrowseButton), 10);
        font(w.decompress->getPushButton(DeCompressUI::OkButton), 11);
        font(w.decompress->getPushButton(DeCompressUI::CancelButton), 11);
    }
    if (w.userPicker && english) {
        font(w.userPicker->getLabel(SelectUsers::SearchHint), 11);
        if (QTreeWidget* tree = w.userPicker->getTreeWidget(SelectUsers::UserTree))
            tree->setStyleSheet(UserTreeStyle(scaled(15, scale), scaled(15, scale), scaled(30, scale)));
    }
    if (w.login) {
        if (english) {
            font(w.login->getLabel(LoginBtnAction::UserNameCaption), 11);
            font(w.login->getLabel(LoginBtnAction::PasswordCaption), 11);
        } else {
            // The links keep their least width and grow with their text.
            if (QLabel* forgotten = w.login->getLabel(LoginBtnAction::ForgottenLink)) {
                forgotten->setMinimumWidth(scaled(68, scale));
                font(forgotten, 11);
            }
            for (LoginBtnAction::LabelKey key : {LoginBtnAction::AgreementLink, LoginBtnAction::LegalLink}) {
                if (QLabel* agreement = w.login->getLabel(key)) {
                    agreement->setMinimumWidth(scaled(68, scale));
                    font(agreement, 12);
                }
            }
        }
    }
    if (w.feedback) {
        QLabel* question = w.feedback->getLabel(HelpUI::QuestionLabel);
        if (english && question)
            question->setStyleSheet(QStringLiteral("font-size:18px;color:#CCCCCC;"));
        // Applied in both languages, so that a switch back also replaces the font of the switch
        // before: size 12 for English, 14 for Chinese.
        if (QLabel* site = w.feedback->getLabel(HelpUI::SiteLink)) {
            site->setAlignment(Qt::AlignCenter);
            font(site, english ? 12 : 14);
        }
    }
    if (w.titleBar) {
        // The logged-out word follows the language; a nickname stays.
        if (QPushButton* login = w.titleBar->getPushButton(TitleBar::LoginButton)) {
            // other is the logged-out word of the language being left. Only a button that shows
            // exactly this word is changed: switching to English turns 登录 into Login, while a
            // button that already reads Login matches nothing and keeps its text and icon.
            const QString other = english ? QStringLiteral("登录") : QStringLiteral("Login");
            if (login->text() == other) {
                login->setText(QString());
                login->setIcon(QIcon());
                login->setText(english ? QStringLiteral("Login") : QStringLiteral("登录"));
            }
        }
        if (QPushButton* settings = w.titleBar->getPushButton(TitleBar::SettingsButton)) {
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
        if (QTreeWidget* devices = w.query->getTreeWidget(QueryUi::DeviceFacts)) {
            // Both bounds are needed: the first keeps to the six labelled rows, the second covers
            // a list with fewer items, where topLevelItem would return null and the calls on item
            // would fail.
            for (int row = 0; row < 6 && row < devices->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = devices->topLevelItem(row);
                // The last column is left out: with three columns, 0 and 1 are centred.
                for (int column = 0; column < devices->columnCount() - 1; ++column)
                    item->setTextAlignment(column, Qt::AlignCenter);
                item->setFont(0, WindowStyle::Font(12));
                item->setFont(1, WindowStyle::Font(12));
            }
        }
        if (QLabel* more = w.query->getLabel(QueryUi::SiteLink))
            more->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (w.verification)
        w.verification->setEnglish(english);
}

} // namespace

// Gathers the whole table afresh, in the order in which RetranslateInterface later applies it. A
// window that is null at this moment leaves no rows, so one made later is covered only by a table
// collected after it. A window destroyed later leaves its rows behind, and their target then
// returns null.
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
    // An empty English text means that the element keeps what it shows, not that it is cleared.
    // ExpectedRowText makes the same test, and the two have to agree.
    if (english && row.english.isEmpty())
        return;
    // target itself may be empty, and a filled one returns null when the window or the element is
    // gone. Either way the row is passed over without a message.
    QObject* object = row.target ? row.target() : nullptr;
    if (!object)
        return;
    const QString text = english ? row.english : row.chinese;
    // Each case casts to the widget type that has the property and does nothing when the object is
    // of another type. A wrong property in the table therefore shows as a text that does not
    // change, not as a crash.
    switch (row.property) {
    // The cast to QAbstractButton covers push buttons, tool buttons and check boxes at once. A
    // QLabel is no button and needs its own.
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
    // The reverse of Lines. split keeps empty parts by default, so an empty label still takes its
    // column and the labels behind it do not move up.
    case TextProperty::HeaderLabels:
        if (auto* tree = qobject_cast<QTreeWidget*>(object))
            tree->setHeaderLabels(text.split(QLatin1Char('\n')));
        break;
    case TextProperty::RowLabel:
        // topLevelItem returns null for an index past the end, so a list with fewer items than the
        // table has rows is labelled as far as it goes.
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

// For a tab or a list row, object is the widget that holds it, so its presence proves nothing
// about the page or item; those are looked up by the row's index. For the other properties the
// object found is the element itself, and its existence is enough. ReadTextRow calls this only
// with an object that is not null.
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

// The mirror of ApplyTextRow: for each property it reads back what the matching case there sets,
// by the same casts. A null string comes back when the object is of another type or the tab or
// item is missing, but it can also be a text the widget itself holds as null. ReadTextRow needs
// ElementExists to treat these cases apart.
QString ReadElement(const TextRow& row, QObject* object)
{
    switch (row.property) {
    // A label returns the string it was given, so a link reads as its whole HTML and not as the
    // visible text.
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
                // Takes in each column of the header, so the result equals the row's text only
                // when the tree has as many columns as the table has labels, six for the file
                // tree.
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

// A null result means that there was no element to read. When the text is null although the
// element exists, as it may be for a label that was never given one, it becomes an empty string
// that is not null. Callers can thus ask isNull for a missing element and isEmpty for a missing
// text.
QString ReadTextRow(const TextRow& row)
{
    QObject* object = row.target ? row.target() : nullptr;
    if (!object)
        return QString();
    const QString text = ReadElement(row, object);
    // An element that exists reads as a text, if an empty one.
    return text.isNull() && ElementExists(row, object) ? QStringLiteral("") : text;
}

// Makes the same choices as ApplyTextRow without touching a window: the same language test and the
// same HTML for a link. For a header row it returns the labels joined by line breaks, which is the
// form ReadElement builds. A null string stands for an English text that the table leaves out.
QString ExpectedRowText(const TextRow& row, TextLanguage language)
{
    const bool english = language == TextLanguage::English;
    if (english && row.english.isEmpty())
        return QString();
    const QString text = english ? row.english : row.chinese;
    return row.property == TextProperty::Link ? LinkHtml(row, text) : text;
}

// The position is the menu row, as SetSettingsMenuTexts puts text i on item i. Both lists hold the
// same five entries in the same order, so a switch of language renames the rows without changing
// what each stands for. A new entry has to go into both lists at the same place.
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
    // Runs to the shorter of the two, so item() is not asked for a row that does not exist, and
    // rows beyond the five texts keep theirs. With three items only texts 0 to 2 are used.
    for (int row = 0; row < list->count() && row < texts.size(); ++row)
        list->item(row)->setText(texts.at(row));
}

// arg fills the lowest-numbered marker first, wherever it appears, so the values go to %1, %2 and
// %3 in the order given and itemSize lands in both item rules. With 15, 30 and 12 the header gets
// a 15px font and a height of 30px. The style of the selected rows is added after the last arg, so
// a percent sign in it cannot be taken for a marker.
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

// Brings the windows into one language and may be called again with either. rows should come from
// InterfaceTextRows for the same windows, since the rows find their elements through the windows
// they were collected from, while the menu and the rules go by the windows argument. The language
// in use is not recorded here.
void RetranslateInterface(const InterfaceWindows& windows, const QVector<TextRow>& rows, TextLanguage language,
                          double scale, const std::function<void()>& translateTypeColumn)
{
    const bool english = language == TextLanguage::English;
    if (!english)
        qCDebug(lcAppearance) << "切换中文";
    // The popup's size goes by its row count, read before the items are set.
    if (windows.settingsMenu && windows.settingsMenu->getListWidget(SettingSelect::MenuList))
        ApplySettingsMenuSize(windows.settingsMenu, english ? MenuLanguage::English : MenuLanguage::Chinese, scale);
    // Rows whose window has been destroyed since are skipped inside ApplyTextRow, so the table
    // need not be rebuilt first.
    for (const TextRow& row : rows)
        ApplyTextRow(row, language);
    // The menu's entries are list items, which are not QObjects, so a row's target could not
    // return them. They are set by position instead.
    if (windows.settingsMenu)
        SetSettingsMenuTexts(windows.settingsMenu->getListWidget(SettingSelect::MenuList), language);
    ApplyRules(windows, language, scale);
    // Runs last, when the tree's headers already have their new texts. The function may be empty,
    // and the step is then left out.
    if (translateTypeColumn)
        translateTypeColumn();
}
