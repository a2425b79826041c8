/*
 * Makes and checks salted password hashes. hash() writes scheme, rounds, salt and digest as one
 * text parted by "$", and matches() reads the rounds and salt back from it to derive the digest
 * again.
 */
#include "tests/service/FakePassword.hpp"

#include "Platform/Digest.hpp"

#include <QByteArray>
#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace fakeservice::FakePassword {

namespace {

constexpr const char* scheme = "pbkdf2-sha256";
using Digest = std::array<std::uint8_t, 32>;

Digest derive(const std::string& password, const QByteArray& salt, int rounds)
{
    Digest digest {};
    // OpenSSL returns 1 on success; anything else throws, so that the zero-filled digest is not
    // returned as a hash.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
            reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
            EVP_sha256(), static_cast<int>(digest.size()), digest.data())
        != 1)
        throw std::runtime_error("PBKDF2 failed to derive the password's hash.");
    return digest;
}

} // namespace

std::string hash(const std::string& password, int iterations)
{
    QByteArray salt(16, '\0');
    // A fresh salt for each call gives equal passwords different texts.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("No random bytes for the password's salt.");
    return std::string(scheme) + "$" + std::to_string(iterations) + "$" + salt.toHex().toStdString() + "$"
        + platform::hexLowercase(derive(password, salt, iterations));
}

bool matches(const std::string& stored, const std::string& password)
{
    auto parts = QByteArray::fromStdString(stored).split('$');
    if (parts.size() != 4 || parts[0] != scheme)
        return false;
    bool valid = false;
    // The stored count is used, so a text made with another number of iterations can still match.
    int rounds = parts[1].toInt(&valid);
    if (!valid || rounds < 1)
        return false;
    auto expected = QByteArray::fromHex(parts[3]);
    auto actual = derive(password, QByteArray::fromHex(parts[2]), rounds);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both;
    // its time does not depend on where they differ.
    return expected.size() == static_cast<qsizetype>(actual.size())
        && CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
}

} // namespace fakeservice::FakePassword
