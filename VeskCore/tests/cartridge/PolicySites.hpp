#pragma once

// The test cartridge's policy sites (PolicySites.inc) as the rows of the in-game policies. Only test
// executables include this.

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/AdminProfiles.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"
#include "VeskCore/policies/RadicalRed.hpp"
#include "VeskCore/policies/ReduxGeography.hpp"
#include "VeskCore/policies/ReduxLevelCap.hpp"
#include "VeskCore/policies/Regional.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace veskcore::testcartridge {

inline constexpr std::uint32_t policyRequests = 0x03001200; // u32, one bit per site

enum PolicyRequest : std::uint32_t {
    requestNewGameIdentity = 1u << 0,
    requestOtherIdentityCaller = 1u << 1,
    requestExperienceAward = 1u << 2,
    requestHackCapCheck = 1u << 3,
    requestWarpLookup = 1u << 4,
    requestScriptRun = 1u << 5,
    requestOwnTrainerTest = 1u << 6,
    requestScriptResult = 1u << 7,
    requestBattleExperience = 1u << 8,
    requestCatchBallThrow = 1u << 9,
    requestConsoleCheck = 1u << 10,
    requestSaveGate = 1u << 11,
    requestFlagRead = 1u << 12,
    requestStarterCompare = 1u << 13,
    requestTrainerBattle = 1u << 14,
    requestWildCreation = 1u << 15,
};

// The trainer identity's sites and the game state its row points at.
inline constexpr std::uint32_t identityDrawnId = 0x03001204;
inline constexpr std::uint32_t identitySaveBlock2Pointer = 0x03001208;
inline constexpr std::uint32_t identityMainCallback = 0x0300120C;
inline constexpr std::uint32_t identityDifferentSaveFile = 0x03001210;
inline constexpr std::uint32_t identitySaveFileStatus = 0x03001212;
inline constexpr std::uint32_t identityStoreRoutine = 0x08050100;
inline constexpr std::uint32_t identityCallSite = 0x08050128;
inline constexpr std::uint32_t identityLowestSaveBlock2 = 0x02010000;
inline constexpr std::uint32_t identityNewGameCallback = 0x08050121;

// The trainer identity's row of this image, its store routine's code read from the image itself.
inline IdentityProfile identityProfileOf(const std::vector<std::uint8_t>& rom)
{
    IdentityProfile profile { platform::sha1(rom), identityStoreRoutine, identityCallSite,
        identitySaveBlock2Pointer, identityLowestSaveBlock2, identityMainCallback, identityNewGameCallback,
        identityDifferentSaveFile, identitySaveFileStatus, std::array<std::uint8_t, 16> {} };
    std::copy_n(rom.begin() + (identityStoreRoutine - romBase), storeRoutineLength,
        profile.storeRoutineCode->begin());
    return profile;
}

// The span of the image at a bus address with the digest the image gives it.
inline CheckedSpan imageSpan(
    const std::vector<std::uint8_t>& rom, std::uint32_t address, std::uint32_t length)
{
    return { address, length, platform::sha1(std::span(rom).subspan(address - romBase, length)) };
}

// The level cap's sites: the hack-cap site moves r0 from hackCapR0 to hackCapResult.
inline constexpr std::uint32_t levelCapHook = 0x08050202;
inline constexpr std::uint32_t hackCapHook = 0x08050222;
inline constexpr std::uint32_t hackCapR0 = 0x03001214;
inline constexpr std::uint32_t hackCapResult = 0x03001218;
inline constexpr std::uint32_t experienceTablesOffset = 0x51000; // rate r at level L: (r + 1) * L^3
inline constexpr std::uint32_t speciesInfoOffset = 0x52000; // species s: growth rate s % 8

inline ReduxLevelCapRow reduxLevelCapRowOf(const std::vector<std::uint8_t>& rom)
{
    return { platform::sha1(rom), levelCapHook, hackCapHook, speciesInfoOffset, experienceTablesOffset,
        { imageSpan(rom, levelCapHook - 2, 32), imageSpan(rom, romBase + experienceTablesOffset, 3232),
            imageSpan(rom, hackCapHook - 2, 32) } };
}

// The geography sites: a warp lookup with its registers from RAM, the script run, and a map table
// whose map 3.93 holds warps to 14.9 (elevation 0), 14.9 (elevation 3) and 1.5.
inline constexpr std::uint32_t warpEventAddress = 0x03001220; // r1
inline constexpr std::uint32_t warpIndex = 0x03001224; // r2
inline constexpr std::uint32_t warpElevation = 0x03001228; // r4
inline constexpr std::uint32_t warpY = 0x0300122C; // r5
inline constexpr std::uint32_t warpX = 0x03001230; // r6
inline constexpr std::uint32_t warpLoaded = 0x03001234;
inline constexpr std::uint32_t scriptLoaded = 0x03001240;
inline constexpr std::uint32_t warpLoadHook = 0x0805032E;
inline constexpr std::uint32_t warpLookupReturn = 0x08050307;
inline constexpr std::uint32_t scriptLoadHook = 0x080503A4;
inline constexpr std::uint32_t scriptRunReturn = 0x08050387;
inline constexpr std::uint32_t mapTable = 0x08053000;
inline constexpr std::uint32_t entranceWarps = 0x08053000 + 16 + 94 * 4 + 4 + 8 + 20 + 8 + 20;
inline constexpr std::uint32_t storyOne = 0x08053800;
inline constexpr std::uint32_t storyTwo = 0x08053810;
inline constexpr std::array<std::uint8_t, 8> storyOneReplacement { 1, 2, 3, 4, 5, 6, 7, 8 };
inline constexpr std::array<std::uint8_t, 4> storyTwoReplacement { 9, 8, 7, 6 };

inline std::vector<std::uint8_t> imageBytes(
    const std::vector<std::uint8_t>& rom, std::uint32_t address, std::size_t length)
{
    const auto begin = rom.begin() + (address - romBase);
    return { begin, begin + static_cast<std::ptrdiff_t>(length) };
}

inline ReduxGeographyRow reduxGeographyRowOf(const std::vector<std::uint8_t>& rom)
{
    return { platform::sha1(rom), warpLoadHook, warpLookupReturn, scriptLoadHook, scriptRunReturn, mapTable,
        { imageSpan(rom, 0x08050320, 32), imageSpan(rom, 0x08050300, 16), imageSpan(rom, 0x080503A0, 32),
            imageSpan(rom, 0x08050380, 16), imageSpan(rom, mapTable, 16) },
        { { storyOne, 8, imageBytes(rom, storyOne, 8),
              { storyOneReplacement.begin(), storyOneReplacement.end() } },
            { storyTwo, 4, imageBytes(rom, storyTwo, 4),
                { storyTwoReplacement.begin(), storyTwoReplacement.end() } } } };
}

// The regional sites: the own-trainer test loads the byte at r3 + 10, the script engine stores a result.
inline constexpr std::uint32_t ownTrainerR0 = 0x03001250;
inline constexpr std::uint32_t ownTrainerR3 = 0x03001254;
inline constexpr std::uint32_t ownTrainerR5 = 0x03001258;
inline constexpr std::uint32_t ownTrainerLoaded = 0x0300125C;
inline constexpr std::uint32_t scriptResultValue = 0x03001260;
inline constexpr std::uint32_t ownTrainerHook = 0x0805042A;
inline constexpr std::uint32_t ownTrainerReturn = 0x08050407;
inline constexpr std::uint32_t rivalStoreHook = 0x0805046A;

// A FireRed-shaped regional row of this image; with rival binding when `rival`.
inline RegionalRow regionalRowOf(const std::vector<std::uint8_t>& rom, bool rival = true)
{
    return { platform::sha1(rom),
        { imageSpan(rom, 0x08050420, 32), imageSpan(rom, 0x08050400, 16), imageSpan(rom, 0x08050460, 32) },
        ownTrainerHook, ownTrainerReturn, 0x03005008, 0x0300500C, 0x02024588, 0x02023D6B, 0x02023BCE,
        0x02023BE4, 0x02024284, 0x02024029, rival ? rivalStoreHook : 0 };
}

// The operator tools' sites: experience handed out, and a ball throw that stores r6 after its hook.
inline constexpr std::uint32_t battleExperienceHook = 0x08050502;
inline constexpr std::uint32_t ballThrowHook = 0x08050526;
inline constexpr std::uint32_t ballThrowR6 = 0x03001270;
inline constexpr std::uint32_t ballThrowStored = 0x03001274;

// The wild creation site: registers and a stack image in, the fixed-personality arguments and r1, r2 out.
inline constexpr std::uint32_t wildCreationHook = 0x08050724;
inline constexpr std::uint32_t wildRegisters = 0x030012C0; // r0, r1, r2, link register, r3
inline constexpr std::uint32_t wildResults = 0x030012E0; // stack words 0 and 1, r1, r2
inline constexpr std::uint32_t wildStackImage = 0x03001380; // 26 words
inline constexpr WildCallChain wildTestChain { { 0x08050801, 0 }, { 44, 0 }, { 0x08050811, 0 }, 32,
    0x08050821, 24, { 0x08050831, 0x08050841 }, 0x08050851, 16, 0x08050861 };

// A FireRed-shaped operator row of this image: species 1 to 8, species s with catch rate 3s.
inline AdminProfile adminProfileOf(const std::vector<std::uint8_t>& rom)
{
    AdminProfile profile = *admin_profile(romDigest("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"));
    profile.romSHA1 = platform::sha1(rom);
    profile.highestSpecies = 8;
    profile.experienceHook = battleExperienceHook;
    profile.nextCatchHook = ballThrowHook;
    profile.speciesInfoOffset = speciesInfoOffset;
    profile.wildHook = wildCreationHook;
    profile.speciesToNationalOffset = 0x40000; // species id n is national n
    profile.speciesToNationalLength = 411;
    profile.chain = wildTestChain;
    return profile;
}

// Radical Red's sites: registers in and out of each hook, its patch sites, learnsets and moves.
inline constexpr std::uint32_t consoleR0 = 0x03001280;
inline constexpr std::uint32_t saveGateR0 = 0x03001288;
inline constexpr std::uint32_t flagReadR0 = 0x03001290;
inline constexpr std::uint32_t starterR4 = 0x03001298;
inline constexpr std::uint32_t starterR5 = 0x0300129C;
inline constexpr std::uint32_t starterFrame = 0x08053900;
inline constexpr std::array<std::uint32_t, 3> signSites { 0x08053910, 0x08053920, 0x08053930 };
inline constexpr std::uint32_t followerSite = 0x08053940;

inline RadicalRedRow radicalRedRowOf(const std::vector<std::uint8_t>& rom)
{
    RadicalRedRow row;
    row.romSHA1 = platform::sha1(rom);
    row.hooks = { 0x08050604, 0x08050624, 0x08050644, 0x08050668, 0x08050682 };
    row.starterFrame = starterFrame;
    row.signs = signSites;
    row.followers = { { followerSite, { 0xAA, 0xBB } }, { followerSite + 2, { 0xCC } } };
    row.learnsetTable = 0x08054000;
    row.ppTable = 0x08054400;
    row.spans = { imageSpan(rom, 0x08050600, 0x90), imageSpan(rom, starterFrame, 0x48),
        imageSpan(rom, 0x08054000, 0x100) };
    return row;
}

} // namespace veskcore::testcartridge
