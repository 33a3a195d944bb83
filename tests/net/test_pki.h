#pragma once
// A throw-away certificate authority and server certificates for loopback
// https tests, made with OpenSSL at run time.
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace test_pki {

struct Key_Deleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct Cert_Deleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, Key_Deleter>;
using Cert = std::unique_ptr<X509, Cert_Deleter>;

struct Authority {
    Key key;
    Cert cert;
};

struct Server_Identity {
    Key key;
    Cert cert;
};

// A self-signed CA certificate.
Authority make_authority(const std::string& common_name);

// A server certificate for 127.0.0.1 and localhost, signed by `ca`.
Server_Identity make_server(const Authority& ca);

// Writes the certificate as PEM.
void write_pem(const X509* cert, const std::string& path);

}  // namespace test_pki
