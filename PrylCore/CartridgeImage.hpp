#pragma once

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"

#include <cstdint>
#include <memory>
#include <optional>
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
    // Reads `count` bytes of `file`, handing each chunk to `alsoConsume` (an import's copy) while the last
    // one is hashed on a thread of its own; nothing when the file ends first.
    static std::optional<CartridgeImage> read(platform::ReadOnlyFile& file, std::size_t count,
        const platform::ReadOnlyFile::ChunkConsumer& alsoConsume = {});

    const Bytes& bytes() const { return *m_bytes; }
    // The buffer itself, for holders that outlive this value (the session, its memory snapshots).
    const std::shared_ptr<const Bytes>& shared() const { return m_bytes; }
    const platform::Sha1Digest& digest() const { return m_digest; }
    // The digest in its lowercase hexadecimal form, the image's identity.
    const std::string& sha1() const { return m_sha1; }

private:
    // Test code stands a modelled game in for a commercial image, under that image's identity.
    friend struct ClaimedCartridgeImage;
    CartridgeImage(std::shared_ptr<const Bytes> bytes, const platform::Sha1Digest& digest);

    std::shared_ptr<const Bytes> m_bytes;
    platform::Sha1Digest m_digest;
    std::string m_sha1;
};

} // namespace prylcore
