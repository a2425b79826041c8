/*
 * Answers an A press at the local follower with a message built from the lead Pokémon's friendship
 * and name and the player's name. Preparation accepts only the supported cartridges and decodes
 * their species names once, as a fallback for nicknames that cannot be decoded. On a press,
 * shouldReserveA and consumeA both go through read, which accepts the frame only if the overworld
 * is idle, the player stands still facing the follower's tile and the lead's record is valid. No
 * state is kept between presses, so each call judges the memory it is given.
 */
#include "PrylFeatures/world/FollowerTalkInteraction.hpp"

#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylFeatures/world/WorldCapabilities.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <algorithm>
#include <array>

namespace prylfeatures {

namespace {

using profile::ObjectEventLayout;
using profile::WorldLayout;

constexpr std::int64_t talkCoordinateOffset = 7;
constexpr std::size_t talkPartyRecordSize = 100;

// Little-endian and signed: the bytes FF FF give -1, not 65535.
std::int64_t talkHalf(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The top byte is widened to unsigned before its shift, so a byte of 0x80 or more does not land in
// the sign bit of an int.
std::uint32_t talkWord(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)
        | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// How many characters a UTF-8 text holds.
std::size_t glyphCharacters(const std::string& text)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é", stored as C3 A9,
    // is one character.
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) != 0x80; }));
}

// Holds map coordinates in some places and the game's coordinates, 7 larger, in others. Both sides
// of a comparison must be of the same kind.
struct TalkTile {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const TalkTile&) const = default;
};

TalkTile tileNow(std::span<const std::uint8_t> record)
{
    return { talkHalf(record, ObjectEventLayout::currentCoords),
        talkHalf(record, ObjectEventLayout::currentCoords + 2) };
}

// Differs from tileNow while an object is between two tiles, which is how read notices a step in
// progress.
TalkTile tileBefore(std::span<const std::uint8_t> record)
{
    return { talkHalf(record, ObjectEventLayout::previousCoords),
        talkHalf(record, ObjectEventLayout::previousCoords + 2) };
}

// The tile one step from `from` in the direction the game numbers 1 down, 2 up, 3 left, 4 right.
std::optional<TalkTile> tileFaced(TalkTile from, int facing)
{
    switch (facing) {
    case 1:
        return TalkTile { from.x, from.y + 1 };
    case 2:
        return TalkTile { from.x, from.y - 1 };
    case 3:
        return TalkTile { from.x - 1, from.y };
    case 4:
        return TalkTile { from.x + 1, from.y };
    default:
        return std::nullopt;
    }
}

// Names by species number, starting at 1. A name that cannot be decoded is left out without losing
// the others; a table that is not fixed-width or does not fit the image gives an empty map.
std::map<std::int64_t, std::string> readTalkSpeciesNames(
    const profile::NameTable& table, std::span<const std::uint8_t> romData)
{
    const auto* fixed = std::get_if<profile::NameTable::FixedWidth>(&table.value);
    // Only a table in the cartridge's address space, whose names the image holds in full.
    if (!fixed || (fixed->base >> 27) == 0 || fixed->stride < 1 || fixed->count < 1
        || fixed->base < profile::NameTable::romBase)
        return {};
    const auto offset = static_cast<std::uint64_t>(fixed->base - profile::NameTable::romBase);
    // Multiplied in 64 bits, so the end of the table is compared with the image size before a
    // slice is taken.
    const auto length = static_cast<std::uint64_t>(fixed->stride) * static_cast<std::uint64_t>(fixed->count);
    if (offset + length > romData.size())
        return {};
    std::map<std::int64_t, std::string> names;
    for (std::int64_t species = 1; species < fixed->count; ++species) {
        // With a stride of 11, species 3 is read from bytes 33 to 43 of the table.
        const auto name = FollowerTalkInteraction::decode(
            romData.subspan(offset + static_cast<std::uint64_t>(species * fixed->stride),
                static_cast<std::size_t>(fixed->stride)));
        if (name)
            names.emplace(species, *name);
    }
    return names;
}

} // namespace

const std::set<std::string>& FollowerTalkInteraction::supportedROMs()
{
    static const std::set<std::string> roms { GameProfile::radicalRed().sha1,
        GameProfile::inclementEmerald().sha1 };
    return roms;
}

// The image is identified by its hash first, so an unsupported cartridge ends here before its name
// table is read.
QCoro::Task<std::optional<FollowerTalkInteraction>> FollowerTalkInteraction::prepare(
    prylcore::CartridgeImage rom)
{
    co_return co_await prepareInBackground(
        std::move(rom), [](const prylcore::CartridgeImage& image) -> std::optional<FollowerTalkInteraction> {
            const auto identification = RomIdentification::make(image);
            if (!identification || !supportedROMs().contains(identification->sha1()))
                return std::nullopt;
            const auto profile = GameProfile::forROM(identification->sha1());
            if (!profile)
                return std::nullopt;
            return make(*profile, image.bytes());
        });
}

// Needs a supported hash and one of the two local follower capabilities. Without image bytes the
// species map stays empty, and a lead whose nickname cannot be decoded then gives no talk.
std::optional<FollowerTalkInteraction> FollowerTalkInteraction::make(
    const GameProfile& profile, std::optional<std::span<const std::uint8_t>> romData)
{
    const WorldCapabilities capabilities(profile);
    if (!supportedROMs().contains(profile.sha1)
        || !(capabilities.localFollowerDraw || capabilities.localFollowerBridge))
        return std::nullopt;
    return FollowerTalkInteraction(profile,
        romData ? readTalkSpeciesNames(profile.names.species, *romData)
                : std::map<std::int64_t, std::string> {});
}

FollowerTalkInteraction::FollowerTalkInteraction(
    GameProfile profile, std::map<std::int64_t, std::string> speciesNames)
    : m_profile(std::move(profile))
    , m_speciesNames(std::move(speciesNames))
{
}

// Reads up to the 0xFF terminator, or the whole field if there is none. One byte without a glyph,
// or with a glyph of several characters, rejects the entire name, so no partly decoded name is
// shown. A name left empty after trimming is rejected too.
std::optional<std::string> FollowerTalkInteraction::decode(std::span<const std::uint8_t> bytes)
{
    const auto& charmap = GameTextReader::charmap();
    std::string text;
    for (const auto byte : bytes) {
        if (byte == 0xFF)
            break;
        const auto glyph = charmap.find(byte);
        if (glyph == charmap.end() || glyphCharacters(glyph->second) != 1)
            return std::nullopt;
        text += glyph->second;
    }
    text = trimmedName(text, false);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Applies the same conditions as consumeA without building a message. A reservation is no promise:
// consumeA checks again on the memory it receives.
bool FollowerTalkInteraction::shouldReserveA(const prylcore::MemorySnapshot& memory,
    const std::optional<FollowerTalkSpot>& spot, std::uint64_t generation) const
{
    return spot && spot->generation == generation && read(memory, spot->spot);
}

// A spot from another cartridge generation is refused before any memory is read, since its
// coordinates belong to a different session state.
std::optional<FollowerTalkMessage> FollowerTalkInteraction::consumeA(const prylcore::MemorySnapshot& memory,
    const std::optional<FollowerTalkSpot>& spot, std::uint64_t generation, std::uint32_t roll) const
{
    if (!spot || spot->generation != generation)
        return std::nullopt;
    const auto lead = read(memory, spot->spot);
    if (!lead)
        return std::nullopt;
    return FollowerTalkLines::message(lead->friendship, roll, lead->name, lead->player);
}

// Gives the lead's friendship and both names, or nothing as soon as one condition fails. The order
// matters where a value read from memory is used as an address or index: it is checked first.
std::optional<FollowerTalkInteraction::Lead> FollowerTalkInteraction::read(
    const prylcore::MemorySnapshot& memory, const prylworld::LocalFollowerSpot& spot) const
{
    const auto& profile = m_profile;
    try {
        // The overworld, complete and calm: no battle, script, flash, fade, message or menu.
        if ((memory.read16(profile.main.intrCheck()) & 1) != 0
            || memory.read32(profile.main.callback2()) != profile.main.overworldCB2
            || (memory.read8(profile.main.inBattleByte) & 2) != 0
            || memory.read8(profile.idle.lockFieldControls) != 0
            || memory.read8(profile.idle.scriptContextStatus) != 2
            || memory.read16(profile.idle.flashRemaining) != 0
            || (memory.read8(profile.world.paletteFadeActive) & 0x80) != 0
            || memory.read8(profile.world.fieldMessageBox) != 0)
            return std::nullopt;
        // Applies only to profiles that track their menu by window id, where 0xFF is the one value
        // that lets the talk go on.
        if (const auto* window
            = std::get_if<profile::AutoSaveLayout::MenuOpen::WindowId>(&profile.autoSave.menuOpen.value);
            window && memory.read8(window->address) != 0xFF)
            return std::nullopt;
        if (const auto& screens = profile.visibility.frlg) {
            const auto questLog = memory.read8(screens->questLogState);
            if (questLog == 2 || questLog == 3 || memory.read8(screens->helpVideoState) != 0
                || memory.read32(screens->saveFailedFlag) != 0)
                return std::nullopt;
        }
        // On the GBA 0x1000 enables sprites and 0x0080 forces a blank screen, so the first must be
        // set and the second clear: 0x1140 passes, 0x1080 does not.
        if (profile.world.dispcntShadow && (memory.read16(*profile.world.dispcntShadow) & 0x1080) != 0x1000)
            return std::nullopt;
        const auto tasks
            = memory.readBytes(profile.world.tasks, WorldLayout::taskStride * WorldLayout::taskCount);
        for (std::size_t task = 0; task < static_cast<std::size_t>(WorldLayout::taskCount); ++task) {
            const auto at = task * static_cast<std::size_t>(WorldLayout::taskStride);
            const auto function = talkWord(tasks, at);
            // Byte 4 tells whether the task is active. The function address counts only then, as
            // an idle slot may still hold an old one.
            if (tasks[at + 4] != 0
                && (profile.visibility.battleStartTasks.contains(function)
                    || profile.visibility.hideWhileTaskActive.contains(function)))
                return std::nullopt;
        }

        // The save blocks, and the player on the spot's map.
        const auto block1Pointer = profile.saveBlocks.block1.pointer();
        const auto block2Pointer = profile.saveBlocks.block2.pointer();
        if (!block1Pointer || !block2Pointer)
            return std::nullopt;
        const auto block1 = memory.read32(*block1Pointer);
        const auto block2 = memory.read32(*block2Pointer);
        // Both values came from memory and are used as addresses below, so each must be a possible
        // place for its block.
        if (!profile.saveBlocks.block1.canBe(block1) || !profile.saveBlocks.block2.canBe(block2))
            return std::nullopt;
        if (memory.read8(block1 + 4) != spot.mapGroup || memory.read8(block1 + 5) != spot.mapNum)
            return std::nullopt;

        // The player stands on the spot facing the follower's tile, and nothing else stands there.
        const auto avatar = memory.readBytes(profile.world.playerAvatar, 7);
        // Byte 5 picks the player's object record. Its bound keeps the slice taken by record
        // inside the bytes read.
        if (avatar[2] != 0 || avatar[3] != 0 || avatar[6] != 0 || avatar[5] >= ObjectEventLayout::count)
            return std::nullopt;
        const auto events = memory.readBytes(
            profile.world.objectEvents, ObjectEventLayout::stride * ObjectEventLayout::count);
        const auto record = [&](std::size_t index) {
            return std::span<const std::uint8_t>(events).subspan(
                index * ObjectEventLayout::stride, ObjectEventLayout::stride);
        };
        const auto position = memory.readBytes(block1, 4);
        const TalkTile player { talkHalf(position, 0), talkHalf(position, 2) };
        const auto own = record(avatar[5]);
        // The save block holds plain map coordinates, the object records add 7: a player at (4, 9)
        // must have a record at (11, 16).
        const TalkTile standing { player.x + talkCoordinateOffset, player.y + talkCoordinateOffset };
        // The record must be in use and carry the avatar's sprite id, and its current and previous
        // tiles must agree, which refuses a player in mid-step. The position must also still be
        // the one the spot was made for.
        if ((own[0] & 1) == 0
            || own[static_cast<std::size_t>(profile.world.objectEvent.spriteId)] != avatar[4]
            || tileNow(own) != standing || tileBefore(own) != standing
            || player != TalkTile { spot.playerX, spot.playerY })
            return std::nullopt;
        // Only the low four bits hold the facing. A byte of 0x33 gives 3, left, so a player at (4,
        // 9) faces (3, 9).
        const auto faced = tileFaced(player, own[ObjectEventLayout::facingDirection] & 0x0F);
        if (!faced || *faced != TalkTile { spot.followerX, spot.followerY })
            return std::nullopt;
        const TalkTile follower { spot.followerX + talkCoordinateOffset,
            spot.followerY + talkCoordinateOffset };
        for (std::size_t index = 0; index < static_cast<std::size_t>(ObjectEventLayout::count); ++index) {
            const auto other = record(index);
            // The player's own record is skipped. Another active object on the follower's tile, or
            // just leaving it, rules the talk out.
            if (index != avatar[5] && (other[0] & 1) != 0
                && (tileNow(other) == follower || tileBefore(other) == follower))
                return std::nullopt;
        }

        // The lead Pokémon, and the names.
        const auto count = memory.read8(profile.party.count);
        if (count < 1 || count > 6)
            return std::nullopt;
        const pryltrade::PartyMon lead(
            memory.readBytes(profile.party.party, talkPartyRecordSize), profile.sha1);
        // Eggs and records with a bad checksum are refused before the nickname and friendship are
        // used for a message.
        if (!lead.hasSpecies() || lead.isBadEgg() || lead.isEgg() || lead.hasEggPayload()
            || !lead.checksumIsValid() || lead.species() < 1)
            return std::nullopt;
        const auto nickname = lead.nickname();
        // The nickname comes first, then the species name; with neither there is no talk.
        auto name = decode(nickname);
        if (!name) {
            const auto species = m_speciesNames.find(lead.species());
            if (species == m_speciesNames.end())
                return std::nullopt;
            name = species->second;
        }
        // Unlike the lead's name, an unreadable player name does not stop the talk: "You" takes
        // its place.
        const auto playerName = decode(memory.readBytes(block2, profile::SaveBlocks::playerNameLength));
        return Lead { *name, lead.friendship(), playerName.value_or("You") };
    } catch (const std::exception&) {
        // A read outside the captured memory or a record that is no Pokémon: no talk.
        return std::nullopt;
    }
}

} // namespace prylfeatures
