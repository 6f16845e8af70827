// The catalogue of the program's message boxes: one row per box, its title, text and icon.
#include "MessageCatalogue.h"

namespace varnix {

namespace {

    // One row of the catalogue. The pointers refer to string literals, which live as long as the
    // program, so a row can be returned by value. The icon's default lets a row name just its
    // title and text; the rows titled kError pass Critical as well.
    struct Entry
    {
        const char* title;
        const char* text;
        MessageBoxRequest::Icon icon = MessageBoxRequest::Warning;
    };

    // These two titles differ only in their first letter, and both spellings are in use; a row has
    // to keep its own, since the title is shown text.
    constexpr const char* kLower = "warning";
    constexpr const char* kUpper = "Warning";
    constexpr const char* kError = "错误";

    // Texts are UTF-8. A switch without a default, so a name without a row is a compiler warning.
    Entry Row(Box box)
    {
        switch (box) {
        // The caller's whole message is the one part, which lets PostWarningBox() show free text
        // through the same path.
        case Box::Warning:
            return {kUpper, "%1"};

        case Box::SelectValidFile:
            return {kLower, "请选择有效的文件!"};
        // The three log-in rows differ in their last character: none, an ASCII "!" and a
        // full-width "！". Merging them would change what a window shows.
        case Box::LogInFirst:
            return {kLower, "请先登录账号"};
        case Box::LogInFirstBang:
            return {kLower, "请先登录账号!"};
        case Box::LogInFirstWideBang:
            return {kLower, "请先登录账号！"};
        case Box::PasswordsDiffer:
            return {kLower, "两次输入的密码不一致！"};
        case Box::PackPasswordLength:
            return {kLower, "若有密码设置 位数不能少于6位,多于12位!"};
        case Box::StartInvalid:
            return {kLower, "开始时间设置无效!"};
        case Box::EndInvalid:
            return {kLower, "结束时间设置无效!"};
        case Box::EndBeforeStart:
            return {kLower, "结束时间不允许早于开始时间!"};
        case Box::AdvancedNotKept:
            return {kLower, "当前页面设置将不会保存"};
        // Three parts in this order: the name's length in bytes, the limit in bytes and that limit
        // as an approximate number of Chinese characters.
        case Box::ArchiveNameTooLong:
            return {kUpper, "压缩文件名过长（%1字节），文件名最多%2字节（约%3个汉字）！"};
        case Box::ArchivePathTooLong:
            return {kUpper, "压缩文件路径过长（%1字节），路径最多%2字节！"};
        case Box::ArchiveExists:
            return {kUpper, "压缩文件路径已存在！"};
        case Box::TargetFolderMissing:
            return {kUpper, "目标文件夹不存在：%1"};
        case Box::EnterValidPath:
            return {kUpper, "请输入正确的路径！"};
        case Box::SelectItemToRemove:
            return {kLower, "请选择删除项!"};
        case Box::NewDeviceRowAdded:
            return {kLower, "已添加新的输入项,请输入新的MAC地址"};
        case Box::DeleteFailed:
            return {kLower, "%1删除失败"};

        case Box::SelectVnxFileBang:
            return {kUpper, "请选择vnx文件!"};
        case Box::SelectVnxFile:
            return {kLower, "请选择vnx文件"};
        case Box::SelectOneVnxFile:
            return {kLower, "请选择一个vnx文件"};
        case Box::UnpackPasswordLength:
            return {kLower, "密码位数不能少于6位,多于12位!"};
        case Box::UnpackTargetExists:
            return {kUpper, "解压路径已存在!"};
        case Box::OfflineRule:
            return {kUpper, "当前文件解压需要登录账号经服务器验证！"};
        case Box::ViewOnly:
            return {kUpper, "您只有查看目录的权限!"};
        case Box::UnpackRefused:
            return {kUpper, "您暂时没有此文件的解压权限！"};
        case Box::SelectEntriesToUnpack:
            return {kUpper, "请选择解压文件！"};

        case Box::SelectFile:
            return {kLower, "请选择文件"};
        case Box::NotMovable:
            return {kLower, "%1文件不可移动!"};
        case Box::SourceUnreadable:
            return {kLower, "文件不存在或不可读!"};
        case Box::CopyFailed:
            return {kLower, "复制失败，目标路径存在同名文件或路径不可写入!"};
        case Box::NoConverter:
            return {kLower, "办公文档需要安装LibreOffice(soffice)才能预览！"};

        case Box::EnterFileName:
            return {kUpper, "请输入文件名!"};
        case Box::SelectFileOrFolder:
            return {kLower, "请选择文件或文件夹"};

        case Box::ChooseSkin:
            return {kUpper, "请选择主题颜色或背景图片!"};
        case Box::BackgroundFailed:
            return {kUpper, "背景图片设置失败"};
        case Box::WaitBeforeUpdate:
            return {kUpper, "请等待当前操作完成后再更新"};

        case Box::FillCode:
            return {kLower, "请将验证码填写完整！"};
        case Box::TickAgreement:
            return {kLower, "请勾选用户协议！"};
        case Box::FillNameAndPassword:
            return {kLower, "请填写完整的用户名或密码！"};
        case Box::CheckNetwork:
            return {kLower, "请检查网络！"};
        case Box::LoginFailed:
            return {kUpper, "Login登录失败！"};
        case Box::FeedbackLength:
            return {kLower, "输入字数不合法"};
        case Box::FeedbackSent:
            return {kUpper, "您的意见已经成功提交，谢谢您的支持!"};

        case Box::NetworkLost:
            return {kLower, "网络已经断开，请检查网络！"};
        case Box::ConnectionFailed:
            return {kUpper, "服务器连接失败，请联系相关人员解决！"};
        case Box::LoginExpired:
            return {kUpper, "与服务器断开连接，请重新登录!"};

        // The LibraryMissing rows ask whether the DLL exists, the ExportMissing rows below whether
        // it is complete. The rule check has a row in the first group only.
        case Box::PackLibraryMissing:
            return {kUpper, "压缩失败，请检查dll文件是否存在！"};
        case Box::UnpackLibraryMissing:
            return {kUpper, "解压失败，请检查dll文件是否存在！"};
        case Box::InsertLibraryMissing:
            return {kUpper, "文件添加失败,请检查dll文件是否存在！"};
        case Box::DeleteLibraryMissing:
            return {kUpper, "文件删除失败,请检查dll文件是否存在！"};
        case Box::RenameLibraryMissing:
            return {kUpper, "文件重命名失败,请检查dll文件是否存在！"};
        case Box::BrowseLibraryMissing:
            return {kUpper, "获取压缩包目录失败,请检查dll文件是否存在！"};
        case Box::RuleLibraryMissing:
            return {kUpper, "检查压缩包权限失败,请检查dll文件是否存在！"};
        case Box::PackExportMissing:
            return {kUpper, "压缩失败,请检查dll文件是否完整！"};
        case Box::UnpackExportMissing:
            return {kUpper, "解压失败,请检查dll文件是否完整！"};
        case Box::InsertExportMissing:
            return {kUpper, "文件添加失败,请检查dll文件是否完整！"};
        case Box::DeleteExportMissing:
            return {kUpper, "文件删除失败,请检查dll文件是否完整！"};
        case Box::RenameExportMissing:
            return {kUpper, "文件重命名失败,请检查dll文件是否完整！"};
        case Box::BrowseExportMissing:
            return {kUpper, "获取压缩包目录失败,请检查dll文件是否完整！"};
        // In the rows from here to RuleError "%1" is the error number, which callers pass as text.
        case Box::PackError:
            return {kUpper, "压缩失败,请检查文件资源是否完整！错误编号:%1"};
        case Box::UnpackError:
            return {kUpper, "解压失败,请检查压缩包资源是否完整！错误编号:%1"};
        // The marker stands twice and one part fills both: number 7 gives "错误编号:7" at the start
        // and again at the end.
        case Box::InsertError:
            return {kUpper, "错误编号:%1,存在同名文件或其他问题！错误编号:%1"};
        case Box::DeleteError:
            return {kUpper, "文件删除失败,请检查压缩包资源是否完整！错误编号:%1"};
        case Box::RenameError:
            return {kUpper, "文件重命名失败,请检查压缩包资源是否完整！错误编号:%1"};
        case Box::BrowseError:
            return {kUpper, "获取压缩包目录失败,请检查压缩包资源是否完整！错误编号:%1"};
        case Box::RuleError:
            return {kUpper, "权限获取失败,请检查密码是否正确！错误编号:%1"};

        case Box::ImageFolderFailed:
            return {kLower, "无法在安装位置配置资源文件夹image，您或许可以更改安装路径"};
        case Box::StoreFailed:
            return {kLower, "无法在安装位置配置资源文件mycfg.cof，您或许可以更改安装路径"};
        case Box::AlreadyRunning:
            return {"", "当前程序正在运行！"};
        case Box::WindowNotFound:
            return {kError, "未找到应用程序窗口", MessageBoxRequest::Critical};
        case Box::RuntimeFolderUnusable:
            return {kError, "运行文件夹%1无法使用：它必须属于当前用户，且其他用户不能写入，程序无法启动",
                    MessageBoxRequest::Critical};
        // "%2" follows the folder with no space or punctuation between them, so it has to read on
        // as a phrase that says what is wrong with the folder. "%3" is the default folder used
        // instead.
        case Box::DataFolderFallback:
            return {kLower, "数据文件夹%1%2，程序不会清理或写入该文件夹，改用默认数据文件夹%3"};
        case Box::DataFolderUnusable:
            return {kError, "数据文件夹%1%2，程序无法启动", MessageBoxRequest::Critical};
        // Four parts in two pairs: a folder and its trouble, then the default folder and its
        // trouble. Swapping the pairs would still produce a sentence, but about the wrong folder.
        case Box::DataFoldersUnusable:
            return {kError, "数据文件夹%1%2，默认数据文件夹%3%4，程序无法启动", MessageBoxRequest::Critical};
        }
        // Reached for a value no case covers, such as an integer cast to Box; the box then has a
        // title and no text.
        return {kUpper, ""};
    }

    // "%1" to "%9" replaced by their parts in one pass over the text; a marker without a part stays.
    QString Filled(const QString& text, const QStringList& parts)
    {
        QString filled;
        filled.reserve(text.size());
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // The length test comes before at(i + 1), so a "%" at the very end is copied as plain
            // text. "%0" and "%%" fail the digit test and stay too.
            if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) >= QLatin1Char('1')
                && text.at(i + 1) <= QLatin1Char('9')) {
                // One digit is read: "%1" gives index 0, and "%12" is "%1" followed by a plain
                // "2".
                const int index = text.at(i + 1).unicode() - '1';
                if (index < parts.size()) {
                    // The part goes straight to the output and is not scanned again, so a folder
                    // named "a%2b" keeps its "%2". Chained QString::arg() calls would replace it.
                    filled += parts.at(index);
                    // Steps onto the digit; the loop's own ++i then steps past it.
                    ++i;
                    continue;
                }
            }
            filled += c;
        }
        return filled;
    }

} // namespace

QString BoxTitle(Box box)
{
    // Titles do not pass through Filled(), so a marker in one would appear as written.
    return QString::fromUtf8(Row(box).title);
}

QString BoxText(Box box, const QStringList& parts)
{
    return Filled(QString::fromUtf8(Row(box).text), parts);
}

MessageBoxRequest BoxRequest(Box box, const QStringList& parts)
{
    MessageBoxRequest request;
    request.title = BoxTitle(box);
    request.text = BoxText(box, parts);
    request.icon = Row(box).icon;
    // A catalogue box has a single OK button, so it can tell but not offer a choice.
    request.buttons = MessageBoxRequest::Ok;
    return request;
}

int ShowBox(Box box, const QStringList& parts)
{
    return MessageSink::instance().ask(BoxRequest(box, parts));
}

void PostBox(Box box, const QStringList& parts)
{
    MessageSink::instance().post(BoxRequest(box, parts));
}

void PostWarningBox(const QString& text)
{
    PostBox(Box::Warning, {text});
}

} // namespace varnix
