#pragma once

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylcore {

// A cartridge image and its SHA-1, shared and never copied on the way from the file it was read from to
// the session that runs it. The digest belongs to the bytes: it is taken once, as the image is made.
class CartridgeImage {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Hashes `bytes`. Plain bytes convert implicitly and pay that one digest where they enter.
    CartridgeImage(Bytes bytes);
    // Hashes `bytes` on another thread while `work` runs over them on this one (an import's copy and its
    // flush); an exception from `work` is passed on once the digest is done.
    static CartridgeImage hashedDuring(
        Bytes bytes, const std::function<void(std::span<const std::uint8_t>)>& work);
    // Reads `count` bytes of `file`, hashing each chunk as it arrives; nothing when the file ends first.
    static std::optional<CartridgeImage> read(platform::ReadOnlyFile& file, std::size_t count);

    const Bytes& bytes() const { return *m_bytes; }
    // The buffer itself, for holders that outlive this value (the session, its memory snapshots).
    const std::shared_ptr<const Bytes>& shared() const { return m_bytes; }
    const platform::Sha1Digest& digest() const { return m_digest; }
    // The digest in its lowercase hexadecimal form, the image's identity.
    const std::string& sha1() const { return m_sha1; }

private:
    CartridgeImage(std::shared_ptr<const Bytes> bytes, const platform::Sha1Digest& digest);

    std::shared_ptr<const Bytes> m_bytes;
    platform::Sha1Digest m_digest;
    std::string m_sha1;
};

} // namespace prylcore
