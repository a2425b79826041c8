/*
 * Finds the profile for a cartridge by hash, and falls back to one derived from a layout key.
 * Lookups by hash try the verified profiles first, then a process-wide list of added ones guarded
 * by a mutex. When neither matches, `forGame` turns to `legacyFireRedFamily`, which adjusts a copy
 * of the Liquid Crystal profile. Results are handed out as copies, so callers hold no reference
 * into the shared list.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"

#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace prylfeatures {
namespace {

// Layout keys of the FireRed family whose unverified hacks get a profile derived from Liquid Crystal.
constexpr std::string_view legacyFireRedLayoutKeys[] { "BPRE", "BPGE", "BPRE1" };

// Every feature of `Features::all` but `trade`: records of an unverified hack are not traded.
constexpr GameProfile::Features legacyFireRedFeatures { static_cast<std::uint16_t>(
    GameProfile::Features::all.rawValue & ~GameProfile::Features::trade.rawValue) };

// `lock` guards `profiles`; hold it for every access, since `push_back` may move the elements
// while another thread walks them.
struct AddedProfiles {
    std::mutex lock;
    std::vector<GameProfile> profiles;
};

AddedProfiles& added()
{
    static AddedProfiles profiles;
    return profiles;
}

} // namespace

const std::array<const GameProfile*, 6>& GameProfile::verified()
{
    static const std::array<const GameProfile*, 6> profiles {
        &liquidCrystal(),
        &fireRed(),
        &emerald(),
        &inclementEmerald(),
        &redux(),
        &radicalRed(),
    };
    return profiles;
}

std::optional<GameProfile> GameProfile::forROM(std::string_view sha1)
{
    for (const auto* profile : verified()) {
        if (profile->sha1 == sha1)
            return *profile;
    }
    return addedForROM(sha1);
}

bool GameProfile::addedOffers(std::string_view sha1, Features feature)
{
    const auto profile = addedForROM(sha1);
    // `contains` needs every bit of `feature`, so a combined value is offered only when all its
    // parts are.
    return profile && profile->features.contains(feature);
}

std::optional<GameProfile> GameProfile::addedForROM(std::string_view sha1)
{
    auto& extra = added();
    std::scoped_lock lock(extra.lock);
    // `add` does not check for duplicates, so with two profiles of one hash the earlier wins. The
    // returned copy is made before the lock is released.
    for (const auto& profile : extra.profiles) {
        if (profile.sha1 == sha1)
            return profile;
    }
    return std::nullopt;
}

std::vector<GameProfile> GameProfile::addedProfiles()
{
    auto& extra = added();
    std::scoped_lock lock(extra.lock);
    return extra.profiles;
}

void GameProfile::add(GameProfile profile)
{
    auto& extra = added();
    std::scoped_lock lock(extra.lock);
    extra.profiles.push_back(std::move(profile));
}

std::optional<GameProfile> GameProfile::forGame(
    std::optional<std::string_view> sha1, std::string_view layoutKey, bool usesTrustedMemoryLayout)
{
    if (sha1) {
        if (auto profile = forROM(*sha1))
            return profile;
    }
    return legacyFireRedFamily(layoutKey, usesTrustedMemoryLayout);
}

std::optional<GameProfile> GameProfile::legacyFireRedFamily(
    std::string_view layoutKey, bool usesTrustedMemoryLayout)
{
    if (!usesTrustedMemoryLayout)
        return std::nullopt;
    if (std::ranges::find(legacyFireRedLayoutKeys, layoutKey) == std::end(legacyFireRedLayoutKeys))
        return std::nullopt;
    const auto& layouts = GameTextReader::menuLayouts();
    const auto layout = layouts.find(layoutKey);
    if (layout == layouts.end())
        return std::nullopt;
    const auto& tables = layout->second;

    // Whatever is not overwritten below, such as the save block and world addresses, stays as in
    // Liquid Crystal.
    GameProfile profile = liquidCrystal();
    profile.name = "FireRed family (" + std::string(layoutKey) + ")";
    profile.sha1.clear();
    // 0xFF without 0x10 leaves 0xEF: `frameHook` (0x80) stays set, so `runsFrameHook` returns true
    // for this profile.
    profile.features = legacyFireRedFeatures;
    profile.readAloud = { .layout = std::string(layoutKey), .menus = std::string(layoutKey) };
    // Species and move entries include their padding: species 2 starts 22 bytes into its table.
    // Item 3 starts at 3 × 44 = 132 and spans 14 bytes.
    profile.names = {
        .species = { NameTable::FixedWidth { tables.speciesNames, 11, tables.speciesCount } },
        .moves = { NameTable::FixedWidth { tables.moveNames, 13, 400 } },
        .items = { NameTable::InStruct { tables.items, 44, 0, 14, 1000 } },
        .natures = std::nullopt,
        .tradeNickname = TradeNickname::speciesNameReadAloud,
    };
    profile.intro.reset();
    profile.managedIntro.reset();
    return profile;
}

bool GameProfile::runsFrameHook(
    const std::optional<GameProfile>& profile, std::optional<Address> textPrintersTable)
{
    // A profile without `frameHook` turns the hook off even when a table was found.
    if (!profile)
        return textPrintersTable.has_value();
    return profile->features.contains(Features::frameHook);
}

} // namespace prylfeatures
