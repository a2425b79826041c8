#pragma once

#include "VeskCore/policies/AdminProfiles.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include "Platform/Digest.hpp"

#include <cstdint>
#include <vector>

// The shiny search site of the test cartridge (ShinySearchSites.inc).
namespace veskcore::testcartridge {

inline constexpr std::uint32_t searchRequest = 0x03001400; // u32, non-zero runs the site once
inline constexpr std::uint32_t searchR9 = 0x03001404;
inline constexpr std::uint32_t searchStackImage = 0x03001500; // 20 words
inline constexpr std::uint32_t searchHook = 0x0807C100;

// Where the image's stack words sit: the first return at word 10, then the extra return, the second
// return and the third returns after the second return A (word 16) or B (word 15).
inline constexpr WildCallChain searchTestChain { { 0x0807C001, 0 }, { 44, 0 }, { 0x0807C011, 0 }, 8,
    0x0807C021, 8, { 0x0807C031, 0x0807C041 }, 0x0807C051, 4, 0x0807C061 };
inline constexpr std::uint32_t searchTestExtraReturn = 0x0807C071;

// The operator row of a Radical Red-shaped image: shiny only, through the personality search.
inline AdminProfile searchProfileOf(const std::vector<std::uint8_t>& rom)
{
    AdminProfile profile = adminProfileOf(rom);
    profile.wildHook = 0;
    profile.personalitySearchHook = searchHook;
    profile.chain = searchTestChain;
    profile.searchExtraReturn = searchTestExtraReturn;
    profile.searchExtraStep = 8;
    profile.unownSpecies = 201;
    return profile;
}

} // namespace veskcore::testcartridge
