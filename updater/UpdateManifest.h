#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace varnixup {

// The two files that travel at the top of every update package beside the program's files. They prove where the
// package comes from and are never installed.
inline const QString ManifestFileName = QStringLiteral("update.manifest");
inline const QString SignatureFileName = QStringLiteral("update.manifest.sig");

// Top-level names a package may not list: the deployment settings stay as the site set them, and the updater's own
// staging folder and package file are not program files.
bool IsReservedTopLevelName(const QString& name);

// A hidden entry ("." in front here, the hidden attribute on Windows) is never listed, installed or replaced.
bool IsHiddenName(const QString& name);

// Whether `path` may appear in a manifest: relative, "/"-separated, no empty, "." or ".." component, no hidden
// component, no NUL or backslash, and not a reserved top-level name. `why` tells what is wrong.
bool IsAcceptedPackagePath(const QString& path, QString* why);

// One program file of a package.
struct ManifestFile
{
    QString path; // relative to the program folder
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    bool executable = false;
};

// The signed list of every file a package installs, with the release's version text.
// A plain value; the bytes that are signed are exactly those of toJson().
struct UpdateManifest
{
    QString version;
    QVector<ManifestFile> files;

    QByteArray toJson() const;
    // Strict reading: every field present with its type, every path accepted, no path twice, no path that is also
    // the folder of another path, at least one file. False with the reason otherwise.
    static bool parse(const QByteArray& json, UpdateManifest* manifest, QString* why);

    // The distinct first components of the paths, sorted.
    QStringList topLevelNames() const;
    // The folders the paths run through ("a", "a/b" for "a/b/c").
    QSet<QString> folders() const;
};

// SHA-256 of a file, read in pieces. False when it cannot be read.
bool Sha256OfFile(const QString& path, QByteArray* digest, qint64* size);

// Ed25519 keys as the settings and the release tool keep them: 64 hex digits for the public key, 128 for the secret.
bool ParsePublicKey(const QString& text, QByteArray* key);
bool ParseSecretKey(const QByteArray& text, QByteArray* key);
bool MakeSigningKeys(QByteArray* publicKey, QByteArray* secretKey);
bool PublicKeyOf(const QByteArray& secretKey, QByteArray* publicKey);
QByteArray SignDetached(const QByteArray& message, const QByteArray& secretKey);
bool VerifyDetached(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

// Checks an unpacked package before anything is installed from it: the manifest's signature against the public key
// (hex text from the settings), then that the folder holds exactly the listed files, each with its size and SHA-256,
// and nothing else but hidden entries (which are ignored). A link, a device or a folder that leads to no listed
// file refuses the package. On success *manifest is the verified list.
bool VerifyStagedPackage(const QString& stagingDir, const QString& publicKeyText, UpdateManifest* manifest,
                         QString* why);

// Lists a release folder for packing: every regular file that is not hidden, with its size, hash and exec bit.
// Refuses links, devices and reserved top-level names. Hidden entries below the top level are reported in
// *ignored (they would travel in the archive but are never installed).
bool ScanReleaseFolder(const QString& folder, const QString& version, UpdateManifest* manifest, QStringList* ignored,
                       QString* why);

} // namespace varnixup
