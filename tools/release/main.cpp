// varnix-release: the release tool of the updater's packages.
//   varnix-release keygen --secret <file>
//       makes an Ed25519 key pair, writes the secret key (hex, mode 0600, never over an existing file) and prints
//       the line for the [deployment] group of varnix.ini: updatePublicKey = <hex>
//   varnix-release pack --secret <file> --version <text> --from <folder> --out <package.vnx>
//       packs the folder's files as an update package signed with the secret key, under the default archive
//       password of the deployment settings; the result is what "varnix-service version publish" serves.
#include "ReleasePackage.h"
#include "UpdateManifest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: varnix-release keygen --secret <file>\n"
                 "       varnix-release pack --secret <file> --version <text> --from <folder> --out <file>\n");
    return 2;
}

int fail(const QString& text)
{
    std::fprintf(stderr, "varnix-release: %s\n", qPrintable(text));
    return 1;
}

// "--name value" pairs after the command; false when one is malformed or unknown.
bool readOptions(const QStringList& args, const QStringList& known, QMap<QString, QString>* options)
{
    for (int i = 2; i < args.size(); i += 2) {
        const QString name = args.at(i);
        if (!name.startsWith(QLatin1String("--")) || i + 1 >= args.size() || !known.contains(name.mid(2)))
            return false;
        options->insert(name.mid(2), args.at(i + 1));
    }
    for (const QString& name : known) {
        if (!options->contains(name))
            return false;
    }
    return true;
}

int keygen(const QMap<QString, QString>& options)
{
    const QString path = options.value(QStringLiteral("secret"));
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fail(QStringLiteral("%1 exists; a secret key is never overwritten").arg(path));
    QByteArray publicKey;
    QByteArray secretKey;
    if (!varnixup::MakeSigningKeys(&publicKey, &secretKey))
        return fail(QStringLiteral("cannot make a key pair"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path));
    // Owner only before a byte of the key is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(secretKey.toHex() + '\n');
    if (!file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("updatePublicKey = %s\n", publicKey.toHex().constData());
    return 0;
}

int pack(const QMap<QString, QString>& options)
{
    QFile keyFile(options.value(QStringLiteral("secret")));
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the secret key %1").arg(keyFile.fileName()));
    QByteArray secretKey;
    if (!varnixup::ParseSecretKey(keyFile.readAll(), &secretKey))
        return fail(QStringLiteral("%1 holds no secret key (128 hex digits)").arg(keyFile.fileName()));
    const QString version = options.value(QStringLiteral("version"));
    if (version.trimmed().isEmpty())
        return fail(QStringLiteral("--version needs a text"));
    QStringList ignored;
    QString why;
    const bool packed = varnixup::PackRelease(options.value(QStringLiteral("from")), version, secretKey,
                                              options.value(QStringLiteral("out")), &ignored, &why);
    for (const QString& path : ignored)
        std::fprintf(stderr, "varnix-release: hidden entry %s is packed but never installed\n", qPrintable(path));
    if (!packed)
        return fail(why);
    std::printf("packed %s (version %s)\n", qPrintable(options.value(QStringLiteral("out"))), qPrintable(version));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return usage();
    QMap<QString, QString> options;
    if (args.at(1) == QLatin1String("keygen")) {
        if (!readOptions(args, {QStringLiteral("secret")}, &options))
            return usage();
        return keygen(options);
    }
    if (args.at(1) == QLatin1String("pack")) {
        if (!readOptions(
                args,
                {QStringLiteral("secret"), QStringLiteral("version"), QStringLiteral("from"), QStringLiteral("out")},
                &options))
            return usage();
        return pack(options);
    }
    return usage();
}
