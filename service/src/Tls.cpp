/*
 * Builds a P-256 key and a certificate signed with that same key in memory, then puts both on disk
 * as PEM. The parent folders come first, then the key, the certificate's fields, its extensions
 * and the signature, and only a finished pair reaches the file writer. The helpers report failure
 * through a false result and a message in err, and the first failure ends the run. The OpenSSL
 * objects made in the main function are held by unique_ptr, so an early return frees them.
 */
#include "Tls.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vnxsvc {

namespace {

    std::string sslError(const char* what)
    {
        // Takes the oldest entry off this thread's OpenSSL error queue. With an empty queue the
        // value is 0 and the message is just the caller's text.
        unsigned long e = ERR_get_error();
        char buf[256] = {0};
        if (e)
            ERR_error_string_n(e, buf, sizeof buf);
        return std::string(what) + (e ? std::string(": ") + buf : std::string());
    }

    bool makeParents(const std::string& path, std::string& err)
    {
        // The search starts at 1 to skip a leading slash, and the part after the last slash is the
        // file itself, so it is not created. "/a/b/c.pem" makes "/a", then "/a/b"; a plain "c.pem"
        // makes nothing. EEXIST counts as success, which lets existing folders pass.
        for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
            std::string dir = path.substr(0, pos);
            if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
                err = "cannot create " + dir + ": " + std::strerror(errno);
                return false;
            }
        }
        return true;
    }

    bool addExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value, std::string& err)
    {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
        if (!ext) {
            err = sslError("certificate extension");
            return false;
        }
        // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
        // worked; -1 appends it after the ones already there.
        bool ok = X509_add_ext(cert, ext, -1) == 1;
        X509_EXTENSION_free(ext);
        if (!ok)
            err = sslError("certificate extension");
        return ok;
    }

    // Writes through a temporary file and renames it, so a crash never leaves half a PEM behind.
    bool writePem(const std::string& path, mode_t mode, const std::function<int(FILE*)>& write, std::string& err)
    {
        std::string tmp = path + ".tmp";
        ::unlink(tmp.c_str());
        // O_EXCL needs the unlink before it: a temporary file left by an earlier run would make
        // the open fail. The mode applies from creation, so the private key is at no moment
        // readable under wider rights.
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            err = "cannot write " + tmp + ": " + std::strerror(errno);
            return false;
        }
        FILE* f = ::fdopen(fd, "w");
        if (!f) {
            ::close(fd);
            err = "cannot write " + tmp;
            return false;
        }
        // Each step runs even when an earlier one failed, so fclose is always reached and closes
        // fd too. The flush must come before fsync, which only covers data that has left the stdio
        // buffer, and the rename waits for all of them.
        bool ok = write(f) == 1;
        ok = (std::fflush(f) == 0) && ok;
        ok = (::fsync(fd) == 0) && ok;
        ok = (std::fclose(f) == 0) && ok;
        if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
            ::unlink(tmp.c_str());
            err = "cannot write " + path;
            return false;
        }
        return true;
    }

} // namespace

bool makeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath, const std::string& extraIp,
                               std::string& err)
{
    if (!makeParents(certPath, err) || !makeParents(keyPath, err))
        return false;

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) {
        err = sslError("key generation");
        return false;
    }
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!cert) {
        err = sslError("certificate");
        return false;
    }
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    {
        // A random number of at most 127 bits fits in 16 bytes with the sign bit clear, so it is
        // encoded as a non-negative integer without an extra byte.
        std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
        if (!serial || !BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)
            || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
            err = sslError("certificate serial");
            return false;
        }
    }
    // Valid from an hour ago, so a client whose clock runs slightly behind does not reject a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Varnix"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("varnix-service localhost"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires; it is set after
    // the name's entries because the issuer gets a copy.
    X509_set_issuer_name(cert.get(), name);

    std::string san = "DNS:localhost,IP:127.0.0.1";
    in_addr probe {};
    if (!extraIp.empty() && extraIp != "127.0.0.1" && extraIp != "0.0.0.0"
        && inet_pton(AF_INET, extraIp.c_str(), &probe) == 1)
        san += ",IP:" + extraIp;

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject. The "hash" value below reads the
    // subject's public key through this context, so the key must be set before.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // The certificate is its own trust anchor, so it says it may sign (CA) and serves as the server's leaf.
    if (!addExt(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE", err)
        || !addExt(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyCertSign", err)
        || !addExt(cert.get(), &ctx, NID_ext_key_usage, "serverAuth", err)
        || !addExt(cert.get(), &ctx, NID_subject_key_identifier, "hash", err)
        || !addExt(cert.get(), &ctx, NID_subject_alt_name, san.c_str(), err))
        return false;
    // Signing comes last, since the signature covers the fields and extensions; a change after it
    // would make the certificate invalid.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        err = sslError("certificate signature");
        return false;
    }

    // The key goes first, and the certificate is written only once the key is in place.
    if (!writePem(
            keyPath, 0600,
            [&](FILE* f) { return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }, err))
        return false;
    return writePem(
        certPath, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); }, err);
}

} // namespace vnxsvc
