/*
 * Turns an operation and an error number into the texts a user sees. The fixed box text comes from
 * the message catalogue through BoxesOf, and the plain sentence from the kSentences table.
 * EngineFailureBoxText joins the two, with a low-space stop overriding the number's own sentence.
 * A new operation needs a case in both switches, and a new number a row in the table.
 */
#include "EngineErrors.h"

#include "core/platform/MessageCatalogue.h"

#include <optional>

namespace varnix {

const char* EngineExportName(EngineOperation operation)
{
    switch (operation) {
    case EngineOperation::Create:
        return "Varnix_Create";
    case EngineOperation::Unpack:
        return "Varnix_Unpack";
    case EngineOperation::Insert:
        return "Varnix_Insert";
    case EngineOperation::Delete:
        return "Varnix_Delete";
    case EngineOperation::Rename:
        return "Varnix_Rename";
    case EngineOperation::Browse:
        return "Varnix_BrowseCatalog";
    case EngineOperation::GetRule:
        return "Varnix_GetRule";
    }
    // Reached only with a value outside the enumerators, as each of the seven has its case above.
    return "";
}

namespace {

    // The boxes of an operation: its library missing, its export missing, an error number.
    struct OperationBoxes
    {
        // No value means that there is no box to show; the text functions then return an empty
        // string. The error box is not optional, so a number can be shown for each operation.
        std::optional<Box> libraryMissing;
        std::optional<Box> exportMissing;
        Box error;
    };

    OperationBoxes BoxesOf(EngineOperation operation)
    {
        // The braces fill the members in their declared order: library, export, error. Swapping
        // two of them would still compile and show the wrong box.
        switch (operation) {
        case EngineOperation::Create:
            return {Box::PackLibraryMissing, Box::PackExportMissing, Box::PackError};
        case EngineOperation::Unpack:
            return {Box::UnpackLibraryMissing, Box::UnpackExportMissing, Box::UnpackError};
        case EngineOperation::Insert:
            return {Box::InsertLibraryMissing, Box::InsertExportMissing, Box::InsertError};
        case EngineOperation::Delete:
            return {Box::DeleteLibraryMissing, Box::DeleteExportMissing, Box::DeleteError};
        case EngineOperation::Rename:
            return {Box::RenameLibraryMissing, Box::RenameExportMissing, Box::RenameError};
        case EngineOperation::Browse:
            return {Box::BrowseLibraryMissing, Box::BrowseExportMissing, Box::BrowseError};
        case EngineOperation::GetRule:
            // A rule reading whose export is missing shows nothing.
            return {Box::RuleLibraryMissing, std::nullopt, Box::RuleError};
        }
        // For a value outside the enumerators the number still gets a box, the general warning
        // one.
        return {std::nullopt, std::nullopt, Box::Warning};
    }

} // namespace

QString LibraryMissingText(EngineOperation operation)
{
    const std::optional<Box> box = BoxesOf(operation).libraryMissing;
    return box ? BoxText(*box) : QString();
}

QString ExportMissingText(EngineOperation operation)
{
    const std::optional<Box> box = BoxesOf(operation).exportMissing;
    return box ? BoxText(*box) : QString();
}

QString EngineErrorBoxText(EngineOperation operation, int number)
{
    // The number is handed to the catalogue text as decimal digits, its single argument.
    return BoxText(BoxesOf(operation).error, {QString::number(number)});
}

namespace {

    struct Sentence
    {
        // The lookup key. Rows are searched from the top and the first match wins, so a second row
        // with the same number would not be reached.
        int number;
        // Both texts are decoded with fromUtf8, so the literals must stay UTF-8 in the source.
        const char* chinese;
        const char* english;
    };

    // One row per error number; the engine's numbers first, then the program's own.
    const Sentence kSentences[] = {
        {0, "操作成功", "The operation succeeded"},
        {1, "参数或记录无效", "Bad argument or record"},
        {2, "不是压缩包，或压缩包版本不受支持", "Not an archive, or an unsupported archive version"},
        {3, "密码错误", "Wrong password"},
        {4, "压缩包缺少分卷", "A volume of the archive is missing"},
        {5, "压缩包头或目录已损坏", "The archive header or catalog is damaged"},
        {6, "部分数据校验失败，其余文件已解出", "Some data failed its check; the other entries were written"},
        {7, "已存在同名文件", "An entry of that name already exists"},
        {8, "找不到该条目", "The entry was not found"},
        {9, "名称无效或不安全", "The name is invalid or unsafe"},
        {10, "源文件无法读取", "A source file cannot be read"},
        {11, "写入失败或磁盘已满", "Writing failed or the disk is full"},
        {12, "内存不足", "Out of memory"},
        {13, "压缩包正被其他操作使用", "The archive is in use by another operation"},
        {14, "中断的修改无法恢复", "An interrupted change could not be recovered"},
        {15, "文本过长", "A text is too long"},
        {16, "操作已取消", "The operation was cancelled"},
        {17, "目标已存在", "The target already exists"},
        {ErrTextTooLong, "路径或名称过长", "A path or name is too long"},
        {ErrNoCatalog, "未能读取压缩包目录", "The archive's catalog could not be read"},
        {ErrNothingSelected, "未选择任何条目", "Nothing was selected"},
        {ErrNoMemory, "内存不足，无法准备操作", "Out of memory while preparing the operation"},
        {ErrZeroInText, "路径或名称含有空字符", "A path or name contains a zero character"},
        {ErrEngineMissing, "找不到引擎库", "The engine library was not found"},
        {ErrExportMissing, "引擎库不完整", "The engine library is incomplete"},
        {ErrPlaceholderRefused, "拖出占位文件不能添加到压缩包", "The drag-out placeholder cannot be added"},
    };

    // Kept outside the table because these sentences belong to a stop reason, not to an error
    // number.
    const char* const kLowSpaceChinese = "磁盘空间不足，操作已停止";
    const char* const kLowSpaceEnglish = "The disk is full: the operation was stopped";

} // namespace

QString EngineErrorSentence(int number, SentenceLanguage language)
{
    for (const Sentence& s : kSentences) {
        if (s.number == number)
            return QString::fromUtf8(language == SentenceLanguage::English ? s.english : s.chinese);
    }
    // A number without a row still gives a readable text: 42 becomes "Unknown error 42" in
    // English.
    return language == SentenceLanguage::English ? QStringLiteral("Unknown error %1").arg(number)
                                                 : QStringLiteral("未知错误 %1").arg(number);
}

QString OperationFailureSentence(int number, StopReason reason, SentenceLanguage language)
{
    // The reason outweighs whichever number the run ended with: 11 or 16 with LowSpace both say
    // that the disk is full, while 16 with Requested says that the operation was cancelled. Number
    // 0 is left out, so an operation that finished despite the stop keeps the success sentence.
    if (reason == StopReason::LowSpace && number != 0)
        return QString::fromUtf8(language == SentenceLanguage::English ? kLowSpaceEnglish : kLowSpaceChinese);
    return EngineErrorSentence(number, language);
}

QString EngineFailureBoxText(EngineOperation operation, int number, StopReason reason)
{
    // No language is passed, so the second line is the Chinese sentence. For Unpack with number 3
    // and no stop, the box holds the unpack error text with 3 in it, a line break, and the
    // sentence for a wrong password.
    return EngineErrorBoxText(operation, number) + QLatin1Char('\n') + OperationFailureSentence(number, reason);
}

} // namespace varnix
