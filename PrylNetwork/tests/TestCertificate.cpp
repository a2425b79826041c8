/*
 * Builds X.509 certificates with OpenSSL and hands them to Qt as TLS server configurations. A
 * certificate is either generated, signed by itself or by another test certificate, or read from
 * PEM. Both ways end in the same stored form, DER bytes and a PEM key, from which the Qt objects
 * and the pin are made on demand. OpenSSL objects live in owning pointers, and a failed step
 * throws.
 */
#include "PrylNetwork/tests/TestCertificate.hpp"

#include "Platform/Digest.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace networktest {

namespace {

// Passing the free function as a template argument keeps the deleter stateless, so these owners
// are as small as a plain pointer.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool condition, const char* step)
{
    if (!condition)
        throw std::runtime_error(std::string("Generating the test certificate failed at: ") + step);
}

Key generateKey(const TestCertificateOptions& options)
{
    // The key size applies to RSA alone; the other kind uses the P-256 curve.
    EVP_PKEY* key = options.key == TestCertificateOptions::Key::rsa
        ? EVP_RSA_gen(static_cast<unsigned>(options.rsaBits))
        : EVP_EC_gen("P-256");
    check(key, "key");
    return Key(key);
}

// Null when the text is not a PEM private key.
Key readKey(const std::string& pem)
{
    // The BIO reads the text in place without copying it, so the string must outlive the read.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

TestCertificateOptions::Key kindOf(EVP_PKEY* key)
{
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? TestCertificateOptions::Key::rsa
                                                     : TestCertificateOptions::Key::ellipticCurve;
}

Certificate readCertificate(const std::vector<std::uint8_t>& der)
{
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a copy.
    const unsigned char* cursor = der.data();
    Certificate certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    check(certificate != nullptr, "issuer certificate");
    return certificate;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context names issuer and subject, since a value such as "hash" is computed from the
    // subject's key.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stored a copy, so this one still has to be freed.
    X509_EXTENSION_free(extension);
}

// Encodes in two passes: with no buffer the encoder returns the length, then it writes into a
// vector of that size.
template <typename Encode, typename Object> std::vector<std::uint8_t> encoded(Encode encode, Object* object)
{
    int length = encode(object, nullptr);
    check(length > 0, "encoding");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // The encoder advances this pointer while writing, so it must be a variable separate from the
    // vector's own pointer.
    unsigned char* cursor = bytes.data();
    encode(object, &cursor);
    return bytes;
}

} // namespace

TestCertificate TestCertificate::generate(const TestCertificateOptions& options)
{
    Key key = options.keyPem.empty() ? generateKey(options) : readKey(options.keyPem);
    check(key != nullptr, "given key");
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // X.509 counts versions from zero: 0 means version 1 and 2 means version 3, which extensions
    // require.
    X509_set_version(certificate.get(), options.versionOne ? 0 : 2);
    // Shared by all calls in the process, so two certificates of one issuer do not carry the same
    // serial number.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    // Both offsets count from now; a negative one lies in the past.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(options.notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(options.notAfter.count()));
    // Must come before the extensions, because the subject key identifier is a hash of this key.
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0);

    Key signingKey;
    Certificate issuer;
    if (options.issuer) {
        signingKey = readKey(options.issuer->privateKeyPem_);
        check(signingKey != nullptr, "issuer key");
        issuer = readCertificate(options.issuer->der_);
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
    } else {
        X509_set_issuer_name(certificate.get(), name);
    }
    // A self-signed certificate acts as its own issuer in the extension context.
    X509* issuing = issuer ? issuer.get() : certificate.get();
    if (!options.versionOne) {
        if (options.certificateAuthority) {
            addExtension(certificate.get(), issuing, NID_basic_constraints, "critical,CA:TRUE");
            addExtension(certificate.get(), issuing, NID_key_usage, "critical,keyCertSign,cRLSign");
        } else {
            addExtension(certificate.get(), issuing, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(certificate.get(), issuing, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
            addExtension(certificate.get(), issuing, NID_ext_key_usage, "serverAuth");
        }
        addExtension(certificate.get(), issuing, NID_subject_key_identifier, "hash");
    }
    // Signing comes last because the signature covers every field set above. The issuer's key
    // signs when there is one, otherwise the certificate's own.
    check(X509_sign(certificate.get(), signingKey ? signingKey.get() : key.get(), EVP_sha256()) > 0,
        "signature");

    TestCertificate result;
    result.key_ = kindOf(key.get());
    result.der_ = encoded(i2d_X509, certificate.get());
    result.publicKeyInfo_ = encoded(i2d_X509_PUBKEY, X509_get_X509_PUBKEY(certificate.get()));
    if (options.issuer)
        result.issuerDer_ = options.issuer->der_;
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key export");
    char* data = nullptr;
    // The data pointer leads into the BIO's memory, so the text is copied before the BIO is freed.
    long length = BIO_get_mem_data(bio.get(), &data);
    result.privateKeyPem_.assign(data, static_cast<std::size_t>(length));
    return result;
}

TestCertificate TestCertificate::fromPem(const std::string& certificatePem, const std::string& keyPem)
{
    Bio bio(BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size())));
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate)
        throw std::runtime_error("The certificate is not a PEM certificate.");
    Key key = readKey(keyPem);
    if (!key)
        throw std::runtime_error("The private key is not a PEM private key.");
    // Compares the two public keys, so a mismatched pair fails here and not later in a handshake.
    if (X509_check_private_key(certificate.get(), key.get()) != 1)
        throw std::runtime_error("The private key does not belong to the certificate.");
    TestCertificate result;
    result.key_ = kindOf(key.get());
    result.der_ = encoded(i2d_X509, certificate.get());
    result.publicKeyInfo_ = encoded(i2d_X509_PUBKEY, X509_get_X509_PUBKEY(certificate.get()));
    result.privateKeyPem_ = keyPem;
    return result;
}

// The digest covers the public key info and not the whole certificate, so a certificate renewed
// with the same key keeps its pin.
std::vector<std::uint8_t> TestCertificate::pin() const
{
    auto digest = platform::sha256(publicKeyInfo_);
    return { digest.begin(), digest.end() };
}

QSslCertificate TestCertificate::certificate() const
{
    return QSslCertificate(
        QByteArray(reinterpret_cast<const char*>(der_.data()), static_cast<qsizetype>(der_.size())),
        QSsl::Der);
}

QSslKey TestCertificate::privateKey() const
{
    auto algorithm = key_ == TestCertificateOptions::Key::rsa ? QSsl::Rsa : QSsl::Ec;
    return QSslKey(QByteArray::fromStdString(privateKeyPem_), algorithm, QSsl::Pem);
}

QSslConfiguration TestCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate must come first in the chain, its issuer after it.
    QList<QSslCertificate> chain { certificate() };
    if (!issuerDer_.empty())
        chain.append(QSslCertificate(QByteArray(reinterpret_cast<const char*>(issuerDer_.data()),
                                         static_cast<qsizetype>(issuerDer_.size())),
            QSsl::Der));
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(privateKey());
    // The server does not ask clients for a certificate; a test that wants one overrides this
    // mode.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace networktest
