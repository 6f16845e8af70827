// The first record a TLS client sends, for tests and tools that stop a handshake after it or within it.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>

// A client hello for "localhost", as OpenSSL's client writes it.
inline std::string tlsClientHello()
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), out);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_connect(ssl); // writes the hello, then wants the answer
    char* data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    std::string hello(data, n > 0 ? static_cast<size_t>(n) : 0);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return hello;
}
