#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// SHA-1 and SHA-256 over exact bytes. Hexadecimal forms are lowercase: identities held as text are
// compared byte for byte everywhere in the system.
namespace platform {

using Sha1Digest = std::array<std::uint8_t, 20>;
using Sha256Digest = std::array<std::uint8_t, 32>;

Sha1Digest sha1(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

std::string sha1Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view text);

std::string hexLowercase(std::span<const std::uint8_t> bytes);

// SHA-1 over bytes that arrive in pieces, so that a file is hashed while it is read or copied. The digest
// equals `sha1` over the pieces joined in order.
class Sha1Stream {
public:
    Sha1Stream();
    ~Sha1Stream();
    Sha1Stream(const Sha1Stream&) = delete;
    Sha1Stream& operator=(const Sha1Stream&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the stream takes no further bytes.
    Sha1Digest finish();
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace platform
