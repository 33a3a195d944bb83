#include "test_pki.h"

#include <cstdio>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace test_pki {

namespace {

Key make_key() {
    EVP_PKEY* k = EVP_EC_gen("P-256");
    if (!k) throw std::runtime_error("EC key generation failed");
    return Key(k);
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error(std::string("bad extension ") + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY* key, const std::string& cn) {
    Cert c(X509_new());
    X509_set_version(c.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
    X509_set_pubkey(c.get(), key);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return c;
}

}  // namespace

Authority make_authority(const std::string& common_name) {
    Authority a;
    a.key = make_key();
    a.cert = new_cert(a.key.get(), common_name);
    X509_set_issuer_name(a.cert.get(), X509_get_subject_name(a.cert.get()));
    add_ext(a.cert.get(), a.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_ext(a.cert.get(), a.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(a.cert.get(), a.cert.get(), NID_subject_key_identifier, "hash");
    if (!X509_sign(a.cert.get(), a.key.get(), EVP_sha256())) throw std::runtime_error("CA signing failed");
    return a;
}

Server_Identity make_server(const Authority& ca) {
    Server_Identity s;
    s.key = make_key();
    s.cert = new_cert(s.key.get(), "localhost");
    X509_set_issuer_name(s.cert.get(), X509_get_subject_name(ca.cert.get()));
    add_ext(s.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_ext(s.cert.get(), ca.cert.get(), NID_key_usage, "critical,digitalSignature");
    add_ext(s.cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth");
    add_ext(s.cert.get(), ca.cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_ext(s.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
    add_ext(s.cert.get(), ca.cert.get(), NID_authority_key_identifier, "keyid:always");
    if (!X509_sign(s.cert.get(), ca.key.get(), EVP_sha256())) throw std::runtime_error("signing failed");
    return s;
}

void write_pem(const X509* cert, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(f, const_cast<X509*>(cert));
    std::fclose(f);
}

}  // namespace test_pki
