/*
 * Reads object events and sprite records from a memory snapshot. NativeSprites identifies the
 * player's sprite and turns sprites into occluders: spriteBounds finds the rectangle,
 * spriteObjects refines it into outlines with NativeSpriteSilhouette, and nativeObjects does so
 * for each active object. The follower functions report whether the game shows a follower of its
 * own, and whether the lead species falls outside the supported set. Everything is worked out
 * afresh from the snapshot passed in; only the species set is kept between calls.
 */
#include "PrylFeatures/world/NativeSprites.hpp"

#include "PrylFeatures/world/NativeSpriteSilhouette.hpp"
#include "PrylFeatures/world/WorldRAMReader.hpp"

#include <array>
#include <unordered_set>

namespace prylfeatures {

namespace {

using prylworld::FollowerOccluder;
using Layout = GameProfile::ObjectEventLayout;

constexpr std::uint32_t radicalRedFollowerBlock = 0x0203B818;
constexpr std::uint8_t followerLocalId = 0x32;
// Covers the highest offset requiresOverlay looks at, byte 75.
constexpr std::int64_t leadRecordBytes = 100;

// The index is not checked here; callers keep it from 0 to below Layout::count, or the address
// would fall outside the table.
std::uint32_t objectRecord(const GameProfile& profile, std::int64_t index)
{
    return profile.world.objectEvents + static_cast<std::uint32_t>(index * Layout::stride);
}

// As above, the caller checks the sprite number against spriteCount first.
std::uint32_t spriteRecord(const GameProfile& profile, std::int64_t sprite)
{
    return profile.world.sprites
        + static_cast<std::uint32_t>(sprite * GameProfile::WorldLayout::spriteStride);
}

// The field's offset and width come from the profile. A one-byte id is widened, so callers compare
// both kinds as 16-bit numbers.
std::optional<std::uint16_t> graphicsId(
    const GameProfile& profile, const WorldRAMReader& reader, std::uint32_t object)
{
    const auto& field = profile.world.objectEvent.graphicsId;
    const auto bytes = reader.read(object + static_cast<std::uint32_t>(field.offset), field.bytes);
    if (!bytes)
        return std::nullopt;
    return field.bytes == 1 ? u8(*bytes, 0) : u16(*bytes, 0);
}

// Attribute 0 bits 8-13: affine, object mode, mosaic and colour depth all plain.
bool plainAttributes(std::uint16_t attribute0)
{
    // The low byte and the shape bits are ignored: 0x8050 passes, while 0x0100 does not.
    return (attribute0 & 0x3F00) == 0;
}

} // namespace

NativeSprites::NativeSprites(GameProfile profile)
    : m_profile(std::move(profile))
{
}

// Cross-checks the two stored ids against the object and sprite records, and gives nothing if any
// read fails or any check disagrees.
std::optional<NativeSprites::PlayerIdentity> NativeSprites::playerIdentity(
    const prylcore::MemorySnapshot& memory) const
{
    const auto reader = WorldRAMReader::over(memory);
    const auto& world = m_profile.world;
    // The low three bits of the display control value are the background mode; a game that keeps a
    // copy of it must be in mode 0. Without a known copy the check is skipped.
    if (world.dispcntShadow) {
        const auto dispcnt = reader.read(*world.dispcntShadow, 2);
        if (!dispcnt || (u16(*dispcnt, 0) & 0x7) != 0)
            return std::nullopt;
    }
    const auto object = reader.byte(world.playerObjectEventId());
    const auto sprite = reader.byte(world.playerSpriteId());
    // Range checks come before the addresses are formed, as either byte may hold a stale or unset
    // id.
    if (!object || *object >= Layout::count || !sprite || *sprite >= GameProfile::WorldLayout::spriteCount)
        return std::nullopt;
    const auto record = objectRecord(m_profile, *object);
    const auto active = reader.byte(record);
    const auto objectSprite = reader.byte(record + static_cast<std::uint32_t>(world.objectEvent.spriteId));
    // The object must be active and name the same sprite as the player's sprite id, so a leftover
    // value in either place is refused. An unreadable sprite byte also compares unequal.
    if (!active || (*active & 1) == 0 || objectSprite != sprite)
        return std::nullopt;
    const auto graphics = graphicsId(m_profile, reader, record);
    const auto priority = reader.byte(world.spritePriorityByte(*sprite));
    const auto flags = reader.byte(world.spriteFlagsByte(*sprite));
    const auto attribute0 = reader.read(spriteRecord(m_profile, *sprite), 2);
    // Only the in-use bit of the flags is required; the invisible bit is not tested, so a hidden
    // player sprite still has an identity.
    if (!graphics || !priority || !flags || (*flags & 1) == 0 || !attribute0
        || !plainAttributes(u16(*attribute0, 0)))
        return std::nullopt;
    // Just the upper four bits of the byte read as priority are passed on: 0x58 gives 5.
    return PlayerIdentity { *object, *sprite, *graphics, static_cast<std::uint8_t>(*priority >> 4) };
}

// Computes the sprite's screen rectangle from its record, with the bottom edge as its foot line.
// No coverage is given, so the occluder stands for the full rectangle until spriteObjects refines
// it.
std::optional<FollowerOccluder> NativeSprites::spriteBounds(
    const prylcore::MemorySnapshot& memory, std::int64_t sprite, bool allowInvisible) const
{
    if (sprite < 0 || sprite >= GameProfile::WorldLayout::spriteCount)
        return std::nullopt;
    const auto reader = WorldRAMReader::over(memory);
    const auto record = reader.read(spriteRecord(m_profile, sprite), GameProfile::WorldLayout::spriteStride);
    if (!record)
        return std::nullopt;
    const auto flags = u8(*record, 62);
    // Bit 0 means the record is in use and bit 2 that the sprite is invisible. Unused records are
    // refused whatever allowInvisible says.
    if ((flags & 1) == 0 || (!allowInvisible && (flags & 4) != 0))
        return std::nullopt;
    const auto attribute0 = u16(*record, 0);
    const auto shape = attribute0 >> 14;
    // Shape 3 has no object size. Refusing it here, with size limited to two bits, is what allows
    // the result of objectSize to be dereferenced below.
    if (!plainAttributes(attribute0) || shape == 3)
        return std::nullopt;
    const auto size = u16(*record, 2) >> 14;
    const auto priority = (u16(*record, 4) >> 10) & 0x3;
    // Position, extra offset and corner offset are summed as signed values. With y 80, offset -2
    // and corner -16, the top is 62, and a 32-pixel-high sprite has its foot line at 94.
    auto x = s16(*record, 32) + s16(*record, 36) + s8(*record, 40);
    auto y = s16(*record, 34) + s16(*record, 38) + s8(*record, 41);
    // Bit 1 marks a sprite whose position also needs the shared coordinate offsets. If they cannot
    // be read there is no result, since the rectangle would be misplaced.
    if ((flags & 2) != 0) {
        const auto offsetX = reader.read(m_profile.world.spriteCoordOffsetX, 2);
        const auto offsetY = reader.read(m_profile.world.spriteCoordOffsetY, 2);
        if (!offsetX || !offsetY)
            return std::nullopt;
        x += s16(*offsetX, 0);
        y += s16(*offsetY, 0);
    }
    const auto [width, height] = *NativeSpriteSilhouette::objectSize(shape, size);
    // An unreadable player sprite id compares unequal, so the sprite then counts as someone
    // else's.
    const auto isLocalPlayer = reader.byte(m_profile.world.playerSpriteId()) == sprite;
    return FollowerOccluder::make(x, y, width, height, y + height, priority, std::nullopt, isLocalPlayer);
}

// Returns one occluder for each priority layer, a single rectangle when only the outline fails,
// and an empty list when even the bounds are unavailable.
std::vector<FollowerOccluder> NativeSprites::spriteObjects(const prylcore::MemorySnapshot& memory,
    std::int64_t sprite, bool allowInvisible, std::optional<std::span<const std::uint8_t>> rom) const
{
    auto bounds = spriteBounds(memory, sprite, allowInvisible);
    if (!bounds)
        return {};
    // The size comes from the same record, so it meets the decoder's demand that box and object
    // size agree. Palette indices are not requested, so the coverage holds only 0 and 1.
    const auto layers = NativeSpriteSilhouette::decode(memory, rom, spriteRecord(m_profile, sprite),
        bounds->width(), bounds->height(), false, allowInvisible);
    // An outline the decoder cannot rebuild still hides what lies behind its rectangle.
    if (!layers)
        return { std::move(*bounds) };
    std::vector<FollowerOccluder> objects;
    // The layers share position, size and foot line; only priority and coverage differ. A sprite
    // with pieces at priorities 1 and 2 gives two occluders over the same box. A layer that make
    // refuses is left out.
    for (const auto& layer : *layers)
        if (auto occluder = FollowerOccluder::make(bounds->x(), bounds->y(), bounds->width(),
                bounds->height(), bounds->footY(), layer.priority, layer.coverage, bounds->isLocalPlayer()))
            objects.push_back(std::move(*occluder));
    return objects;
}

// Walks the whole object table, the player's entry included, and skips entries that are inactive
// or unreadable, so one bad record does not lose the rest.
std::vector<FollowerOccluder> NativeSprites::nativeObjects(const prylcore::MemorySnapshot& memory,
    bool includeOffScreen, std::optional<std::span<const std::uint8_t>> rom) const
{
    const auto reader = WorldRAMReader::over(memory);
    std::vector<FollowerOccluder> objects;
    for (std::int64_t index = 0; index < Layout::count; ++index) {
        const auto record = objectRecord(m_profile, index);
        const auto head = reader.read(record, 2);
        const auto sprite
            = reader.byte(record + static_cast<std::uint32_t>(m_profile.world.objectEvent.spriteId));
        if (!head || (u8(*head, 0) & 1) == 0 || !sprite)
            continue;
        const auto screenFlags = u8(*head, 1);
        // Lets an invisible sprite through only if bit 0x40 is set and 0x20 is clear: flags of
        // 0x40 qualify, 0x60 do not. When false, the object is still tried, but its sprite must be
        // visible.
        const bool allowInvisible
            = includeOffScreen && (screenFlags & 0x40) != 0 && (screenFlags & 0x20) == 0;
        // The sprite number is used unchecked here because spriteBounds rejects one that is out of
        // range, which yields an empty list.
        for (auto& occluder : spriteObjects(memory, *sprite, allowInvisible, rom))
            objects.push_back(std::move(occluder));
    }
    return objects;
}

namespace NativeFollowerPresence {

// An empty result means memory could not settle the question, while absent means it was read and
// no follower was found. Callers should keep the two apart.
std::optional<State> state(const GameProfile& profile, const prylcore::MemorySnapshot& memory)
{
    const auto reader = WorldRAMReader::over(memory);
    const auto player = reader.byte(profile.world.playerObjectEventId());
    if (!player || *player >= Layout::count)
        return std::nullopt;
    const auto localIdOffset = static_cast<std::uint32_t>(profile.world.objectEvent.localId);
    // This game has a block naming its follower's object, so that branch answers directly and
    // never reaches the table scan below.
    if (profile.sha1 == GameProfile::radicalRed().sha1) {
        const auto block = reader.read(radicalRedFollowerBlock, 5);
        if (!block)
            return std::nullopt;
        // Byte 0 is the switch, byte 1 the object index and byte 4 the local id expected on that
        // object.
        if (u8(*block, 0) == 0)
            return State::disabled;
        const auto follower = u8(*block, 1);
        // An index outside the table or equal to the player's cannot be a follower. This also has
        // to precede the address calculation.
        if (follower >= Layout::count || follower == *player)
            return State::absent;
        const auto record = objectRecord(profile, follower);
        const auto active = reader.byte(record);
        const auto localId = reader.byte(record + localIdOffset);
        if (!active || !localId)
            return std::nullopt;
        // The slot may be free or taken by another object by now, so both the active bit and the
        // local id must agree with the block.
        if ((*active & 1) == 0 || *localId != u8(*block, 4))
            return State::absent;
        return shown(profile, memory, record);
    }
    for (std::int64_t index = 0; index < Layout::count; ++index) {
        if (index == *player)
            continue;
        const auto record = objectRecord(profile, index);
        const auto active = reader.byte(record);
        // An unreadable entry ends the scan without an answer, because the follower might have
        // been in it.
        if (!active)
            return std::nullopt;
        // An unreadable local id also compares unequal, so that object is passed over.
        if ((*active & 1) == 0 || reader.byte(record + localIdOffset) != followerLocalId)
            continue;
        const auto graphics = graphicsId(profile, reader, record);
        // The local id alone is not enough: the graphics id must also be from 240 to 255.
        // Otherwise the scan goes on, and the first object meeting both decides the state.
        if (graphics && *graphics >= 240 && *graphics <= 255)
            return shown(profile, memory, record);
    }
    return State::absent;
}

// Tells shown from hidden for an object the caller has already found to be the follower; it does
// not check the active bit itself.
std::optional<State> shown(
    const GameProfile& profile, const prylcore::MemorySnapshot& memory, std::uint32_t object)
{
    const auto reader = WorldRAMReader::over(memory);
    const auto screenFlags = reader.byte(object + 1);
    const auto sprite = reader.byte(object + static_cast<std::uint32_t>(profile.world.objectEvent.spriteId));
    if (!screenFlags || !sprite)
        return std::nullopt;
    // A sprite number out of range counts as hidden, and is caught before it is used to find the
    // flags byte.
    if ((*screenFlags & 0x20) != 0 || *sprite >= GameProfile::WorldLayout::spriteCount)
        return State::hidden;
    const auto flags = reader.byte(profile.world.spriteFlagsByte(*sprite));
    if (!flags)
        return std::nullopt;
    // The sprite must be in use (bit 0) and not invisible (bit 2): flags of 1 give shown, while 0,
    // 4 and 5 give hidden.
    return (*flags & 1) != 0 && (*flags & 4) == 0 ? State::shown : State::hidden;
}

} // namespace NativeFollowerPresence

namespace RadicalRedNativeFollowerArtwork {

// Looks the number up in a set built once, on the first call; C++ makes that initialisation happen
// once even with several threads.
bool supportsInternalSpecies(std::uint16_t species)
{
    static const std::unordered_set<std::uint16_t> supported = [] {
        // Pairs are inclusive at both ends: { 1, 9 } adds nine numbers and { 47, 47 } one. Keep
        // the array size equal to the number of rows: a larger size leaves { 0, 0 } pairs that
        // would add species 0, and a smaller one does not compile.
        constexpr std::array<std::array<std::uint16_t, 2>, 148> ranges { {
            { 1, 9 },
            { 25, 26 },
            { 34, 38 },
            { 41, 42 },
            { 47, 47 },
            { 55, 55 },
            { 59, 62 },
            { 65, 65 },
            { 72, 73 },
            { 80, 82 },
            { 94, 94 },
            { 104, 105 },
            { 113, 113 },
            { 115, 115 },
            { 121, 121 },
            { 129, 136 },
            { 143, 146 },
            { 149, 160 },
            { 162, 162 },
            { 166, 166 },
            { 169, 169 },
            { 171, 171 },
            { 179, 181 },
            { 184, 184 },
            { 186, 186 },
            { 194, 197 },
            { 212, 212 },
            { 216, 217 },
            { 235, 235 },
            { 242, 242 },
            { 248, 251 },
            { 277, 285 },
            { 287, 287 },
            { 309, 310 },
            { 321, 321 },
            { 324, 324 },
            { 329, 329 },
            { 331, 331 },
            { 334, 334 },
            { 367, 368 },
            { 376, 376 },
            { 394, 394 },
            { 397, 397 },
            { 400, 400 },
            { 404, 404 },
            { 406, 406 },
            { 410, 411 },
            { 440, 448 },
            { 451, 451 },
            { 455, 455 },
            { 458, 458 },
            { 460, 460 },
            { 481, 481 },
            { 495, 495 },
            { 498, 498 },
            { 501, 501 },
            { 505, 505 },
            { 507, 507 },
            { 513, 515 },
            { 517, 517 },
            { 519, 521 },
            { 523, 526 },
            { 528, 528 },
            { 532, 532 },
            { 536, 538 },
            { 546, 546 },
            { 548, 556 },
            { 583, 583 },
            { 587, 587 },
            { 606, 606 },
            { 608, 608 },
            { 644, 644 },
            { 650, 651 },
            { 662, 662 },
            { 688, 688 },
            { 690, 695 },
            { 698, 698 },
            { 700, 700 },
            { 713, 717 },
            { 720, 735 },
            { 757, 766 },
            { 782, 783 },
            { 789, 789 },
            { 808, 808 },
            { 814, 814 },
            { 824, 825 },
            { 828, 830 },
            { 834, 834 },
            { 839, 839 },
            { 842, 842 },
            { 845, 845 },
            { 848, 848 },
            { 852, 852 },
            { 862, 862 },
            { 865, 865 },
            { 868, 872 },
            { 875, 880 },
            { 884, 884 },
            { 886, 886 },
            { 888, 893 },
            { 895, 895 },
            { 898, 899 },
            { 905, 906 },
            { 912, 916 },
            { 918, 918 },
            { 921, 929 },
            { 931, 931 },
            { 934, 935 },
            { 937, 937 },
            { 939, 947 },
            { 964, 967 },
            { 976, 977 },
            { 985, 987 },
            { 995, 995 },
            { 1001, 1001 },
            { 1018, 1019 },
            { 1023, 1026 },
            { 1038, 1042 },
            { 1084, 1099 },
            { 1101, 1110 },
            { 1112, 1112 },
            { 1115, 1115 },
            { 1123, 1124 },
            { 1127, 1128 },
            { 1141, 1141 },
            { 1172, 1175 },
            { 1179, 1179 },
            { 1184, 1184 },
            { 1192, 1192 },
            { 1197, 1197 },
            { 1207, 1207 },
            { 1217, 1219 },
            { 1231, 1232 },
            { 1236, 1237 },
            { 1246, 1247 },
            { 1257, 1257 },
            { 1262, 1262 },
            { 1271, 1272 },
            { 1277, 1277 },
            { 1281, 1281 },
            { 1286, 1286 },
            { 1292, 1292 },
            { 1298, 1302 },
            { 1329, 1329 },
            { 1339, 1339 },
            { 1354, 1354 },
            { 1367, 1367 },
            { 1374, 1374 },
        } };
        std::unordered_set<std::uint16_t> species;
        // The counter has 16 bits, so no range may end at 65535: it would wrap to 0 and the loop
        // would not finish.
        for (const auto& [first, last] : ranges)
            for (auto number = first; number <= last; ++number)
                species.insert(number);
        return species;
    }();
    return supported.contains(species);
}

// Answers false whenever the lead cannot be read or does not qualify, so true always rests on a
// species number that was actually read. The addresses come from the Radical Red profile, so the
// snapshot must be of that game.
bool requiresOverlay(const prylcore::MemorySnapshot& memory)
{
    const auto& profile = GameProfile::radicalRed();
    const auto reader = WorldRAMReader::over(memory);
    const auto count = reader.byte(profile.party.count);
    // A count outside 1 to 6 means there is no usable party, so the lead record is not read.
    if (!count || *count < 1 || *count > 6)
        return false;
    const auto lead = reader.read(profile.party.party, leadRecordBytes);
    if (!lead)
        return false;
    const auto flags = u8(*lead, 19);
    // Byte 19 needs bit 1 set with bits 0 and 2 clear, so 2 passes while 0, 3 and 6 fail. Bit 6 of
    // byte 75 must be clear as well.
    if ((flags & 0x2) == 0 || (flags & 0x5) != 0 || (u8(*lead, 75) & 0x40) != 0)
        return false;
    const auto species = u16(*lead, 32);
    // Species 5 is in the set and gives false, while 10 is not and gives true. Numbers outside 1
    // to 1375 give false instead of counting as unsupported.
    return species >= 1 && species <= 1375 && !supportsInternalSpecies(species);
}

} // namespace RadicalRedNativeFollowerArtwork

} // namespace prylfeatures
