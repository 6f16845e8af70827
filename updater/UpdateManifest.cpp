/*
 * Holds the manifest of an update and both ends of its use: scanning a release folder into one,
 * and checking an unpacked folder against a signed one. Verification goes from the outside in: the
 * signature over the raw bytes, the parsing, a walk of the tree, and last a test that each listed
 * file was met. Scanner and parser share the path rules of IsAcceptedPackagePath(), so a path
 * refused when reading is also refused when packing. Parsing, verifying and scanning fill a local
 * manifest and copy it to the caller only on success.
 */
#include "UpdateManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace varnixup {

namespace {

    // toJson() writes this number and parse() accepts no other, so changing it makes manifests
    // written before unreadable.
    constexpr int ManifestFormat = 1;
    // 8388608 bytes, compared with the file's size before the manifest is read into memory.
    constexpr qint64 MaxManifestBytes = 8 * 1024 * 1024;

    bool sodiumReady()
    {
        // The static is initialised once, even with several threads. sodium_init() returns 0 the
        // first time, 1 when it was already done and -1 on failure, hence the test for at least 0.
        static const bool ready = sodium_init() >= 0;
        return ready;
    }

    bool fromHex(const QByteArray& text, int bytes, QByteArray* out)
    {
        const QByteArray trimmed = text.trimmed();
        // Two digits make a byte, so 32 bytes need exactly 64 characters once the outer white
        // space is gone.
        if (trimmed.size() != bytes * 2)
            return false;
        // QByteArray::fromHex() skips characters that are not hex digits instead of failing, so
        // each one is tested first. The cast is needed because isxdigit() is undefined for
        // negative values.
        for (const char c : trimmed) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        *out = QByteArray::fromHex(trimmed);
        return out->size() == bytes;
    }

    // Lists a folder with hidden and system entries too, so nothing can slip past a check unseen.
    QFileInfoList everyEntry(const QString& folder)
    {
        QDir dir(folder);
        // On Unix it is QDir::System that brings in broken links, sockets and pipes. Sorting by
        // name gives the manifest the same order on each scan of an unchanged folder.
        QFileInfoList list
            = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        return list;
    }

    bool isHidden(const QFileInfo& info)
    {
        // The name test covers dot files on every platform; isHidden() adds the file attribute
        // used on Windows.
        return IsHiddenName(info.fileName()) || info.isHidden();
    }

} // namespace

bool IsReservedTopLevelName(const QString& name)
{
    // The two manifest names belong here because walkStaged() passes over them at the top level,
    // where a listed file of that name would never be found.
    static const QStringList reserved {QStringLiteral("varnix.ini"), QStringLiteral("silentPack"),
                                       QStringLiteral("silentPack.vnx"), ManifestFileName, SignatureFileName};
    return reserved.contains(name);
}

bool IsHiddenName(const QString& name)
{
    return name.startsWith(QLatin1Char('.'));
}

bool IsAcceptedPackagePath(const QString& path, QString* why)
{
    auto refuse = [&](const QString& reason) {
        *why = reason + QStringLiteral(": \"") + path + QLatin1Char('"');
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("empty path"));
    // A backslash is a separator on Windows and would slip through the split at '/' below; a NUL
    // would end the path early in a C interface.
    if (path.contains(QChar(0)) || path.contains(QLatin1Char('\\')))
        return refuse(QStringLiteral("NUL or backslash in path"));
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        // One test for three forms: "/a" has an empty first part, "a//b" an empty middle part and
        // "a/" an empty last part.
        if (part.isEmpty())
            return refuse(QStringLiteral("absolute path or empty component"));
        // These names start with a dot too, so they are tested before the hidden ones to get the
        // more exact message.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return refuse(QStringLiteral("path leaves its folder"));
        if (IsHiddenName(part))
            return refuse(QStringLiteral("hidden component"));
    }
    // Only the first component is compared: "varnix.ini" is refused, "data/varnix.ini" is
    // accepted. A path that is not empty always has a first part.
    if (IsReservedTopLevelName(parts.first()))
        return refuse(QStringLiteral("reserved name"));
    return true;
}

QByteArray UpdateManifest::toJson() const
{
    QJsonArray list;
    for (const ManifestFile& f : files) {
        list.append(QJsonObject {{QStringLiteral("path"), f.path},
                                 {QStringLiteral("size"), double(f.size)},
                                 {QStringLiteral("sha256"), QString::fromLatin1(f.sha256.toHex())},
                                 {QStringLiteral("exec"), f.executable}});
    }
    const QJsonObject root {{QStringLiteral("format"), ManifestFormat},
                            {QStringLiteral("version"), version},
                            {QStringLiteral("files"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool UpdateManifest::parse(const QByteArray& json, UpdateManifest* manifest, QString* why)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = QStringLiteral("manifest is not a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    // A missing or non-numeric format becomes -1, which the comparison refuses like any foreign
    // format.
    if (root.value(QLatin1String("format")).toInt(-1) != ManifestFormat
        || !root.value(QLatin1String("version")).isString() || !root.value(QLatin1String("files")).isArray()) {
        *why = QStringLiteral("manifest lacks format 1, version or files");
        return false;
    }
    UpdateManifest result;
    result.version = root.value(QLatin1String("version")).toString();
    QSet<QString> seen;
    for (const QJsonValue& value : root.value(QLatin1String("files")).toArray()) {
        // A value that is not an object becomes an empty one, whose missing members then fail the
        // type tests below.
        const QJsonObject entry = value.toObject();
        const QJsonValue path = entry.value(QLatin1String("path"));
        const QJsonValue size = entry.value(QLatin1String("size"));
        const QJsonValue hash = entry.value(QLatin1String("sha256"));
        const QJsonValue exec = entry.value(QLatin1String("exec"));
        if (!path.isString() || !size.isDouble() || !hash.isString() || !exec.isBool()) {
            *why = QStringLiteral("manifest entry lacks path, size, sha256 or exec");
            return false;
        }
        ManifestFile file;
        file.path = path.toString();
        const double bytes = size.toDouble();
        // The limit is 2 to the power of 53, up to which a double holds every whole number. The
        // range is tested first, because converting a double outside the range of qint64 is
        // undefined. A size of 12.5 converts to 12, differs and is refused.
        if (bytes < 0 || bytes > 9007199254740992.0 || bytes != double(qint64(bytes))) {
            *why = QStringLiteral("bad size for ") + file.path;
            return false;
        }
        file.size = qint64(bytes);
        // Capital and small digits are both accepted. A character outside Latin-1 does not become
        // a hex digit in the conversion, so it fails here as well.
        if (!fromHex(hash.toString().toLatin1(), 32, &file.sha256)) {
            *why = QStringLiteral("bad sha256 for ") + file.path;
            return false;
        }
        file.executable = exec.toBool();
        if (!IsAcceptedPackagePath(file.path, why))
            return false;
        // With two entries for one path, the lookup by path in VerifyStagedPackage() could keep
        // only one, and the other's hash would go unchecked.
        if (seen.contains(file.path)) {
            *why = QStringLiteral("path listed twice: ") + file.path;
            return false;
        }
        seen.insert(file.path);
        result.files.append(file);
    }
    // An empty list would match an empty package folder and make an update that installs nothing.
    if (result.files.isEmpty()) {
        *why = QStringLiteral("manifest lists no file");
        return false;
    }
    // Needs the full list, since the clashing entries may come in either order: "a" and "a/b" make
    // "a" a file and a folder at once.
    const QSet<QString> folders = result.folders();
    for (const ManifestFile& f : result.files) {
        if (folders.contains(f.path)) {
            *why = QStringLiteral("path is both a file and a folder: ") + f.path;
            return false;
        }
    }
    *manifest = result;
    return true;
}

QStringList UpdateManifest::topLevelNames() const
{
    QStringList names;
    for (const ManifestFile& f : files) {
        const QString first = f.path.section(QLatin1Char('/'), 0, 0);
        if (!names.contains(first))
            names.append(first);
    }
    // The order of installation thus depends on the names alone, not on the order of entries in
    // the manifest.
    std::sort(names.begin(), names.end());
    return names;
}

QSet<QString> UpdateManifest::folders() const
{
    QSet<QString> result;
    for (const ManifestFile& f : files) {
        // Each slash ends one parent folder: "a/b/c.txt" adds "a" at position 1 and "a/b" at
        // position 3, then indexOf() returns -1 and the loop ends. A file without a slash adds
        // nothing.
        int slash = f.path.indexOf(QLatin1Char('/'));
        while (slash > 0) {
            result.insert(f.path.left(slash));
            slash = f.path.indexOf(QLatin1Char('/'), slash + 1);
        }
    }
    return result;
}

bool Sha256OfFile(const QString& path, QByteArray* digest, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // OpenSSL's digest uses the processor's SHA instructions where it has them: several times faster on a large
    // package than a portable implementation.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The context is null when it could not be allocated, so that is tested first. The OpenSSL
    // calls return 1 on success, and the smart pointer frees the context on every return.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return false;
    // Reading in pieces of 1 MiB keeps the memory use the same for a file of any size.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // An error must not pass for the end of the file, or the digest of a partly read file
        // would be returned as valid.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n)) != 1)
            return false;
        // Counts the bytes that were really hashed, so the size and the digest describe the same
        // content even if the file changes meanwhile.
        total += n;
    }
    QByteArray result(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(result.data()), &length) != 1)
        return false;
    // The buffer has room for the largest digest OpenSSL knows; SHA-256 fills 32 bytes of it, and
    // comparisons need exactly that length.
    result.resize(int(length));
    *digest = result;
    *size = total;
    return true;
}

bool ParsePublicKey(const QString& text, QByteArray* key)
{
    // An Ed25519 public key has 32 bytes, so the text must hold 64 hex digits.
    return fromHex(text.toLatin1(), crypto_sign_PUBLICKEYBYTES, key);
}

bool ParseSecretKey(const QByteArray& text, QByteArray* key)
{
    // The secret key in libsodium's form has 64 bytes, the seed followed by the public key, so 128
    // hex digits are expected.
    return fromHex(text, crypto_sign_SECRETKEYBYTES, key);
}

bool MakeSigningKeys(QByteArray* publicKey, QByteArray* secretKey)
{
    if (!sodiumReady())
        return false;
    // Both arrays get their full size first, because the library writes through plain pointers and
    // cannot enlarge them.
    publicKey->resize(crypto_sign_PUBLICKEYBYTES);
    secretKey->resize(crypto_sign_SECRETKEYBYTES);
    return crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey->data()),
                               reinterpret_cast<unsigned char*>(secretKey->data()))
        == 0;
}

bool PublicKeyOf(const QByteArray& secretKey, QByteArray* publicKey)
{
    if (secretKey.size() != int(crypto_sign_SECRETKEYBYTES) || !sodiumReady())
        return false;
    publicKey->resize(crypto_sign_PUBLICKEYBYTES);
    // The public key is the second half of libsodium's secret key, so it is read out without
    // making a new pair.
    return crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey->data()),
                                        reinterpret_cast<const unsigned char*>(secretKey.constData()))
        == 0;
}

QByteArray SignDetached(const QByteArray& message, const QByteArray& secretKey)
{
    // Failure is an empty array, which VerifyDetached() refuses by its length.
    if (secretKey.size() != int(crypto_sign_SECRETKEYBYTES) || !sodiumReady())
        return QByteArray();
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The null pointer stands for the returned length, which is not needed: an Ed25519 signature
    // always has 64 bytes.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

bool VerifyDetached(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    // The library takes the signature and the key without a length, so a shorter array would be
    // read past its end.
    if (signature.size() != int(crypto_sign_BYTES) || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES)
        || !sodiumReady())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       size_t(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

namespace {

    // Reads one of the two package files: a regular file (not a link) of at most `limit` bytes.
    bool readPackageFile(const QString& path, qint64 limit, QByteArray* bytes)
    {
        const QFileInfo info(path);
        // isFile() follows links, so a link needs its own test. The size is checked before
        // reading, so an oversized file is never loaded.
        if (info.isSymLink() || !info.isFile() || info.size() > limit)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *bytes = file.readAll();
        // Checks again what was really read, in case the file grew after the first look. A file
        // that is too short passes here; a short signature is refused by VerifyDetached().
        return bytes->size() <= limit;
    }

    // Walks the staged tree below `relative` and checks every entry that is not hidden against the manifest.
    bool walkStaged(const QString& root, const QString& relative, const QHash<QString, const ManifestFile*>& files,
                    const QSet<QString>& folders, QSet<QString>* found, QString* why)
    {
        const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
        for (const QFileInfo& info : everyEntry(folder)) {
            if (isHidden(info))
                continue;
            const QString path = relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
            // The two files cannot list themselves, so they are passed over, but only at the top:
            // the same name in a subfolder needs an entry like any other file.
            if (relative.isEmpty() && (path == ManifestFileName || path == SignatureFileName))
                continue;
            // Must come before isDir() and isFile(), which follow links; otherwise the walk could
            // enter a folder outside the package.
            if (info.isSymLink()) {
                *why = QStringLiteral("link in package: ") + path;
                return false;
            }
            if (info.isDir()) {
                // Refuses an empty folder too, since folders() knows only the parents of listed
                // files. This matches scanFolder(), which does not pack a folder without files.
                if (!folders.contains(path)) {
                    *why = QStringLiteral("folder not in manifest: ") + path;
                    return false;
                }
                if (!walkStaged(root, path, files, folders, found, why))
                    return false;
                continue;
            }
            if (!info.isFile()) {
                *why = QStringLiteral("not a regular file: ") + path;
                return false;
            }
            const auto it = files.constFind(path);
            if (it == files.constEnd()) {
                *why = QStringLiteral("file not in manifest: ") + path;
                return false;
            }
            QByteArray digest;
            qint64 size = 0;
            // The size on disk is compared first, so a file of the wrong length is not hashed at
            // all. The last comparison uses the bytes counted while hashing and notices a file
            // that changed in between.
            if (info.size() != it.value()->size || !Sha256OfFile(info.filePath(), &digest, &size)
                || size != it.value()->size) {
                *why = QStringLiteral("size differs: ") + path;
                return false;
            }
            if (digest != it.value()->sha256) {
                *why = QStringLiteral("SHA-256 differs: ") + path;
                return false;
            }
            found->insert(path);
        }
        return true;
    }

} // namespace

bool VerifyStagedPackage(const QString& stagingDir, const QString& publicKeyText, UpdateManifest* manifest,
                         QString* why)
{
    QByteArray publicKey;
    if (!ParsePublicKey(publicKeyText, &publicKey)) {
        *why = QStringLiteral("no valid updatePublicKey in the settings");
        return false;
    }
    const QFileInfo root(stagingDir);
    // isDir() is also true for a link to a folder, so the link is refused first.
    if (root.isSymLink() || !root.isDir()) {
        *why = QStringLiteral("unpacked package folder missing");
        return false;
    }
    QByteArray manifestBytes;
    QByteArray signature;
    if (!readPackageFile(stagingDir + QLatin1Char('/') + ManifestFileName, MaxManifestBytes, &manifestBytes)) {
        *why = QStringLiteral("manifest missing or unreadable");
        return false;
    }
    // The signature file holds the raw 64 bytes, not hex text.
    if (!readPackageFile(stagingDir + QLatin1Char('/') + SignatureFileName, crypto_sign_BYTES, &signature)) {
        *why = QStringLiteral("signature missing or unreadable");
        return false;
    }
    // Has to stay ahead of parse(), so that only bytes signed with the matching secret key are
    // interpreted.
    if (!VerifyDetached(manifestBytes, signature, publicKey)) {
        *why = QStringLiteral("manifest signature does not verify");
        return false;
    }
    UpdateManifest parsed;
    if (!UpdateManifest::parse(manifestBytes, &parsed, why))
        return false;

    // The map points into parsed.files, so that list must not change until the walk is over.
    QHash<QString, const ManifestFile*> files;
    for (const ManifestFile& f : parsed.files)
        files.insert(f.path, &f);
    QSet<QString> found;
    if (!walkStaged(stagingDir, QString(), files, parsed.folders(), &found, why))
        return false;
    // The walk showed that what it found is listed; this shows the reverse, that what is listed
    // was found.
    for (const ManifestFile& f : parsed.files) {
        if (!found.contains(f.path)) {
            *why = QStringLiteral("listed file missing: ") + f.path;
            return false;
        }
    }
    *manifest = parsed;
    return true;
}

namespace {

    bool scanFolder(const QString& root, const QString& relative, UpdateManifest* manifest, QStringList* ignored,
                    QString* why)
    {
        const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
        for (const QFileInfo& info : everyEntry(folder)) {
            const QString path = relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
            if (isHidden(info)) {
                // Only the deeper ones are reported: they travel inside a folder that is packed as
                // a whole, while a hidden top-level entry is not packed at all.
                if (!relative.isEmpty())
                    ignored->append(path);
                continue;
            }
            if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
                *why = QStringLiteral("only regular files and folders can be packed: ") + path;
                return false;
            }
            // Runs before a folder is entered. A reserved name at the top level therefore stops
            // the scan; it is not left out silently.
            if (!IsAcceptedPackagePath(path, why))
                return false;
            if (info.isDir()) {
                // The count spans the whole subtree, so a folder that holds only subfolders is
                // accepted once one of them adds a file.
                const int before = manifest->files.size();
                if (!scanFolder(root, path, manifest, ignored, why))
                    return false;
                // The manifest lists files only, so a folder without one could not be told from a stray folder.
                if (manifest->files.size() == before) {
                    *why = QStringLiteral("a folder without files cannot be packed: ") + path;
                    return false;
                }
                continue;
            }
            ManifestFile file;
            file.path = path;
            if (!Sha256OfFile(info.filePath(), &file.sha256, &file.size)) {
                *why = QStringLiteral("cannot read ") + path;
                return false;
            }
            // Only the owner's execute bit is recorded; prepareModes() of the installer applies it
            // to the staged file.
            file.executable = info.permissions() & QFileDevice::ExeOwner;
            manifest->files.append(file);
        }
        return true;
    }

} // namespace

bool ScanReleaseFolder(const QString& folder, const QString& version, UpdateManifest* manifest, QStringList* ignored,
                       QString* why)
{
    const QFileInfo root(folder);
    // Follows links, so the release folder itself may be given as a link, unlike the entries
    // inside it.
    if (!root.isDir()) {
        *why = QStringLiteral("not a folder: ") + folder;
        return false;
    }
    UpdateManifest result;
    result.version = version;
    // Entries are appended to *ignored during the scan, so that list may be partly filled when
    // this fails, while *manifest is still untouched.
    if (!scanFolder(root.absoluteFilePath(), QString(), &result, ignored, why))
        return false;
    if (result.files.isEmpty()) {
        *why = QStringLiteral("the folder holds no file to pack");
        return false;
    }
    *manifest = result;
    return true;
}

} // namespace varnixup
