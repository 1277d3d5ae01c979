// A throwaway certificate authority and a loopback server certificate made at
// start, so clients verify the simulator exactly like the operator's server.
#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace quellmar::sim {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct ServerIdentity {
    PkeyPtr ca_key;
    X509Ptr ca_cert;
    PkeyPtr server_key;
    X509Ptr server_cert;  // SAN IP:127.0.0.1, DNS:localhost; signed by ca_cert
};

// P-256 keys, SHA-256 signatures, valid from an hour ago for seven days.
ServerIdentity make_server_identity();

std::string to_pem(X509* cert);

}  // namespace quellmar::sim
