/*
 * Holds the certificates of a PEM file in an in-memory store and decides whether a server
 * certificate chains to them. The constructor finds each BEGIN/END block, decodes it to DER and
 * adds it. vouches_for builds the server's chain with the bundle and the server's own store as
 * extra material. It accepts a fault-free chain outright; otherwise it accepts only an
 * untrusted-root or partial chain that contains a bundle certificate. Chain and Store free their
 * handles at scope exit, so every return path releases them.
 */
#include "platform/certificate_bundle_windows.hpp"

#include "platform/https_transport.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quellmar::platform {
namespace {

constexpr std::string_view PEM_BEGIN = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view PEM_END = "-----END CERTIFICATE-----";

[[noreturn]] void unreadable(const std::filesystem::path& file) {
    throw HttpsError(HttpsError::Kind::certificate,
                     "Die Zertifikatsdatei " + file.string() + " konnte nicht gelesen werden.");
}

// This takes two calls: the first asks for the DER size, and the second fills a buffer of that
// size. Any failure gives an empty result, which the caller skips.
std::vector<BYTE> decode_block(const std::string& block) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                              &size, nullptr, nullptr))
        return {};
    der.resize(size);
    return der;
}

// Owns a chain context for one scope. Copying is deleted so the context is freed exactly once.
class Chain {
public:
    explicit Chain(PCCERT_CHAIN_CONTEXT chain) : chain_(chain) {}
    ~Chain() {
        if (chain_) CertFreeCertificateChain(chain_);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    PCCERT_CHAIN_CONTEXT get() const { return chain_; }

private:
    PCCERT_CHAIN_CONTEXT chain_;
};

class Store {
public:
    explicit Store(HCERTSTORE store) : store_(store) {}
    ~Store() {
        if (store_) CertCloseStore(store_, 0);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    HCERTSTORE get() const { return store_; }

private:
    HCERTSTORE store_;
};

}  // namespace

CertificateBundle::CertificateBundle(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    // An unopenable file and a read error both give the same certificate error. A file that reads
    // but holds no usable block is caught further down.
    if (!input) unreadable(file);
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (input.bad()) unreadable(file);

    store_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    if (!store_) unreadable(file);
    int added = 0;
    for (std::size_t begin = text.find(PEM_BEGIN); begin != std::string::npos;
         begin = text.find(PEM_BEGIN, begin + PEM_BEGIN.size())) {
        const std::size_t end = text.find(PEM_END, begin);
        if (end == std::string::npos) break;
        const std::vector<BYTE> der = decode_block(text.substr(begin, end + PEM_END.size() - begin));
        if (!der.empty() && CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(),
                                                             static_cast<DWORD>(der.size()),
                                                             CERT_STORE_ADD_USE_EXISTING, nullptr))
            ++added;
    }
    // A constructor that throws never runs the destructor, so the store is closed here by hand
    // before the error.
    if (added == 0) {
        CertCloseStore(store_, 0);
        store_ = nullptr;
        unreadable(file);
    }
}

CertificateBundle::~CertificateBundle() {
    if (store_) CertCloseStore(store_, 0);
}

bool CertificateBundle::vouches_for(PCCERT_CONTEXT server) const {
    if (!server) return false;
    // The bundle next to what the server sent along, so intermediates are found.
    Store candidates(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    // Without the bundle in the collection nothing could vouch, so a failure here refuses.
    if (!candidates.get() || !CertAddStoreToCollection(candidates.get(), store_, 0, 0)) return false;
    if (server->hCertStore) CertAddStoreToCollection(candidates.get(), server->hCertStore, 0, 0);

    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // A null engine selects the default one, so the system's roots are consulted as well.
    if (!CertGetCertificateChain(nullptr, server, nullptr, candidates.get(), &parameters, 0, nullptr, &built))
        return false;
    const Chain chain(built);
    const DWORD faults = chain.get()->TrustStatus.dwErrorStatus;
    if (faults == CERT_TRUST_NO_ERROR) return true;
    // Any fault besides an unknown root or an incomplete chain refuses, for example expiry or a
    // bad signature.
    if (faults & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) return false;
    if (chain.get()->cChain == 0) return false;
    const CERT_SIMPLE_CHAIN* simple = chain.get()->rgpChain[0];
    // The chain's own elements, the leaf included, are looked up in the bundle by exact match. One
    // hit vouches for the whole chain.
    for (DWORD i = 0; i < simple->cElement; ++i) {
        PCCERT_CONTEXT found = CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                          simple->rgpElement[i]->pCertContext, nullptr);
        if (found) {
            CertFreeCertificateContext(found);
            return true;
        }
    }
    return false;
}

}  // namespace quellmar::platform
