/*
 * Builds a signed update archive and proves it by unpacking it again. PackRelease() scans the
 * folder into a manifest, signs the manifest's bytes, writes both to a temporary folder and hands
 * them to the engine together with the release entries. The archive is then unpacked beside them
 * and checked with the public key derived from the same secret key. A failed check deletes the
 * archive, and a failure is told as a sentence in *why.
 */
#include "ReleasePackage.h"

#include "UpdateManifest.h"

#include "core/engine/EngineErrors.h"
#include "core/engine/EngineLibrary.h"
#include "core/engine/EngineRecord.h"
#include "core/platform/DeploymentSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace varnixup {

namespace {

    bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QSaveFile file(path);
        // The file gets its name only after a full write and a commit, so a short write leaves no
        // partial file there.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }

    // One engine call with a record built from `content`; false with a sentence when it fails.
    template <class Function>
    bool callEngine(varnix::EngineOperation operation, const varnix::RecordContent& content, QString* why)
    {
        // The operation selects the export by name while the template argument gives its pointer
        // type, so callers must pass a matching pair, such as Create with Varnix_Create_t.
        Function function = nullptr;
        switch (varnix::ResolveEngineExport(varnix::EngineExportName(operation), &function)) {
        case varnix::EngineLoad::LibraryMissing:
            *why = QStringLiteral("the engine library cannot be loaded: ") + varnix::EngineLibraryFile();
            return false;
        case varnix::EngineLoad::ExportMissing:
            *why = QStringLiteral("the engine library lacks ") + QLatin1String(varnix::EngineExportName(operation));
            return false;
        case varnix::EngineLoad::Loaded:
            break;
        }
        varnix::RecordBuild build = varnix::BuildEngineRecord(operation, content);
        // A record that cannot be built skips the engine call. Both kinds of error share one
        // numbering and one sentence lookup.
        const int error = build.error ? build.error : function(build.record->vars());
        if (error != 0) {
            *why = QStringLiteral("%1 failed with error %2 (%3)")
                       .arg(QLatin1String(varnix::EngineExportName(operation)))
                       .arg(error)
                       .arg(varnix::EngineErrorSentence(error, varnix::SentenceLanguage::English));
            return false;
        }
        return true;
    }

} // namespace

bool PackRelease(const QString& folder, const QString& version, const QByteArray& secretKey, const QString& output,
                 QStringList* ignored, QString* why)
{
    QByteArray publicKey;
    if (!PublicKeyOf(secretKey, &publicKey)) {
        *why = QStringLiteral("the secret key is not an Ed25519 secret key");
        return false;
    }
    const QString archive = QFileInfo(output).absoluteFilePath();
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (QFileInfo::exists(archive) || QFileInfo(archive).isSymLink()) {
        *why = QStringLiteral("the output file exists already: ") + archive;
        return false;
    }
    UpdateManifest manifest;
    if (!ScanReleaseFolder(folder, version, &manifest, ignored, why))
        return false;
    // The signature covers exactly these bytes, so the same array is written to the file instead
    // of being serialised again.
    const QByteArray manifestBytes = manifest.toJson();
    const QByteArray signature = SignDetached(manifestBytes, secretKey);

    // Removes itself with the manifest files and the unpacked copy on every return below.
    QTemporaryDir work;
    if (!work.isValid()) {
        *why = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    const QString manifestFile = work.filePath(ManifestFileName);
    const QString signatureFile = work.filePath(SignatureFileName);
    if (!writeFile(manifestFile, manifestBytes) || !writeFile(signatureFile, signature)) {
        *why = QStringLiteral("cannot write the manifest into ") + work.path();
        return false;
    }

    const QString root = QFileInfo(folder).absoluteFilePath();
    varnix::RecordContent content;
    content.archivePath = archive;
    content.password = varnix::DeploymentSettings::current().defaultArchivePassword;
    // Hidden top-level entries stay out of the archive, because the manifest never names them.
    for (const QString& name : manifest.topLevelNames())
        content.paths.append(root + QLatin1Char('/') + name);
    // These two lie in the temporary folder, not in the release folder, so they are added by their
    // own paths.
    content.paths.append(manifestFile);
    content.paths.append(signatureFile);
    if (!callEngine<Varnix_Create_t>(varnix::EngineOperation::Create, content, why))
        return false;

    // The package as the updater will see it.
    const QString check = work.filePath(QStringLiteral("check"));
    varnix::RecordContent unpack;
    unpack.archivePath = archive;
    unpack.password = content.password;
    unpack.paths = {check};
    unpack.ids = {0};
    UpdateManifest verified;
    QString failure;
    // Verification runs only after a successful unpack. An existing output was refused at the
    // start, so the file removed here is the one this call made.
    if (!callEngine<Varnix_Unpack_t>(varnix::EngineOperation::Unpack, unpack, &failure)
        || !VerifyStagedPackage(check, QString::fromLatin1(publicKey.toHex()), &verified, &failure)) {
        QFile::remove(archive);
        *why = QStringLiteral("the package does not verify after packing (did a file change?): ") + failure;
        return false;
    }
    return true;
}

} // namespace varnixup
