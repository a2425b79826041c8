#include "PrylCore/CartridgeImage.hpp"

#include "Platform/BackgroundSha1Stream.hpp"

#include <utility>

namespace prylcore {

CartridgeImage::CartridgeImage(Bytes bytes)
    : m_digest(platform::sha1(bytes))
    , m_sha1(platform::hexLowercase(m_digest))
{
    m_bytes = std::make_shared<const Bytes>(std::move(bytes));
}

CartridgeImage::CartridgeImage(std::shared_ptr<const Bytes> bytes, const platform::Sha1Digest& digest)
    : m_bytes(std::move(bytes))
    , m_digest(digest)
    , m_sha1(platform::hexLowercase(digest))
{
}

std::optional<CartridgeImage> CartridgeImage::read(
    platform::ReadOnlyFile& file, std::size_t count, const platform::ReadOnlyFile::ChunkConsumer& alsoConsume)
{
    // Each chunk is hashed where it was read to, on the digest's own thread, while the next is read and
    // consumed; the digest goes before the bytes it reads, on every way out.
    Bytes bytes;
    platform::BackgroundSha1Stream digest;
    if (!file.readInto(bytes, count, [&](std::span<const std::uint8_t> chunk) {
            digest.update(chunk);
            if (alsoConsume)
                alsoConsume(chunk);
        }))
        return std::nullopt;
    const platform::Sha1Digest sha1 = digest.finish();
    return CartridgeImage(std::make_shared<const Bytes>(std::move(bytes)), sha1);
}

} // namespace prylcore
