#pragma once

#include "PrylNetwork/tests/TestCertificate.hpp"

#include <QString>

#include <chrono>
#include <string>

// The local service's TLS identity, kept in its data folder as "key.pem" (owner-only) and
// "certificate.pem", so that the key stored sign-ins pin is the same from one run to the next.
namespace fakeservice {

struct FakeServiceIdentity {
    static constexpr std::chrono::hours validity { 24 * 365 };
    // A certificate that expires within this is replaced.
    static constexpr std::chrono::hours renewal { 24 * 30 };

    networktest::TestCertificate certificate;
    // What changed that a user should hear of; empty when nothing did.
    std::string notice;

    // Reads the identity kept in `folder`, making what is missing: a key and its certificate when there
    // is no key, a certificate for the kept key when there is none or the kept one is about to expire.
    // Throws std::runtime_error when a file cannot be read or written; a key that cannot be read is never
    // replaced.
    static FakeServiceIdentity load(const QString& folder);
};

} // namespace fakeservice
