#pragma once

#include "PrylFeatures/profiles/GameProfileLayouts.hpp"
#include "PrylFeatures/profiles/GameProfileRecords.hpp"
#include "PrylFeatures/profiles/GameProfileSaveLayouts.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// The description of one supported cartridge that every live-game feature reads. Every address is a
// constant of the cartridge; nothing is computed from the ROM at run time. Any thread may read the
// static profiles; each is built once, on first use.
struct GameProfile {
    using Address = profile::Address;
    using MapKey = profile::MapKey;
    using Features = profile::Features;
    using ReadAloudKeys = profile::ReadAloudKeys;
    using MainLayout = profile::MainLayout;
    using BlockLocation = profile::BlockLocation;
    using SaveBlocks = profile::SaveBlocks;
    using ObjectEventLayout = profile::ObjectEventLayout;
    using ReadWindow = profile::ReadWindow;
    using WorldLayout = profile::WorldLayout;
    using FRLGScreens = profile::FRLGScreens;
    using VisibilitySignals = profile::VisibilitySignals;
    using PaletteSource = profile::PaletteSource;
    using PlayerArt = profile::PlayerArt;
    using MotionProfile = profile::MotionProfile;
    using PartyLayout = profile::PartyLayout;
    using AtlasRules = profile::AtlasRules;
    using IdleSignals = profile::IdleSignals;
    using SaveFormat = profile::SaveFormat;
    using LegacyRepair = profile::LegacyRepair;
    using AutoSaveLayout = profile::AutoSaveLayout;
    using IntroSymbols = profile::IntroSymbols;
    using ManagedIntro = profile::ManagedIntro;
    using KeyIntroduction = profile::KeyIntroduction;
    using ChoiceMenu = profile::ChoiceMenu;
    using SettingCheck = profile::SettingCheck;
    using IdLimits = profile::IdLimits;
    using OriginsLayout = profile::OriginsLayout;
    using MonCodec = profile::MonCodec;
    using NameTable = profile::NameTable;
    using TradeNickname = profile::TradeNickname;
    using NameTables = profile::NameTables;
    using ObedienceRule = profile::ObedienceRule;

    std::string name;
    // Lowercase hexadecimal SHA-1 of the cartridge image; empty for a profile derived from a layout key.
    std::string sha1;
    Features features;
    ReadAloudKeys readAloud;
    MainLayout main;
    SaveBlocks saveBlocks;
    WorldLayout world;
    VisibilitySignals visibility;
    PaletteSource palette;
    PlayerArt playerArt;
    MotionProfile motion;
    PartyLayout party;
    MonCodec mon;
    NameTables names;
    ObedienceRule obedience;
    IdleSignals idle;
    AutoSaveLayout autoSave;
    SaveFormat saveFormat;
    std::optional<LegacyRepair> legacyRepair;
    AtlasRules atlas;
    std::optional<IntroSymbols> intro;
    std::optional<ManagedIntro> managedIntro;
    // A cartridge whose introduction is not the retail games' kind; only an added profile has one.
    std::optional<KeyIntroduction> keyIntroduction;

    bool operator==(const GameProfile&) const = default;

    // Document where an address comes from: a symbol of the game, or an observation of the running game.
    static constexpr Address sym(std::string_view /*symbol*/, Address address) { return address; }
    static constexpr Address observed(std::string_view /*what*/, Address address) { return address; }

    static const GameProfile& liquidCrystal();
    static const GameProfile& fireRed();
    static const GameProfile& emerald();
    static const GameProfile& inclementEmerald();
    static const GameProfile& redux();
    static const GameProfile& radicalRed();

    // The six verified profiles in lookup order; the first match by SHA-1 wins.
    static const std::array<const GameProfile*, 6>& verified();

    // The verified profile whose SHA-1 equals `sha1` exactly (callers pass lowercase hexadecimal), else an
    // added one.
    static std::optional<GameProfile> forROM(std::string_view sha1);
    // Adds a cartridge beyond the verified ones, described as they are. Only tests add one, for a cartridge
    // they assemble; the app never does, so its lookups find only the verified games. Thread-safe; an
    // added profile stays for the life of the process.
    static void add(GameProfile profile);
    // The added profile whose SHA-1 equals `sha1` exactly, never a verified one.
    static std::optional<GameProfile> addedForROM(std::string_view sha1);
    // Whether the added profile of `sha1` offers `feature`; never for a verified game.
    static bool addedOffers(std::string_view sha1, Features feature);
    // Every added profile, in the order they were added.
    static std::vector<GameProfile> addedProfiles();
    // The verified profile of `sha1` when there is one, otherwise the derived FireRed-family profile.
    static std::optional<GameProfile> forGame(
        std::optional<std::string_view> sha1, std::string_view layoutKey, bool usesTrustedMemoryLayout);
    // A profile for an unverified FireRed-family cartridge whose layout the game text reader knows, built
    // anew from the Liquid Crystal profile at each call.
    static std::optional<GameProfile> legacyFireRedFamily(
        std::string_view layoutKey, bool usesTrustedMemoryLayout);
    // Whether the per-frame native hook runs: a profile decides by `frameHook`; without one, a found
    // text-printers table does.
    static bool runsFrameHook(
        const std::optional<GameProfile>& profile, std::optional<Address> textPrintersTable);

    // The parts of the profile the world overlay renderer needs; the profile already keeps them in its types.
    WorldConfiguration::PlayerArt worldArtConfiguration() const { return playerArt; }
    WorldConfiguration::MotionProfile worldMotionConfiguration() const { return motion; }
    WorldConfiguration::AtlasRules worldAtlasConfiguration() const { return atlas; }
    std::set<WorldConfiguration::MapKey> worldIsolatedMaps() const { return visibility.isolatedMaps; }
};

} // namespace prylfeatures

namespace prylfeatures::profile {

// Shorthand for the profile tables: an address named by the game's symbol.
inline constexpr auto sym = GameProfile::sym;

} // namespace prylfeatures::profile
