/*
 * Derives the Chinese type text of a folder or file from its name, size and, where it matters,
 * MIME type, and rewrites finished texts between Chinese and English. TypeTextForEntry asks
 * NeedsMimeType first and passes FileTypeText an empty MIME name when the lookup is skipped. The
 * language held in the two globals reaches nothing here but CurrentTextLanguage; Translate works
 * from its argument alone.
 */
#include "TypeTexts.h"

#include <QMimeDatabase>

namespace {
TextLanguage g_language = TextLanguage::Chinese;
std::function<TextLanguage()> g_languageSource;

// Everything after the first dot of the name, as the file system shows it ("tar.gz" for a.tar.gz).
QString CompleteSuffix(const QString& fileName)
{
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

// Everything after the last dot of the name ("gz" for a.tar.gz).
QString LastSuffix(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}
} // namespace

TextLanguage CurrentTextLanguage()
{
    return g_languageSource ? g_languageSource() : g_language;
}

void SetCurrentTextLanguage(TextLanguage language)
{
    // An installed source outranks g_language, so it has to go or the new language would have no
    // effect.
    g_languageSource = nullptr;
    g_language = language;
}

void SetTextLanguageSource(std::function<TextLanguage()> source)
{
    // g_language stays as it was, so removing the source brings back the last fixed language.
    g_languageSource = std::move(source);
}

namespace TypeTexts {

bool IsApplicationExtension(const QString& mimeName, const QString& fileName)
{
    return mimeName == DosExecutableMime
        && LastSuffix(fileName).compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0;
}

bool NeedsMimeType(const QString& fileName, qint64 size)
{
    if (LastSuffix(fileName).compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0)
        return true;
    return size == 0 && !CompleteSuffix(fileName).isEmpty();
}

QString FileTypeText(const QString& fileName, const QString& mimeName)
{
    if (IsApplicationExtension(mimeName, fileName))
        return ApplicationExtension;
    if (mimeName == ZeroSizeMime && !CompleteSuffix(fileName).isEmpty())
        return SystemFile;
    // A leading dot counts as well: ".profile" has the suffix "profile" and becomes "PROFILE文件".
    const QString suffix = LastSuffix(fileName);
    return suffix.isEmpty() ? PlainFile : suffix.toUpper() + PlainFile;
}

QString TypeTextForEntry(const QString& name, const QString& path, bool isFolder, qint64 size,
                         const QMimeDatabase& mimeDatabase)
{
    if (isFolder)
        return Folder;
    QString mimeName;
    if (NeedsMimeType(name, size))
        mimeName = mimeDatabase.mimeTypeForFile(path).name();
    return FileTypeText(name, mimeName);
}

QString Translate(const QString& text, TextLanguage language)
{
    // The words that differ between the languages, in the order the rewrite applies them.
    enum class Match { Whole, End, Start };
    struct Word
    {
        Match match;
        QString chinese;
        QString english;
    };
    static const Word words[] = {
        {Match::Whole, Folder, QStringLiteral("folder")},
        {Match::End, PlainFile, QStringLiteral("file")},
        {Match::Whole, ApplicationExtension, QStringLiteral("dll")},
        {Match::Start, QStringLiteral("系统"), QStringLiteral("system")},
    };
    const bool toChinese = language == TextLanguage::Chinese;
    QString s = text;
    // A whole match returns at once, while the end and start rewrites add up: "系统文件" becomes
    // "系统file", then "systemfile". Comparisons are case-sensitive, so the upper-case suffix in
    // "SYSTEMfile" is kept and only its ending turns into "文件".
    for (const Word& word : words) {
        const QString& from = toChinese ? word.english : word.chinese;
        const QString& to = toChinese ? word.chinese : word.english;
        switch (word.match) {
        case Match::Whole:
            if (s == from)
                return to;
            break;
        case Match::End:
            if (s.endsWith(from))
                s = s.left(s.size() - from.size()) + to;
            break;
        case Match::Start:
            if (s.startsWith(from))
                s = to + s.mid(from.size());
            break;
        }
    }
    return s;
}

bool IsArchiveName(const QString& fileName)
{
    // The case counts here, unlike in the dll tests: "a.VNX" is no archive name.
    return LastSuffix(fileName) == QLatin1String("vnx");
}

} // namespace TypeTexts
