#pragma once

#include "FileOps.h"
#include "UpdateManifest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace varnixup::test {

// Every entry below a folder, hidden ones and links included (links are not followed), with what it is: a file's
// mode and content hash, a link's target, or "dir". Two equal snapshots mean byte-identical trees.
inline QMap<QString, QString> Snapshot(const QString& root, const QString& relative = QString())
{
    QMap<QString, QString> result;
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        const QString path = relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
        if (info.isSymLink()) {
            result.insert(path, QStringLiteral("link ") + info.symLinkTarget());
        } else if (info.isDir()) {
            result.insert(path, QStringLiteral("dir"));
            const QMap<QString, QString> inner = Snapshot(root, path);
            for (auto it = inner.cbegin(); it != inner.cend(); ++it)
                result.insert(it.key(), it.value());
        } else {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            result.insert(path,
                          QStringLiteral("file %1 %2")
                              .arg(int(info.permissions() & (QFileDevice::ExeOwner | QFileDevice::WriteOwner)))
                              .arg(QString::fromLatin1(
                                  QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())));
        }
    }
    return result;
}

inline QString Put(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther
                              | (executable ? QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther
                                            : QFileDevice::Permissions()));
    return path;
}

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct SigningKeys
{
    QByteArray publicKey;
    QByteArray secretKey;
    QString publicHex() const { return QString::fromLatin1(publicKey.toHex()); }
    static SigningKeys make()
    {
        SigningKeys keys;
        MakeSigningKeys(&keys.publicKey, &keys.secretKey);
        return keys;
    }
};

// A file of a test package: content and exec bit.
struct PackageFile
{
    QByteArray content;
    bool executable = false;
};
using PackageFiles = QMap<QString, PackageFile>;

inline UpdateManifest ManifestOf(const PackageFiles& files, const QString& version = QStringLiteral("V9.9.9"))
{
    UpdateManifest manifest;
    manifest.version = version;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        ManifestFile f;
        f.path = it.key();
        f.size = it->content.size();
        f.sha256 = QCryptographicHash::hash(it->content, QCryptographicHash::Sha256);
        f.executable = it->executable;
        manifest.files.append(f);
    }
    return manifest;
}

// Writes the files and their signed manifest into a folder, as an unpacked package looks.
inline void WriteStagedPackage(const QString& folder, const PackageFiles& files, const QByteArray& secretKey)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        Put(folder + QLatin1Char('/') + it.key(), it->content, it->executable);
    const QByteArray manifest = ManifestOf(files).toJson();
    Put(folder + QLatin1Char('/') + ManifestFileName, manifest);
    Put(folder + QLatin1Char('/') + SignatureFileName, SignDetached(manifest, secretKey));
}

// Fails the n-th file operation (counting from 1; 0 never fails), and optionally every operation after it, so a
// test can break an installation at any step and also break the undoing of it.
class FailingFileOps : public FileOps
{
public:
    int failAt = 0;
    bool failAfter = false;
    int calls = 0;

    bool rename(const QString& from, const QString& to) override { return step() && m_real.rename(from, to); }
    bool makeDir(const QString& path) override { return step() && m_real.makeDir(path); }
    bool removeTree(const QString& path) override { return step() && m_real.removeTree(path); }
    bool setExecutable(const QString& path, bool executable) override
    {
        return step() && m_real.setExecutable(path, executable);
    }

private:
    bool step()
    {
        ++calls;
        return failAt == 0 || (failAfter ? calls < failAt : calls != failAt);
    }
    SystemFileOps m_real;
};

} // namespace varnixup::test
