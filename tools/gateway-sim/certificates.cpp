// Certificate making with OpenSSL's C API. The CA carries the extensions strict
// verifiers insist on (critical basic constraints, key usage, key identifiers).
#include "certificates.hpp"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace quellmar::sim {

namespace {

// ERR_get_error takes the earliest queued OpenSSL error, and an empty queue still gets formatted
// from code 0. ERR_error_string_n cuts the text to the 256-byte buffer. The thrown message names
// the call that failed.
[[noreturn]] void fail(const char* what) {
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    throw std::runtime_error(std::string("Zertifikat: ") + what + " fehlgeschlagen (" + detail + ").");
}

PkeyPtr new_key() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) fail("EVP_EC_gen");
    return key;
}

// The context names issuer and subject so that values such as "hash" and "keyid:always" can be
// computed from their keys. "nodb" means no configuration database is used. X509_add_ext appends
// at position -1 and keeps its own copy, so ext is freed before any failure is thrown.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) fail("X509V3_EXT_conf_nid");
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    if (added != 1) fail("X509_add_ext");
}

X509Ptr new_cert(EVP_PKEY* key, const char* common_name) {
    X509Ptr cert(X509_new());
    if (!cert) fail("X509_new");
    // Version value 2 means X.509 v3, which the extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("RAND_bytes");
    // Clearing the top bit keeps the 16 random bytes a positive integer that encodes in at most 16
    // octets.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    // Only the subject is set here, and each caller sets the issuer name itself.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Quellmar Gateway-Simulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name),
                               -1, -1, 0);
    return cert;
}

}  // namespace

ServerIdentity make_server_identity() {
    ServerIdentity identity;
    identity.ca_key = new_key();
    identity.ca_cert = new_cert(identity.ca_key.get(), "Quellmar Wegwerf-CA");
    X509* ca = identity.ca_cert.get();
    // The CA is self-issued. pathlen:0 lets it sign only end-entity certificates.
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca, ca, NID_subject_key_identifier, "hash");
    add_extension(ca, ca, NID_authority_key_identifier, "keyid:always");
    // All extensions are added before signing because the signature covers them.
    if (X509_sign(ca, identity.ca_key.get(), EVP_sha256()) == 0) fail("X509_sign (CA)");

    identity.server_key = new_key();
    identity.server_cert = new_cert(identity.server_key.get(), "localhost");
    X509* server = identity.server_cert.get();
    // The issuer name is copied from the CA subject so a verifier can chain the two. The
    // certificate is then signed with the CA key, not the server key.
    X509_set_issuer_name(server, X509_get_subject_name(ca));
    add_extension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(server, ca, NID_ext_key_usage, "serverAuth");
    add_extension(server, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(server, ca, NID_subject_key_identifier, "hash");
    add_extension(server, ca, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(server, identity.ca_key.get(), EVP_sha256()) == 0) fail("X509_sign (Server)");
    return identity;
}

std::string to_pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr || PEM_write_bio_X509(bio, cert) != 1) {
        BIO_free(bio);
        fail("PEM_write_bio_X509");
    }
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into pem before
    // BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

}  // namespace quellmar::sim
