/*
 * Computes SHA-1 and SHA-256 through OpenSSL's EVP interface and writes digests as hexadecimal
 * text. The one-shot functions go through one template, while Sha1Stream keeps an EVP context
 * between pieces: construct, update as often as needed, then finish once. A failure reported by
 * OpenSSL becomes a runtime_error, and a call on a finished stream a logic_error.
 */
#include "Platform/Digest.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace platform {
namespace {

[[noreturn]] void digestFailed()
{
    throw std::runtime_error("The system's digest library failed to compute a digest.");
}

template <std::size_t Size>
std::array<std::uint8_t, Size> digest(const EVP_MD* algorithm, std::span<const std::uint8_t> bytes)
{
    std::array<std::uint8_t, Size> out {};
    unsigned int length = 0;
    // A failed fetch gives a null algorithm, which throws here before OpenSSL is called. The
    // length check ties the template's Size to what the algorithm really wrote.
    if (!algorithm || EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, algorithm, nullptr) != 1
        || length != Size)
        digestFailed();
    return out;
}

} // namespace

Sha1Digest sha1(std::span<const std::uint8_t> bytes)
{
    return digest<20>(EVP_sha1(), bytes);
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes)
{
    // Fetched once: EVP_sha256() is looked up in the providers' tables again on every digest, a cost the
    // journals' many small digests feel.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return digest<32>(algorithm, bytes);
}

std::string sha1Hex(std::span<const std::uint8_t> bytes)
{
    return hexLowercase(sha1(bytes));
}

std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    return hexLowercase(sha256(bytes));
}

std::string sha256Hex(std::string_view text)
{
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string hexLowercase(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first: 0x3A becomes '3' and then 'a'. Empty input gives empty text.
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

struct Sha1Stream::Context {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest { EVP_MD_CTX_new(), &EVP_MD_CTX_free };
    bool finished = false;
};

Sha1Stream::Sha1Stream()
    : m_context(std::make_unique<Context>())
{
    // EVP_MD_CTX_new returns null when it fails, so the pointer is tested before it is used.
    if (!m_context->digest || EVP_DigestInit_ex(m_context->digest.get(), EVP_sha1(), nullptr) != 1)
        digestFailed();
}

Sha1Stream::~Sha1Stream() = default;

void Sha1Stream::update(std::span<const std::uint8_t> bytes)
{
    if (m_context->finished)
        throw std::logic_error("A finished SHA-1 stream takes no further bytes.");
    if (EVP_DigestUpdate(m_context->digest.get(), bytes.data(), bytes.size()) != 1)
        digestFailed();
}

Sha1Digest Sha1Stream::finish()
{
    if (m_context->finished)
        throw std::logic_error("A SHA-1 stream is finished once.");
    // Set before the final call, so a finish that throws also ends the stream; OpenSSL takes no
    // update after finalising without a new initialisation.
    m_context->finished = true;
    Sha1Digest out {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context->digest.get(), out.data(), &length) != 1 || length != out.size())
        digestFailed();
    return out;
}

std::string Sha1Stream::finishHex()
{
    return hexLowercase(finish());
}

} // namespace platform
