#include "TypeTexts.h"

#include <QMimeDatabase>

namespace {
TextLanguage g_language = TextLanguage::Chinese;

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

TextLanguage CurrentTextLanguage() { return g_language; }
void SetCurrentTextLanguage(TextLanguage language) { g_language = language; }

namespace TypeTexts {

bool IsApplicationExtension(const QString& mimeName, const QString& fileName)
{
    return mimeName == DosExecutableMime && LastSuffix(fileName).compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0;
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
    static const QString chineseFile = PlainFile;
    static const QString englishFile = QStringLiteral("file");
    static const QString chineseSystem = QStringLiteral("系统");
    static const QString englishSystem = QStringLiteral("system");
    static const QString englishFolder = QStringLiteral("folder");
    static const QString englishExtension = QStringLiteral("dll");

    QString s = text;
    if (language == TextLanguage::Chinese) {
        if (s == englishFolder)
            return Folder;
        if (s.endsWith(englishFile))
            s = s.left(s.size() - englishFile.size()) + chineseFile;
        if (s == englishExtension)
            return ApplicationExtension;
        if (s.startsWith(englishSystem))
            s = chineseSystem + s.mid(englishSystem.size());
        return s;
    }
    if (s == Folder)
        return englishFolder;
    if (s.endsWith(chineseFile))
        s = s.left(s.size() - chineseFile.size()) + englishFile;
    if (s == ApplicationExtension)
        return englishExtension;
    if (s.startsWith(chineseSystem))
        s = englishSystem + s.mid(chineseSystem.size());
    return s;
}

bool IsArchiveName(const QString& fileName) { return LastSuffix(fileName) == QLatin1String("vnx"); }

} // namespace TypeTexts
