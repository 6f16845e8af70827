#pragma once

#include <QString>

#include <functional>

class QMimeDatabase;

// The type column of the file views: the text a folder or file gets, and its form in the chosen language.
// Pure functions, except the MIME lookup of TypeTextForEntry; every function is safe on any thread.

enum class TextLanguage { Chinese, English };

// The interface language: what the installed source says (the main window installs its language window's
// choice), else the language last set here, Chinese at the start. GUI thread.
TextLanguage CurrentTextLanguage();
// A fixed language; it replaces an installed source.
void SetCurrentTextLanguage(TextLanguage language);
// Installs the source of the language (an empty function removes it).
void SetTextLanguageSource(std::function<TextLanguage()> source);

namespace TypeTexts {

inline const QString Folder = QStringLiteral("文件夹");
inline const QString PlainFile = QStringLiteral("文件");
inline const QString SystemFile = QStringLiteral("系统文件");
inline const QString ApplicationExtension = QStringLiteral("应用程序扩展");

inline const QString DosExecutableMime = QStringLiteral("application/x-ms-dos-executable");
inline const QString ZeroSizeMime = QStringLiteral("application/x-zerosize");

// Whether a file is a Windows library, shown as "应用程序扩展" ("dll" in English): the MIME database knows it as a
// DOS/Windows executable and its name ends in ".dll" in any case. Other executables keep their suffix's text
// ("EXE文件"), so the English form "dll" is true of every file that gets this text.
bool IsApplicationExtension(const QString& mimeName, const QString& fileName);

// Whether the type of this file depends on its MIME type: a possible library by name, or an empty file whose name has
// a suffix (the MIME database may call it empty-of-type). Every other file is judged by its name alone.
bool NeedsMimeType(const QString& fileName, qint64 size);

// The Chinese type text of a file by the rules, in order: a library gets "应用程序扩展"; an empty file whose name
// settles no type ("application/x-zerosize") and has a suffix gets "系统文件"; otherwise the last suffix in upper
// case followed by "文件" ("GZ文件" for a.tar.gz), or "文件" for a name without a suffix. `mimeName` may be empty
// when NeedsMimeType is false.
QString FileTypeText(const QString& fileName, const QString& mimeName);

// The Chinese type text of a listed entry: "文件夹" for a folder, the file rules otherwise, looking the MIME type up
// by the full path (name and content) only where the rules need it.
QString TypeTextForEntry(const QString& name, const QString& path, bool isFolder, qint64 size,
                         const QMimeDatabase& mimeDatabase);

// The type text in the given language: "文件夹" <-> "folder", a trailing "文件" <-> "file", "应用程序扩展" <-> "dll",
// a leading "系统" <-> "system" ("系统文件" <-> "systemfile"). Texts of the other language pass unchanged.
QString Translate(const QString& text, TextLanguage language);

// Whether a file name is an archive for the archives-only listing: its last suffix is exactly "vnx".
bool IsArchiveName(const QString& fileName);

} // namespace TypeTexts
