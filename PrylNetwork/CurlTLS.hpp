#pragma once

#include "PrylNetwork/SpeechTLSPolicy.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace prylnetwork {

using CertificateAuthorities = std::vector<std::vector<std::uint8_t>>; // DER

// How the TLS connections of one transfer judge their server.
struct CurlTLSCheck {
    SpeechTLSPolicy tls;
    std::string expectedHost; // the pool's host
    std::string connectionHost; // the host the connection is made to
    // Trusted beside the system's store under systemTrust.
    std::shared_ptr<const CertificateAuthorities> authorities;
};

// The authorities the app added to Qt's default TLS configuration (tests stand in for the system's
// store this way).
std::shared_ptr<const CertificateAuthorities> configuredAuthorities();

// Sets up the easy handle's TLS by the check's policy; `check` must outlive the transfer. Under every
// policy a server that asks for a client certificate is refused during the handshake, before any byte of
// the request is sent. False when this libcurl cannot hand over its OpenSSL context.
bool applyTLSCheck(CURL* easy, const CurlTLSCheck& check);

} // namespace prylnetwork
