/*
 * Turns one frame of game memory into the presence the player publishes. sample() takes the state
 * bytes first, then the map, the player's object event, the trainer and the party, and builds a
 * presence only at the end, when nothing has ruled one out. Each stage writes to the sample as it
 * goes, so a sample without a presence can still carry flags, lineage and party. party() keeps its
 * last good result in m_lastOwnParty, so the outcome can depend on earlier samples.
 */
#include "PrylFeatures/world/OwnedPresenceReader.hpp"

#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace prylfeatures {

namespace {

constexpr std::int64_t partyRecordBytes = 100;
constexpr std::int64_t partySlots = 6;

// {33, 45} becomes "33.45" and an empty list becomes "". Testing for empty text is enough to place
// the dots, since to_string never yields an empty string.
std::string joined(const std::vector<std::int64_t>& values)
{
    std::string text;
    for (const auto value : values) {
        if (!text.empty())
            text += '.';
        text += std::to_string(value);
    }
    return text;
}

// The result times 12 is the block's byte offset in the decoded data: a block in third place
// starts at 24. An order without the block would give 4, past the last block.
std::int64_t position(const std::array<MonSubstructure, 4>& order, MonSubstructure which)
{
    return std::ranges::find(order, which) - order.begin();
}

} // namespace

// A record is a 32-byte header, four 12-byte blocks that may be encrypted and shuffled, and from
// byte 80 values stored in the clear, which is why level and stats come from `record` and not from
// `data`.
std::optional<PresencePartyMon> PresencePartyMon::make(std::span<const std::uint8_t> bytes, bool plaintext)
{
    // The length is tested first because the flag byte is read straight from the span. Bit 1 of
    // byte 19 says that the slot holds a species.
    if (bytes.size() != partyRecordBytes || (bytes[19] & 0x02) == 0)
        return std::nullopt;
    const WorldBytes record(bytes.begin(), bytes.end());
    const auto personality = u32(record, 0);
    // The key is the personality XORed with the trainer id word behind it. A key of 0 leaves
    // plaintext words as they are.
    const std::uint32_t key = plaintext ? 0 : personality ^ u32(record, 4);
    WorldBytes data;
    for (std::int64_t word = 0; word < 12; ++word) {
        const auto value = u32(record, 32 + 4 * word) ^ key;
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // The personality also selects how the four blocks are shuffled; plaintext records use the
    // fixed order for 0.
    const auto order = MonRecordCodec::substructureOrder(plaintext ? 0 : personality);
    const auto growth = 12 * position(order, MonSubstructure::growth);
    const auto attacks = 12 * position(order, MonSubstructure::attacks);
    PresencePartyMon mon;
    mon.species = u16(data, growth);
    mon.item = u16(data, growth + 2);
    for (std::int64_t slot = 0; slot < 4; ++slot) {
        // Empty slots are dropped, so an index in `moves` is not a slot number: 33, 0, 45, 0 gives
        // {33, 45}.
        if (const auto move = u16(data, attacks + 2 * slot); move != 0)
            mon.moves.push_back(move);
    }
    mon.level = u8(record, 84);
    for (std::int64_t stat = 0; stat < 6; ++stat)
        mon.stats.push_back(u16(record, 88 + 2 * stat));
    mon.nature = personality % 25;
    return mon;
}

// For example "25:12:0:33.45:34.20.15.28.18.17:2". Without moves the fourth field is empty but its
// colons stay, so the field count does not change.
std::string PresencePartyMon::wire() const
{
    return std::to_string(species) + ':' + std::to_string(level) + ':' + std::to_string(item) + ':'
        + joined(moves) + ':' + joined(stats) + ':' + std::to_string(nature);
}

// The bytes every sample starts from.
struct OwnedPresenceReader::Basics {
    std::uint8_t inBattle;
    std::uint8_t lockFieldControls;
    std::uint32_t callback2;
};

OwnedPresenceReader::OwnedPresenceReader(
    GameProfile profile, WorldCapabilities capabilities, std::optional<GameFollowerReader> followerReader)
    : m_profile(std::move(profile))
    , m_capabilities(capabilities)
    , m_followerReader(std::move(followerReader))
{
    if (!m_profile.playerArt.drawsEachCharacter)
        return;
    // Indexes the acro bike animations by graphics id, so that sample() can tell a wheelie from
    // the graphics and animation number alone. It walks m_profile because the parameter has been
    // moved from.
    for (const auto& [key, character] : m_profile.playerArt.characters) {
        for (const auto& state : character.states) {
            if (state.kind == WorldConfiguration::PlayerArt::StateKind::acroBike)
                m_wheelieAnims[state.graphicsId] = state.wheelieAnims;
        }
    }
}

OwnedPresenceReader::Sample OwnedPresenceReader::sample(const WorldRAMReader& reader)
{
    Sample sample;
    if (!m_capabilities.presenceReader)
        return sample;
    const auto& world = m_profile.world;
    const auto inBattle = reader.byte(m_profile.main.inBattleByte);
    const auto locked = reader.byte(m_profile.idle.lockFieldControls);
    const auto fade = reader.byte(world.paletteFadeActive);
    const auto callback2 = reader.word(m_profile.main.callback2());
    // Returning here leaves the defaults, busy and without a presence, so an unreadable frame
    // counts as busy.
    if (!inBattle || !locked || !fade || !callback2)
        return sample;
    const Basics basics { *inBattle, *locked, *callback2 };
    sample.isOnOverworldScreen = *callback2 == m_profile.main.overworldCB2;
    if (const auto& screens = m_profile.visibility.frlg) {
        const auto questLog = reader.byte(screens->questLogState);
        if (!questLog)
            return sample;
        // Masking bit 0 accepts the states 2 and 3: 3 & 0xFE is 2, while 1 gives 0.
        sample.questLog = (*questLog & 0xFE) == 2;
    }
    sample.busy = *locked != 0 || (*inBattle & 0x02) != 0 || sample.questLog || (*fade & 0x80) != 0;

    std::optional<GameProfile::MapKey> map;
    if (const auto block1 = reader.saveBlock(m_profile.saveBlocks.block1)) {
        if (const auto location = reader.read(*block1 + GameProfile::SaveBlocks::location, 2))
            map = GameProfile::MapKey { s8(*location, 0), s8(*location, 1) };
    }
    sample.isolated = map && m_profile.visibility.isolatedMaps.contains(*map);

    std::optional<WorldBytes> record;
    const auto objectEventId = reader.byte(world.playerObjectEventId());
    // The id indexes the object event array, so one out of range must not become an address.
    if (objectEventId && *objectEventId < GameProfile::ObjectEventLayout::count)
        record = reader.read(world.objectEvents + *objectEventId * GameProfile::ObjectEventLayout::stride,
            GameProfile::ObjectEventLayout::stride);
    sample.playerIsOnMap = record && (u8(*record, 0) & 0x01) != 0;

    std::string trainerName;
    std::int64_t gender = 0;
    readTrainer(reader, sample, trainerName, gender);

    // The party, like the lineage and the follower, is filled in before the checks below, so a
    // busy sample has it too. The call can also change m_lastOwnParty.
    for (const auto& mon : party(reader, basics, map)) {
        sample.party.push_back(std::to_string(mon.species) + ':' + std::to_string(mon.level));
        sample.partyDetails.push_back(mon.wire());
    }
    if (m_followerReader)
        sample.followerLead = m_followerReader->read(reader);

    if (sample.busy || sample.isolated || !sample.playerIsOnMap || !record || !map)
        return sample;
    const auto spriteId = u8(*record, world.objectEvent.spriteId);
    const bool spriteKnown = spriteId < GameProfile::WorldLayout::spriteCount;
    // Stands in when the sprite id is out of range or its byte cannot be read.
    std::int64_t priority = 2;
    if (spriteKnown) {
        if (const auto byte = reader.byte(world.spritePriorityByte(spriteId)))
            priority = (*byte >> 2) & 0x03;
    }
    std::optional<std::int64_t> avatar;
    bool wheelie = false;
    if (m_profile.playerArt.drawsEachCharacter) {
        const auto& graphics = world.objectEvent.graphicsId;
        avatar = graphics.bytes == 2 ? u16(*record, graphics.offset) : u8(*record, graphics.offset);
        const auto anims = m_wheelieAnims.find(*avatar);
        if (anims != m_wheelieAnims.end() && spriteKnown) {
            const auto anim = reader.byte(world.spriteAnimNumByte(spriteId));
            wheelie = anim && anims->second.contains(*anim);
        }
    }
    sample.presence = prylworld::PrylPresence { .mapGroup = map->group,
        .mapNum = map->num,
        .x = s16(*record, GameProfile::ObjectEventLayout::currentCoords),
        .y = s16(*record, GameProfile::ObjectEventLayout::currentCoords + 2),
        .facing = u8(*record, GameProfile::ObjectEventLayout::facingDirection) & 0x0F,
        .inOverworld = true,
        .trainerName = trainerName,
        .party = sample.party,
        .partyDetails = sample.partyDetails,
        .priority = priority,
        .gender = gender,
        .avatar = avatar,
        .wheelie = wheelie,
        .follower = sample.followerLead };
    return sample;
}

void OwnedPresenceReader::readTrainer(
    const WorldRAMReader& reader, Sample& sample, std::string& name, std::int64_t& gender) const
{
    const auto& blocks = m_profile.saveBlocks;
    const auto block2 = reader.saveBlock(blocks.block2);
    if (!block2)
        return;
    // One read has to reach both the name and the gender byte, hence the larger of the two
    // lengths. A failed read leaves the caller's empty name and gender 0.
    const auto nameLength = static_cast<std::int64_t>(GameProfile::SaveBlocks::playerNameLength);
    const auto head = reader.read(*block2 + GameProfile::SaveBlocks::playerName,
        std::max<std::int64_t>(nameLength, std::int64_t { blocks.gender } + 1));
    if (head) {
        name = GameTextReader::decodeText(std::span(*head).first(nameLength));
        gender = u8(*head, blocks.gender) == 1 ? 1 : 0;
    }
    if (const auto trainerId = reader.read(*block2 + blocks.trainerId, 4)) {
        std::string lineage;
        for (const auto byte : *trainerId) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            lineage += digits;
        }
        sample.lineage = lineage;
    }
}

std::vector<PresencePartyMon> OwnedPresenceReader::party(
    const WorldRAMReader& reader, const Basics& basics, const std::optional<GameProfile::MapKey>& map)
{
    using MonCodec = GameProfile::MonCodec;
    if (std::holds_alternative<MonCodec::Expansion>(m_profile.mon.value) || !m_capabilities.partySummary)
        return {};
    const bool plaintext = std::holds_alternative<MonCodec::Gen3Plaintext>(m_profile.mon.value);
    // Maps where the party in memory may not be the player's own. With none in the profile there
    // is nothing to protect, and the party is read afresh in each sample.
    auto guarded = m_profile.party.borrowedPartyMaps;
    guarded.insert(m_profile.visibility.isolatedMaps.begin(), m_profile.visibility.isolatedMaps.end());
    if (guarded.empty())
        return readParty(reader, plaintext).value_or(std::vector<PresencePartyMon>());
    // An unknown map is treated like a guarded one. The kept party is forgotten, so it cannot
    // reappear after the player leaves such a map.
    if (!map || guarded.contains(*map)) {
        m_lastOwnParty.clear();
        return {};
    }
    // The party is read only while the overworld runs with no lock, battle or script. A status
    // byte that cannot be read compares unequal to 2 and so counts as not idle.
    const bool idle = basics.lockFieldControls == 0 && (basics.inBattle & 0x02) == 0
        && basics.callback2 == m_profile.main.overworldCB2
        && reader.byte(m_profile.idle.scriptContextStatus) == 2;
    if (!idle)
        return m_lastOwnParty;
    // A failed read reports no party for this sample but leaves m_lastOwnParty untouched for later
    // ones.
    auto read = readParty(reader, plaintext);
    if (!read)
        return {};
    m_lastOwnParty = std::move(*read);
    return m_lastOwnParty;
}

std::optional<std::vector<PresencePartyMon>> OwnedPresenceReader::readParty(
    const WorldRAMReader& reader, bool plaintext) const
{
    const auto bytes = reader.read(m_profile.party.party, partySlots * partyRecordBytes);
    if (!bytes)
        return std::nullopt;
    std::vector<PresencePartyMon> party;
    for (std::int64_t slot = 0; slot < partySlots; ++slot) {
        const auto record
            = std::span(*bytes).subspan(static_cast<std::size_t>(slot * partyRecordBytes), partyRecordBytes);
        // Slots that do not decode are skipped, so the list closes up and its indices are not
        // party slots.
        if (auto mon = PresencePartyMon::make(record, plaintext))
            party.push_back(std::move(*mon));
    }
    return party;
}

} // namespace prylfeatures
