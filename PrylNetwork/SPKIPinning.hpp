#pragma once

#include "PrylNetwork/SpeechTLSPolicy.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Key pinning over a server's leaf certificate. The SubjectPublicKeyInfo is taken byte for byte from the
// certificate, so every key algorithm and size is pinned alike. Pure functions; any thread.
namespace prylnetwork::SPKIPinning {

// The complete SubjectPublicKeyInfo element, tag and length included. Throws
// SpeechNetworkError(malformedCertificate) when the DER does not follow the certificate structure.
std::vector<std::uint8_t> subjectPublicKeyInfo(std::span<const std::uint8_t> certificateDER);

// The SHA-256 digest of that element (32 bytes): RFC 7469's pin-sha256 before Base64.
std::vector<std::uint8_t> fingerprint(std::span<const std::uint8_t> certificateDER);

// True exactly when the two hosts are equal ignoring letter case and the certificate's fingerprint is one
// of the pins. An unreadable certificate or an empty pin set never accepts.
bool accepts(std::span<const std::uint8_t> certificateDER, const SPKIPins& expectedPins,
    std::string_view endpointHost, std::string_view challengeHost);

} // namespace prylnetwork::SPKIPinning
