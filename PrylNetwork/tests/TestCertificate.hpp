#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Certificates made by the test itself, so that TLS servers on 127.0.0.1 can be trusted, pinned or
// refused on purpose.
namespace networktest {

class TestCertificate;

struct TestCertificateOptions {
    enum class Key { ellipticCurve, rsa };
    Key key = Key::ellipticCurve;
    int rsaBits = 2048;
    std::string commonName = "localhost";
    // Validity relative to now.
    std::chrono::seconds notBefore = -std::chrono::hours(1);
    std::chrono::seconds notAfter = std::chrono::hours(24);
    bool versionOne = false; // no explicit version element, no extensions
    bool certificateAuthority = false;
    const TestCertificate* issuer = nullptr; // self-signed when absent
    // The private key to certify (PEM); a new key of the kind above when empty.
    std::string keyPem;
};

class TestCertificate {
public:
    static TestCertificate generate(const TestCertificateOptions& options = {});
    // A certificate and its private key as PEM, as kept in files. Throws std::runtime_error when either
    // cannot be read or the key is not the certificate's.
    static TestCertificate fromPem(const std::string& certificatePem, const std::string& keyPem);

    const std::vector<std::uint8_t>& der() const { return der_; }
    // The SubjectPublicKeyInfo as OpenSSL encodes it, and its SHA-256 digest.
    const std::vector<std::uint8_t>& publicKeyInfo() const { return publicKeyInfo_; }
    std::vector<std::uint8_t> pin() const;

    QSslCertificate certificate() const;
    QSslKey privateKey() const;
    const std::string& privateKeyPem() const { return privateKeyPem_; }
    // A server configuration presenting this certificate (and its issuer, when it has one).
    QSslConfiguration serverConfiguration() const;

private:
    std::vector<std::uint8_t> der_;
    std::vector<std::uint8_t> publicKeyInfo_;
    std::string privateKeyPem_;
    std::vector<std::uint8_t> issuerDer_;
    TestCertificateOptions::Key key_ = TestCertificateOptions::Key::ellipticCurve;
};

} // namespace networktest
