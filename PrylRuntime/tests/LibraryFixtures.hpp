#pragma once

#include "PrylRuntime/library/GameLibrary.hpp"

#include "StoreFixtures.hpp"

#include <functional>

// Cartridge images and library expectations for the game library's tests.
namespace libraryfixtures {

using savefixtures::Bytes;
using storefixtures::fs::path;

// An image of `size` bytes (at least 192) with a valid cartridge header.
inline Bytes gbaImage(std::size_t size, std::uint8_t seed)
{
    Bytes image = savefixtures::batteryBytes(size, seed);
    image[0xB2] = 0x96;
    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum += image[i];
    image[0xBD] = static_cast<std::uint8_t>(-sum - 0x19);
    return image;
}

template <typename Error> std::optional<Error> errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

inline std::optional<prylruntime::LibraryError> libraryError(const std::function<void()>& action)
{
    return errorOf<prylruntime::LibraryError>(action);
}

inline prylruntime::LibraryError libraryCase(prylruntime::LibraryError::Case errorCase)
{
    return prylruntime::LibraryError(errorCase);
}

} // namespace libraryfixtures
