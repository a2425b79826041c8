/*
 * Holds a cartridge's bytes behind a shared pointer to const, together with their SHA-1, so copies
 * of an image can share one buffer.
 */
#include "PrylRuntime/session/CartridgeImage.hpp"

#include "Platform/Digest.hpp"

#include <utility>

namespace prylruntime {

CartridgeImage::CartridgeImage(Bytes bytes)
    : m_sha1(platform::sha1Hex(bytes))
{
    // The hash is taken before this line because the move empties `bytes`.
    m_bytes = std::make_shared<const Bytes>(std::move(bytes));
}

CartridgeImage::CartridgeImage(std::shared_ptr<const Bytes> bytes, std::string sha1)
    : m_bytes(std::move(bytes))
    , m_sha1(std::move(sha1))
{
}

std::optional<CartridgeImage> CartridgeImage::read(
    platform::ReadOnlyFile& file, std::size_t count, const platform::ReadOnlyFile::ChunkConsumer& copy)
{
    // Hashing inside the chunk callback needs just one pass over the file.
    platform::Sha1Stream digest;
    auto bytes = file.read(count, [&](std::span<const std::uint8_t> chunk) {
        digest.update(chunk);
        if (copy)
            copy(chunk);
    });
    if (!bytes)
        return std::nullopt;
    return CartridgeImage(std::make_shared<const Bytes>(std::move(*bytes)), digest.finishHex());
}

} // namespace prylruntime
