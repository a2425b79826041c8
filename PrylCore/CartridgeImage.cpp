#include "PrylCore/CartridgeImage.hpp"

#include <future>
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

CartridgeImage CartridgeImage::hashedDuring(
    Bytes bytes, const std::function<void(std::span<const std::uint8_t>)>& work)
{
    auto shared = std::make_shared<const Bytes>(std::move(bytes));
    // The future's destructor waits for the digest, so the bytes outlive it on every way out.
    auto digest = std::async(std::launch::async, [&bytes = *shared] { return platform::sha1(bytes); });
    work(*shared);
    return CartridgeImage(std::move(shared), digest.get());
}

std::optional<CartridgeImage> CartridgeImage::read(platform::ReadOnlyFile& file, std::size_t count)
{
    platform::Sha1Stream digest;
    auto bytes = file.read(count, [&](std::span<const std::uint8_t> chunk) { digest.update(chunk); });
    if (!bytes)
        return std::nullopt;
    return CartridgeImage(std::make_shared<const Bytes>(std::move(*bytes)), digest.finish());
}

} // namespace prylcore
