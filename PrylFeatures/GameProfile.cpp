/*
 * Picks the profile for a game and converts its parts into the world configuration's own types.
 * The lookup goes from exact to general: forGame asks forROM for a verified profile by hash, then
 * legacyFireRedFamily, which copies the Liquid Crystal profile and replaces what differs for the
 * given layout key. The world functions read only the chosen profile and return new values, with
 * the helpers at the top translating the player art piece by piece. The only lasting state is the
 * list of verified profiles, built once.
 */
#include "PrylFeatures/GameProfile.hpp"

#include "PrylFeatures/MenuLayoutNameTables.hpp"
#include "PrylFeatures/Overloaded.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

// Layout keys of the FireRed family whose unverified hacks get a profile derived from Liquid Crystal.
constexpr std::string_view legacyFireRedLayoutKeys[] { "BPRE", "BPGE", "BPRE1" };

// Every feature of `Features::all` but `trade`: records of an unverified hack are not traded.
constexpr GameProfile::Features legacyFireRedFeatures { static_cast<std::uint16_t>(
    GameProfile::Features::all.rawValue & ~GameProfile::Features::trade.rawValue) };

// The two Run enumerations are separate types, so each value is mapped by name and their numeric
// values need not agree.
WorldConfiguration::PlayerArt::Run worldRun(GameProfile::PlayerArt::Run run)
{
    // Without a default case, a compiler that warns about unhandled enumerators points here when a
    // new one is added.
    switch (run) {
    case GameProfile::PlayerArt::Run::fireRed:
        return WorldConfiguration::PlayerArt::Run::fireRed;
    case GameProfile::PlayerArt::Run::emerald:
        return WorldConfiguration::PlayerArt::Run::emerald;
    }
    // Reached only by a value that is none of the enumerators; it still yields a defined result.
    return WorldConfiguration::PlayerArt::Run::fireRed;
}

WorldConfiguration::PlayerArt::StateKind worldStateKind(GameProfile::PlayerArt::StateKind kind)
{
    using Kind = GameProfile::PlayerArt::StateKind;
    using WorldKind = WorldConfiguration::PlayerArt::StateKind;
    switch (kind) {
    case Kind::machBike:
        return WorldKind::machBike;
    case Kind::acroBike:
        return WorldKind::acroBike;
    case Kind::surfing:
        return WorldKind::surfing;
    case Kind::underwater:
        return WorldKind::underwater;
    }
    // As in worldRun, this covers values outside the enumeration.
    return WorldKind::machBike;
}

// Only the run and the state kinds need translating; the other fields are handed over unchanged.
WorldConfiguration::PlayerArt::Character worldCharacter(const GameProfile::PlayerArt::Character& character)
{
    WorldConfiguration::PlayerArt::Character converted {
        .graphicsId = character.graphicsId,
        .basePalette = character.basePalette,
        .run = worldRun(character.run),
        .frames = character.frames,
        .states = {},
    };
    converted.states.reserve(character.states.size());
    for (const auto& state : character.states) {
        converted.states.push_back({
            .kind = worldStateKind(state.kind),
            .graphicsId = state.graphicsId,
            .frames = state.frames,
            .basePalette = state.basePalette,
            .wheelieAnims = state.wheelieAnims,
        });
    }
    return converted;
}

} // namespace

// The array holds addresses, so each of these functions must return a reference to an object that
// outlives every use of the list.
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
    // The comparison is exact, so a hash in another letter case finds nothing. The caller gets its
    // own copy of the profile.
    for (const auto* profile : verified()) {
        if (profile->sha1 == sha1)
            return *profile;
    }
    return std::nullopt;
}

std::optional<GameProfile> GameProfile::forGame(
    std::optional<std::string_view> sha1, std::string_view layoutKey, bool usesTrustedMemoryLayout)
{
    // A verified hash wins over the layout key, whatever usesTrustedMemoryLayout says. A missing
    // or unknown hash falls through to the family rule.
    if (sha1) {
        if (auto profile = forROM(*sha1))
            return profile;
    }
    return legacyFireRedFamily(layoutKey, usesTrustedMemoryLayout);
}

std::optional<GameProfile> GameProfile::legacyFireRedFamily(
    std::string_view layoutKey, bool usesTrustedMemoryLayout)
{
    // Three conditions must hold before a profile is derived: a trusted layout, a listed key, and
    // name tables for that key. Failing one of them means no profile rather than a guessed one.
    if (!usesTrustedMemoryLayout)
        return std::nullopt;
    if (std::ranges::find(legacyFireRedLayoutKeys, layoutKey) == std::end(legacyFireRedLayoutKeys))
        return std::nullopt;
    const auto& layouts = MenuLayoutNameTables::menuLayouts();
    const auto layout = layouts.find(layoutKey);
    if (layout == layouts.end())
        return std::nullopt;
    const auto& tables = layout->second;

    // Whatever is not replaced below keeps Liquid Crystal's value, among it the player art,
    // motion, atlas and visibility. A field added to GameProfile is inherited too, unless it is
    // overridden here.
    GameProfile profile = liquidCrystal();
    profile.name = "FireRed family (" + std::string(layoutKey) + ")";
    // The copied hash identifies Liquid Crystal's ROM, not this hack's.
    profile.sha1.clear();
    profile.features = legacyFireRedFeatures;
    profile.readAloud = { .layout = std::string(layoutKey), .menus = std::string(layoutKey) };
    // The name tables must come from the layout's own addresses, since Liquid Crystal's would
    // point elsewhere. The species count is also taken from the layout, while the moves get a
    // fixed 400 in the same place.
    profile.names = {
        .species = { NameTable::FixedWidth { tables.speciesNames, 11, tables.speciesCount } },
        .moves = { NameTable::FixedWidth { tables.moveNames, 13, 400 } },
        .items = { NameTable::InStruct { tables.items, 44, 0, 14, 1000 } },
        .natures = std::nullopt,
        .tradeNickname = TradeNickname::speciesNameReadAloud,
    };
    // Both intros were copied from Liquid Crystal and are dropped, so the derived profile has
    // none.
    profile.intro.reset();
    profile.managedIntro.reset();
    return profile;
}

// With a profile, its feature flag alone decides and the table address is ignored. Without one,
// the hook runs exactly when an address is given.
bool GameProfile::runsFrameHook(
    const std::optional<GameProfile>& profile, std::optional<Address> textPrintersTable)
{
    if (!profile)
        return textPrintersTable.has_value();
    return profile->features.contains(Features::frameHook);
}

WorldConfiguration::PlayerArt GameProfile::worldArtConfiguration() const
{
    // The table is a variant, and std::visit needs a handler for each alternative, so a new kind
    // of table fails to compile until it is handled here.
    WorldConfiguration::PlayerArt art {
        .table = std::visit(
            Overloaded {
                [](const PlayerArt::Table::LiteralPool& pool) -> WorldConfiguration::PlayerArt::Table {
                    // The pool address is passed on as it is; nothing is read from the ROM here.
                    return { WorldConfiguration::PlayerArt::Table::LiteralPool { pool.address } };
                },
                [](const PlayerArt::Table::Direct& direct) -> WorldConfiguration::PlayerArt::Table {
                    return { WorldConfiguration::PlayerArt::Table::Direct { direct.address } };
                },
            },
            playerArt.table.value),
        .characters = {},
        .drawsEachCharacter = playerArt.drawsEachCharacter,
        .surfBlob = playerArt.surfBlob,
        .droughtColors = playerArt.droughtColors,
    };
    // The key is rebuilt from gender and region because the two key types are distinct.
    for (const auto& [key, character] : playerArt.characters)
        art.characters.emplace(WorldConfiguration::PlayerArt::CharacterKey { key.gender, key.region },
            worldCharacter(character));
    return art;
}

WorldConfiguration::MotionProfile GameProfile::worldMotionConfiguration() const
{
    return { .gaitsPixelsPerSecond = motion.gaitsPixelsPerSecond };
}

WorldConfiguration::AtlasRules GameProfile::worldAtlasConfiguration() const
{
    return {
        .headerSearch = { atlas.headerSearch.lowerBound, atlas.headerSearch.upperBound },
        .layoutTablePool = atlas.layoutTablePool,
    };
}

std::set<WorldConfiguration::MapKey> GameProfile::worldIsolatedMaps() const
{
    // The set orders the maps and merges repeated group and number pairs.
    std::set<WorldConfiguration::MapKey> maps;
    for (const auto& map : visibility.isolatedMaps)
        maps.insert({ map.group, map.num });
    return maps;
}

} // namespace prylfeatures
