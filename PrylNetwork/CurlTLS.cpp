#include "PrylNetwork/CurlTLS.hpp"

#include "PrylNetwork/SPKIPinning.hpp"

#include <QSslConfiguration>

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace prylnetwork {

namespace {

// Called only when the server asks for a client certificate; failing it ends the handshake.
int refuseClientCertificate(SSL*, void*)
{
    return 0;
}

// Replaces the whole chain evaluation: the leaf's key digest alone admits a pinned server.
int verifyPin(X509_STORE_CTX* store, void* argument)
{
    const auto& check = *static_cast<const CurlTLSCheck*>(argument);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    int length = leaf ? i2d_X509(leaf, nullptr) : -1;
    if (length <= 0)
        return 0;
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509(leaf, &cursor);
    return SPKIPinning::accepts(der, check.tls.pins(), check.expectedHost, check.connectionHost) ? 1 : 0;
}

void addAuthorities(SSL_CTX* context, const CertificateAuthorities& authorities)
{
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const auto& der : authorities) {
        const unsigned char* cursor = der.data();
        X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
        if (certificate) {
            X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
    }
}

CURLcode onContext(CURL*, void* sslContext, void* argument)
{
    auto* context = static_cast<SSL_CTX*>(sslContext);
    const auto& check = *static_cast<const CurlTLSCheck*>(argument);
    SSL_CTX_set_cert_cb(context, &refuseClientCertificate, nullptr);
    if (check.tls.kind() == SpeechTLSPolicy::Case::pinnedSPKI) {
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(context, &verifyPin, argument);
    } else if (check.authorities) {
        addAuthorities(context, *check.authorities);
    }
    return CURLE_OK;
}

} // namespace

std::shared_ptr<const CertificateAuthorities> configuredAuthorities()
{
    auto result = std::make_shared<CertificateAuthorities>();
    for (const auto& certificate : QSslConfiguration::defaultConfiguration().caCertificates()) {
        QByteArray der = certificate.toDer();
        result->emplace_back(der.begin(), der.end());
    }
    return result;
}

bool applyTLSCheck(CURL* easy, const CurlTLSCheck& check)
{
    // Resumed sessions skip the certificate check, so every connection makes a full handshake.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    const bool pinned = check.tls.kind() == SpeechTLSPolicy::Case::pinnedSPKI;
    // Pinned servers are judged by the pin alone: no chain, date or name check.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, pinned ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &check);
    return curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &onContext) == CURLE_OK;
}

} // namespace prylnetwork
