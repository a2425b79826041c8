/*
 * Builds repeatable save data, so that a test can make the same image again from a few small
 * numbers and compare digests. Game saves are laid out by a profile's section sizes and then given
 * a counter and a trainer ID, while battery images are a byte pattern chosen by a seed.
 */
#pragma once

#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include "tests/support/Gen3SaveImage.hpp"

#include <functional>
#include <string>
#include <vector>

// Saves and battery images built for the save code's tests.
namespace savefixtures {

using Bytes = std::vector<std::uint8_t>;

inline const std::string romA = "0123456789abcdef0123456789abcdef01234567";
inline const std::string romB = "89abcdef0123456789abcdef0123456789abcdef";

inline const prylruntime::GameSaveProfile& emerald = prylruntime::GameSaveProfile::emerald();
inline const prylruntime::GameSaveProfile& fireRed = prylruntime::GameSaveProfile::fireRed10();

// The loop runs over the image's sections, so the profile must give a length for each of them.
inline testsupport::Gen3SaveImage::SectionSizes sizesOf(const prylruntime::GameSaveProfile& profile)
{
    testsupport::Gen3SaveImage::SectionSizes sizes {};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = static_cast<std::uint64_t>(profile.payloadLengths()[i]);
    return sizes;
}

// Lowest byte first: 0xCAFE becomes FE CA 00 00.
inline Bytes littleEndian(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

// A complete save in `slot` with `counter`, whose trainer ID word is `trainerID`; `edit` may change it
// further before it is returned.
inline Bytes gameSave(const prylruntime::GameSaveProfile& profile, std::uint32_t counter,
    std::uint32_t trainerID, int slot = 0, const std::function<void(testsupport::Gen3SaveImage&)>& edit = {})
{
    testsupport::Gen3SaveImage image(sizesOf(profile));
    image.writeSlot(slot, counter);
    image.setPayload(slot, 0, static_cast<std::size_t>(profile.trainerIDOffset()), littleEndian(trainerID));
    // Runs last, so an edit can also override the counter or trainer ID set above. An empty
    // function is skipped.
    if (edit)
        edit(image);
    return image.bytes();
}

// Values wrap at 256: with seed 1 the bytes run 1, 32, 63, and byte 9 is 280 - 256 = 24. Two
// different seeds differ in every byte.
inline Bytes batteryBytes(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

// Equal arguments give equal contents, which lets tests name a stored image by its seed.
inline prylruntime::BatterySaveImage battery(std::uint8_t seed,
    std::optional<prylruntime::CartridgeRTCState> rtc = std::nullopt, const std::string& rom = romA)
{
    return prylruntime::BatterySaveImage(rom, batteryBytes(8'192, seed), rtc);
}

} // namespace savefixtures
