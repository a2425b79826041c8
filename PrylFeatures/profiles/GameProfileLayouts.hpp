#pragma once

#include "PrylFeatures/profiles/ProfileValues.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// Where a cartridge keeps its main state, save blocks, overworld, palettes and player art.
namespace prylfeatures::profile {

// The live-game features offered for a cartridge.
struct Features {
    std::uint16_t rawValue = 0;

    static const Features presenceReader;
    static const Features overlay;
    static const Features interaction;
    static const Features session;
    static const Features trade;
    static const Features autoSave;
    static const Features inPlaySaveSync;
    static const Features frameHook;
    static const Features nativeFollower;
    // The first eight options; not `nativeFollower`.
    static const Features all;

    constexpr bool contains(Features other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr Features operator|(Features other) const
    {
        return Features { static_cast<std::uint16_t>(rawValue | other.rawValue) };
    }
    bool operator==(const Features&) const = default;
};

inline constexpr Features Features::presenceReader { 0x1 };
inline constexpr Features Features::overlay { 0x2 };
inline constexpr Features Features::interaction { 0x4 };
inline constexpr Features Features::session { 0x8 };
inline constexpr Features Features::trade { 0x10 };
inline constexpr Features Features::autoSave { 0x20 };
inline constexpr Features Features::inPlaySaveSync { 0x40 };
inline constexpr Features Features::frameHook { 0x80 };
inline constexpr Features Features::nativeFollower { 0x100 };
inline constexpr Features Features::all { 0xFF };

// Keys into the game text reader's tables.
struct ReadAloudKeys {
    std::string layout;
    std::string menus;

    bool operator==(const ReadAloudKeys&) const = default;
};

struct MainLayout {
    Address base = 0;
    Address inBattleByte = 0;
    Address overworldCB2 = 0;
    Address overworldBasicCB2 = 0;

    Address callback2() const { return addressPlus(base, 4); }
    Address intrCheck() const { return addressPlus(base, 0x1C); }
    Address vblankCounter2() const { return addressPlus(base, 0x24); }
    Address newKeys() const { return addressPlus(base, 0x2E); }
    bool operator==(const MainLayout&) const = default;
};

// Where a save block lives.
struct BlockLocation {
    // The game keeps a pointer at `pointer` and moves the block at random within `slack` bytes above `block`.
    struct RandomisedPointer {
        Address pointer;
        Address block;
        std::uint32_t slack;
        bool operator==(const RandomisedPointer&) const = default;
    };
    // A pointer at `pointer` that always holds `block`.
    struct ConstantPointer {
        Address pointer;
        Address block;
        bool operator==(const ConstantPointer&) const = default;
    };
    struct Fixed {
        Address block;
        bool operator==(const Fixed&) const = default;
    };

    std::variant<RandomisedPointer, ConstantPointer, Fixed> value;

    std::optional<Address> pointer() const;
    Address block() const;
    // Whether an address read from the block's pointer is plausible.
    bool canBe(Address at) const;
    bool operator==(const BlockLocation&) const = default;
};

struct SaveBlocks {
    BlockLocation block1;
    BlockLocation block2;
    std::uint32_t flags = 0;
    std::uint32_t objectEventTemplates = 0;
    std::uint32_t gender = 0;
    std::optional<std::uint32_t> region;
    std::uint32_t trainerId = 0;
    // Whether the game counts its play time at `playTime`; the saves of one that keeps no clock hold none.
    bool playTimeCounted = true;

    // Offsets in save block 1.
    static constexpr std::uint32_t position = 0;
    static constexpr std::uint32_t location = 4;
    static constexpr std::uint32_t flashLevel = 0x30;
    // Offsets in save block 2.
    static constexpr std::uint32_t playerName = 0;
    static constexpr std::uint32_t playerNameLength = 8;
    // The play time: hours in 16 bits, then minutes and seconds in a byte each.
    static constexpr std::uint32_t playTime = 14;

    bool operator==(const SaveBlocks&) const = default;
};

// The record the game keeps for each overworld object.
struct ObjectEventLayout {
    struct Field {
        std::int64_t offset = 0;
        std::int64_t bytes = 0;
        bool operator==(const Field&) const = default;
    };

    std::int64_t spriteId = 0;
    Field graphicsId;
    std::int64_t localId = 0;

    static constexpr std::int64_t stride = 36;
    static constexpr std::int64_t count = 16;
    static constexpr std::int64_t currentCoords = 16;
    static constexpr std::int64_t previousCoords = 20;
    static constexpr std::int64_t facingDirection = 24;

    bool operator==(const ObjectEventLayout&) const = default;
};

// One range of emulated memory the world sampler copies every frame.
struct ReadWindow {
    Address start = 0;
    std::int64_t size = 0;

    bool operator==(const ReadWindow&) const = default;
};

struct WorldLayout {
    Address objectEvents = 0;
    ObjectEventLayout objectEvent;
    Address playerAvatar = 0;
    Address mapHeader = 0;
    Address sprites = 0;
    Address tasks = 0;
    Address fieldCamera = 0;
    Address panH = 0;
    Address panV = 0;
    Address spriteCoordOffsetX = 0;
    Address spriteCoordOffsetY = 0;
    std::optional<Address> dispcntShadow;
    Address paletteFadeActive = 0;
    Address fieldMessageBox = 0;
    std::vector<ReadWindow> readWindows;

    static constexpr std::int64_t taskStride = 40;
    static constexpr std::int64_t taskCount = 16;
    static constexpr std::int64_t spriteStride = 68;
    static constexpr std::int64_t spriteCount = 64;

    Address playerSpriteId() const { return addressPlus(playerAvatar, 4); }
    Address playerObjectEventId() const { return addressPlus(playerAvatar, 5); }
    Address cameraScrollX() const { return addressPlus(fieldCamera, 16); }
    Address cameraScrollY() const { return addressPlus(fieldCamera, 20); }
    // The caller keeps `spriteId` in 0..<spriteCount; a negative id is a programming error.
    Address spritePriorityByte(std::int64_t spriteId) const { return spriteByte(spriteId, 5); }
    Address spriteAnimNumByte(std::int64_t spriteId) const { return spriteByte(spriteId, 42); }
    Address spriteFlagsByte(std::int64_t spriteId) const { return spriteByte(spriteId, 62); }

    bool operator==(const WorldLayout&) const = default;

private:
    Address spriteByte(std::int64_t spriteId, std::uint32_t field) const;
};

// Screens only the FireRed family has.
struct FRLGScreens {
    Address helpVideoState = 0;
    Address saveFailedFlag = 0;
    Address questLogState = 0;

    bool operator==(const FRLGScreens&) const = default;
};

// Memory signals that hide or gate the overlay of other players.
struct VisibilitySignals {
    std::set<Address> battleStartTasks;
    std::set<Address> hideWhileTaskActive;
    std::optional<FRLGScreens> frlg;
    std::set<MapKey> isolatedMaps;

    bool operator==(const VisibilitySignals&) const = default;
};

// Where the current palettes are read. In every buffer sprite palette n is the 32 bytes at 512 + 32 × n.
struct PaletteSource {
    struct Faded {
        Address buffer;
        Address unfaded;
        bool operator==(const Faded&) const = default;
    };
    // The tinted buffer is current while the mode byte holds 1 to 4, otherwise the faded one.
    struct LiquidCrystalTint {
        Address mode;
        Address faded;
        Address tinted;
        Address unfaded;
        bool operator==(const LiquidCrystalTint&) const = default;
    };
    // The cartridge tints palettes on their way to palette RAM.
    struct Hardware {
        Address faded;
        Address unfaded;
        bool operator==(const Hardware&) const = default;
    };

    std::variant<Faded, LiquidCrystalTint, Hardware> value;

    bool operator==(const PaletteSource&) const = default;
};

// The parts the world overlay renderer reads are kept in its own types, so it needs no conversion.
using PlayerArt = WorldConfiguration::PlayerArt;
using MotionProfile = WorldConfiguration::MotionProfile;
using AtlasRules = WorldConfiguration::AtlasRules;

struct PartyLayout {
    Address party = 0;
    Address count = 0;
    std::set<MapKey> borrowedPartyMaps;

    bool operator==(const PartyLayout&) const = default;
};

} // namespace prylfeatures::profile
