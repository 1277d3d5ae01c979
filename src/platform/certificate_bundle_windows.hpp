// The extra PEM bundle of QUELLMAR_CA_FILE for WinHTTP, which only knows the
// system's stores: WinHTTP is told to let an unknown root pass, and the
// transport then asks this bundle before a single body byte leaves.
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <wincrypt.h>

#include <filesystem>

namespace quellmar::platform {

class CertificateBundle {
public:
    // Every "BEGIN CERTIFICATE" block of the file; HttpsError (certificate) with
    // "Die Zertifikatsdatei … konnte nicht gelesen werden." when the file is
    // unreadable or holds none, as the libcurl build says it.
    explicit CertificateBundle(const std::filesystem::path& file);
    ~CertificateBundle();
    CertificateBundle(const CertificateBundle&) = delete;
    CertificateBundle& operator=(const CertificateBundle&) = delete;

    // True when the server's chain is trusted by the system or reaches one of
    // the bundle's certificates (a partial chain counts, as with OpenSSL's
    // store under libcurl) with no fault but the unknown root.
    bool vouches_for(PCCERT_CONTEXT server) const;

private:
    HCERTSTORE store_ = nullptr;
};

}  // namespace quellmar::platform

#endif
