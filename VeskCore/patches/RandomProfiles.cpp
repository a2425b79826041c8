/*
 * Finds the randomizer profile for a cartridge by its ROM's SHA-1. A lookup goes through the
 * built-in table first and then, under a lock, through the profiles added at run time. The first
 * match wins, so an added profile cannot replace a built-in one or an earlier addition with the
 * same digest.
 */
#include "VeskCore/patches/RandomProfiles.hpp"

#include <mutex>

namespace veskcore {

namespace {

// FireRed's rivals: trainers 326 to 334, 426 to 440 and 739 to 741, variants 0, 1, 2 repeating.
std::vector<RivalRow> fireRedRivalRows()
{
    std::vector<RivalRow> rows;
    auto span = [&rows](std::uint16_t first, std::uint16_t last) {
        for (std::uint16_t trainer = first; trainer <= last; ++trainer) {
            // The row count before the push gives the variant: 326 is row 0 and gets 0, 327 gets
            // 1. The spans hold 9, 15 and 3 trainers, all multiples of 3, so each starts again at
            // variant 0.
            rows.push_back({ trainer, 0, static_cast<std::uint8_t>(rows.size() % 3) });
        }
    };
    span(326, 334);
    span(426, 440);
    span(739, 741);
    return rows;
}

const std::vector<RandomProfile>& builtInRandomProfiles()
{
    // Built once on first use, which C++ makes thread-safe, and constant afterwards, so it is read
    // without the lock. The order of the rival rows matters, because the rival step handles them
    // in turn and later rows build on what earlier ones recorded. Liquid Crystal's variant 3 row,
    // for one, must follow those of variants 0 to 2.
    static const std::vector<RandomProfile> profiles {
        { romDigest("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"), RandomRules::fireRed, 0x3C9CB8, 0x23EAC8,
            0x251FEE, 0x25D7B4, 0, 132, 743, 0x259754, 0x3526A8, { 1, 7, 4 }, fireRedRivalRows() },
        { romDigest("7acf9d4c14b570a375402cb4dd2619f910a8a45b"), RandomRules::liquidCrystal, 0xC10200,
            0xABFD84, 0x251FEE, 0x25D7B4, 0, 260, 1024, 0x259754, 0x3526A8, { 152, 158, 155 },
            { { 1, 0, 0 }, { 2, 0, 1 }, { 3, 0, 2 }, { 68, 0, 0 }, { 71, 0, 1 }, { 74, 0, 2 }, { 149, 0, 0 },
                { 171, 0, 1 }, { 154, 0, 2 }, { 276, 0, 0 }, { 301, 0, 1 }, { 341, 0, 2 }, { 437, 0, 0 },
                { 438, 0, 1 }, { 731, 0, 2 }, { 566, 0, 0 }, { 567, 0, 1 }, { 569, 0, 2 }, { 592, 0, 0 },
                { 594, 0, 1 }, { 593, 0, 2 }, { 586, 0, 3 }, { 435, 0, 4 } } },
        { romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7"), RandomRules::emerald, 0x552D48, 0x310030,
            0x31DC82, 0x32937C, 0x5B1DF8, 124, 855, 0x32531C, 0x486578, { 277, 280, 283 },
            { { 520, 0, 0 }, { 523, 0, 1 }, { 526, 0, 2 }, { 593, 0, 0 }, { 592, 0, 1 }, { 599, 0, 2 },
                { 521, 0, 0 }, { 524, 0, 1 }, { 527, 0, 2 }, { 522, 0, 0 }, { 525, 0, 1 }, { 528, 0, 2 },
                { 661, 0, 0 }, { 662, 0, 1 }, { 663, 0, 2 }, { 529, 1, 3 }, { 532, 1, 4 }, { 535, 1, 5 },
                { 600, 1, 3 }, { 768, 1, 4 }, { 769, 1, 5 }, { 530, 1, 3 }, { 533, 1, 4 }, { 536, 1, 5 },
                { 531, 1, 3 }, { 534, 1, 4 }, { 537, 1, 5 }, { 664, 1, 3 }, { 665, 1, 4 }, { 666, 1, 5 },
                { 656, 2, 6 }, { 519, 2, 6 }, { 657, 2, 6 }, { 658, 2, 6 }, { 659, 2, 6 }, { 660, 2, 6 } } },
    };
    return profiles;
}

// Guards the vector below, for reading as well as for adding, since an append can move its
// elements.
std::mutex addedRandomProfilesLock;
std::vector<RandomProfile> addedRandomProfiles;

} // namespace

// Returns a copy, so the caller holds no reference into the vector once the lock is released.
std::optional<RandomProfile> randomProfile(const RomDigest& romSHA1)
{
    for (const RandomProfile& profile : builtInRandomProfiles()) {
        if (profile.romSHA1 == romSHA1) {
            return profile;
        }
    }
    std::scoped_lock lock(addedRandomProfilesLock);
    for (const RandomProfile& profile : addedRandomProfiles) {
        if (profile.romSHA1 == romSHA1) {
            return profile;
        }
    }
    return std::nullopt;
}

void addRandomizerProfile(const RandomProfile& profile)
{
    std::scoped_lock lock(addedRandomProfilesLock);
    addedRandomProfiles.push_back(profile);
}

} // namespace veskcore
