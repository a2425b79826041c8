/*
 * Builds cartridge images whose digest is parsed from the given text instead of being computed
 * from the bytes.
 */
#include "PrylCore/tests/ClaimedCartridgeImage.hpp"

namespace prylcore {

CartridgeImage ClaimedCartridgeImage::of(const std::string& romSHA1)
{
    constexpr std::size_t headerBytes = 192;
    return of(romSHA1, CartridgeImage::Bytes(headerBytes, 0));
}

CartridgeImage ClaimedCartridgeImage::of(const std::string& romSHA1, CartridgeImage::Bytes bytes)
{
    platform::Sha1Digest digest {};
    // Two hexadecimal digits make one digest byte, so "20" becomes 0x20; text that ends too early
    // makes substr or stoul throw.
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>(std::stoul(romSHA1.substr(i * 2, 2), nullptr, 16));
    return CartridgeImage(std::make_shared<const CartridgeImage::Bytes>(std::move(bytes)), digest);
}

} // namespace prylcore
