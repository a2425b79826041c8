/*
 * Works out how the first Pokémon of the party looks from a few reads of game memory. The
 * constructor copies the species and gender tables out of the image, and read then indexes both by
 * the game's internal species number. read goes from cheap tests to dearer ones: the profile, the
 * party count, the map and idle state, and last the party record. A failed read or an implausible
 * value ends in no follower rather than a guess.
 */
#include "PrylFeatures/world/GameFollowerReader.hpp"

#include "PrylFeatures/profiles/InclementEmeraldAddresses.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"
#include "PrylFeatures/profiles/ReduxAddresses.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/world/WorldCapabilities.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <algorithm>
#include <exception>
#include <variant>

namespace prylfeatures {

namespace {

// Where the cartridge is mapped in the console's address space; subtracting it from a table's
// address gives the offset in the image.
constexpr std::uint32_t romBase = 0x08000000;
constexpr std::int64_t unknownGameSpecies = 252;
constexpr std::int64_t unownNational = 201;

// The position is an offset in the image, unlike SpeciesSource::table, which is a mapped address.
// A species' ratio lies at fileOffset + species * recordSize + ratioOffset: for Emerald's species
// 1 that is 0x3203CC + 28 + 16 = 0x3203F8.
struct GenderRatioSource {
    std::uint32_t fileOffset;
    std::int64_t recordSize;
    std::int64_t ratioOffset;
    std::int64_t speciesCount;
};

// `entries` leaves out species 0, which the game's table does not hold. A national number above
// lastNational is treated as unknown.
struct SpeciesSource {
    std::uint32_t table = 0;
    std::int64_t entries = 0;
    std::int64_t lastNational = 386;
    std::optional<GenderRatioSource> ratios;
};

// The three hacks are matched by hash and use their own addresses; other games go through the menu
// layout of their profile. No layout means no source, which leaves both tables empty and makes
// read refuse each lead.
std::optional<SpeciesSource> speciesSource(const GameProfile& profile)
{
    const auto is = [&](const GameProfile& verified) { return profile.sha1 == verified.sha1; };
    if (is(GameProfile::inclementEmerald())) {
        using A = InclementEmeraldAddresses;
        return SpeciesSource { A::gSpeciesToNationalPokedexNum, A::numSpecies - 1, 493,
            GenderRatioSource {
                A::gBaseStats - romBase, A::speciesInfoStride, A::speciesInfoGenderRatio, A::numSpecies } };
    }
    if (is(GameProfile::redux())) {
        using A = ReduxAddresses;
        return SpeciesSource { A::gSpeciesToNationalPokedexNum, A::numSpecies - 1, 493,
            GenderRatioSource {
                A::gSpeciesInfo - romBase, A::speciesInfoStride, A::speciesInfoGenderRatio, A::numSpecies } };
    }
    // Without gender ratios a lead of this game is reported as not female.
    if (is(GameProfile::radicalRed()))
        return SpeciesSource { RadicalRedAddresses::gSpeciesToNationalPokedexNum,
            RadicalRedAddresses::numSpecies - 1, 493, std::nullopt };
    const auto& layouts = GameTextReader::menuLayouts();
    const auto layout = layouts.find(profile.readAloud.menus);
    if (layout == layouts.end())
        return std::nullopt;
    // The cap of 411 entries covers species 1 to 411, which agrees with the 412 ratio records
    // below, where species 0 is counted.
    SpeciesSource source { layout->second.speciesToNationalDex,
        std::min<std::int64_t>(layout->second.speciesCount - 1, 411), 386, std::nullopt };
    if (is(GameProfile::fireRed()) || is(GameProfile::liquidCrystal()))
        source.ratios = GenderRatioSource { 0x254784, 28, 16, 412 };
    else if (is(GameProfile::emerald()))
        source.ratios = GenderRatioSource { 0x3203CC, 28, 16, 412 };
    return source;
}

// Puts a 0 in front of the game's entries so that the index equals the internal species number:
// the first entry in the image belongs to species 1. The result has one element more than
// source.entries, or none when the table does not fit.
std::vector<std::int64_t> nationalTable(const SpeciesSource& source, std::span<const std::uint8_t> rom)
{
    // An address below the cartridge's start would wrap round in the unsigned subtraction that
    // follows.
    if (source.table < romBase || source.entries < 1)
        return {};
    const std::uint64_t offset = source.table - romBase;
    if (offset + 2 * static_cast<std::uint64_t>(source.entries) > rom.size())
        return {};
    std::vector<std::int64_t> table { 0 };
    for (std::int64_t entry = 0; entry < source.entries; ++entry) {
        const auto at = offset + 2 * static_cast<std::uint64_t>(entry);
        // Entries are little-endian 16-bit numbers: the bytes 0x81 0x01 give 0x0181, which is 385.
        const std::int64_t national = rom[at] | (rom[at + 1] << 8);
        // An entry out of range becomes 0 instead of being dropped, since dropping it would shift
        // the index of each species after it.
        table.push_back(national >= 1 && national <= source.lastNational ? national : 0);
    }
    return table;
}

std::optional<std::vector<std::uint8_t>> ratioTable(
    const GenderRatioSource& source, std::span<const std::uint8_t> rom)
{
    // The test covers whole records, so the reads in the loop stay inside the image as long as
    // ratioOffset is smaller than recordSize.
    if (source.fileOffset + static_cast<std::uint64_t>(source.recordSize * source.speciesCount) > rom.size())
        return std::nullopt;
    std::vector<std::uint8_t> ratios;
    for (std::int64_t species = 0; species < source.speciesCount; ++species)
        ratios.push_back(rom[source.fileOffset
            + static_cast<std::uint64_t>(species * source.recordSize + source.ratioOffset)]);
    return ratios;
}

// What the two decoders have in common: the species picks the table entries, and the personality
// and trainer ID decide form, gender and shininess.
struct LeadRecord {
    std::int64_t species;
    std::uint32_t personality;
    std::uint32_t trainerId;
};

// Bit 1 of the flags byte must be set and bits 0 and 2 clear, so 0x02 passes and 0x06 does not.
// The egg bit inside the data, bit 30 of the word at 72, is tested as well.
std::optional<LeadRecord> plaintextLead(const WorldBytes& record)
{
    const auto flags = u8(record, 19);
    if ((flags & 0x02) == 0 || (flags & 0x05) != 0 || (u32(record, 72) & (1U << 30)) != 0)
        return std::nullopt;
    return LeadRecord { u16(record, 32), u32(record, 0), u32(record, 4) };
}

// A record whose stored checksum differs from the computed one is refused, which catches one read
// while only partly written. Exceptions become an empty result, so read has a single kind of
// failure to handle.
std::optional<LeadRecord> encryptedLead(const WorldBytes& record)
{
    try {
        const pryltrade::PartyMon mon(record);
        if (!mon.hasSpecies() || mon.isBadEgg() || mon.isEgg() || mon.hasEggPayload()
            || mon.checksum() != mon.computedChecksum())
            return std::nullopt;
        return LeadRecord { mon.species(), mon.personality(), mon.otId() };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Joins the lowest two bits of each personality byte, highest byte first, and takes the remainder
// by 28. For 0x01020301 the pairs are 1, 2, 3 and 1, which make 64 + 32 + 12 + 1 = 109, and 109 %
// 28 is letter 25.
std::int64_t unownLetter(std::uint32_t personality)
{
    const auto bits = [&](int from) { return (personality >> from) & 0x3; };
    return static_cast<std::int64_t>((bits(24) << 6) | (bits(16) << 4) | (bits(8) << 2) | bits(0)) % 28;
}

} // namespace

GameFollowerReader::GameFollowerReader(
    const GameProfile& profile, std::optional<std::span<const std::uint8_t>> romData)
    : m_profile(profile)
    , m_enabled(WorldCapabilities(profile).followerRead)
    , m_borrowedMaps(profile.party.borrowedPartyMaps)
{
    // Isolated maps are handled like maps with a borrowed party, so the one lookup in idleOnOwnMap
    // serves both.
    m_borrowedMaps.insert(profile.visibility.isolatedMaps.begin(), profile.visibility.isolatedMaps.end());
    if (!romData) {
        for (std::int64_t species = 0; species < unknownGameSpecies; ++species)
            m_nationalSpecies.push_back(species);
        return;
    }
    const auto source = speciesSource(profile);
    if (!source)
        return;
    m_nationalSpecies = nationalTable(*source, *romData);
    if (source->ratios)
        m_genderRatios = ratioTable(*source->ratios, *romData);
}

std::optional<prylworld::FollowerAppearance> GameFollowerReader::read(
    const prylcore::MemorySnapshot& memory) const
{
    return read(WorldRAMReader::over(memory));
}

bool GameFollowerReader::idleOnOwnMap(const WorldRAMReader& reader) const
{
    const auto block1 = reader.saveBlock(m_profile.saveBlocks.block1);
    if (!block1)
        return false;
    const auto map = reader.read(*block1 + GameProfile::SaveBlocks::location, 2);
    if (!map || m_borrowedMaps.contains({ s8(*map, 0), s8(*map, 1) }))
        return false;
    const auto callback2 = reader.word(m_profile.main.callback2());
    const auto inBattle = reader.byte(m_profile.main.inBattleByte);
    const auto locked = reader.byte(m_profile.idle.lockFieldControls);
    const auto script = reader.byte(m_profile.idle.scriptContextStatus);
    // An empty optional never equals a number, so a lock or script byte that could not be read
    // counts as not idle.
    return callback2 == m_profile.main.overworldCB2 && inBattle && (*inBattle & 0x02) == 0 && locked == 0
        && script == 2;
}

std::optional<prylworld::FollowerAppearance> GameFollowerReader::read(const WorldRAMReader& reader) const
{
    using MonCodec = GameProfile::MonCodec;
    if (std::holds_alternative<MonCodec::Expansion>(m_profile.mon.value) || !m_enabled)
        return std::nullopt;
    const bool plaintext = std::holds_alternative<MonCodec::Gen3Plaintext>(m_profile.mon.value);
    const auto count = reader.byte(m_profile.party.count);
    // A party holds one to six Pokémon; another count means the party data is not in a usable
    // state.
    if (!count || *count < 1 || *count > 6)
        return std::nullopt;
    // A game without such maps skips the idle test altogether. Elsewhere the party is read only
    // while the player is idle on a map of his own, since the party in memory may otherwise belong
    // to someone else.
    if (!m_borrowedMaps.empty() && !idleOnOwnMap(reader))
        return std::nullopt;
    const auto record = reader.read(m_profile.party.party, pryltrade::PartyMon::size);
    if (!record)
        return std::nullopt;
    const auto lead = plaintext ? plaintextLead(*record) : encryptedLead(*record);
    // Species 0 is refused, and so is a number beyond the table. An empty table has size 0 and
    // refuses them all.
    if (!lead || lead->species < 1 || lead->species >= static_cast<std::int64_t>(m_nationalSpecies.size()))
        return std::nullopt;
    const auto national = m_nationalSpecies[static_cast<std::size_t>(lead->species)];
    const auto form = national == unownNational ? unownLetter(lead->personality) : 0;
    bool female = false;
    if (m_genderRatios && lead->species < static_cast<std::int64_t>(m_genderRatios->size())) {
        const auto ratio = (*m_genderRatios)[static_cast<std::size_t>(lead->species)];
        // Ratio 254 means female only and 255 no gender. Otherwise the personality's low byte
        // decides: with ratio 127, a low byte of 80 is female and 200 is not.
        female = ratio == 254 || (ratio != 255 && (lead->personality & 0xFF) < ratio);
    }
    const auto mixed = lead->personality ^ lead->trainerId;
    // The four 16-bit halves of personality and trainer ID are combined by XOR, and a result below
    // 8 is shiny. Personality 0x12345678 with trainer ID 0x1234567B leaves 3, so it is shiny.
    const bool shiny = ((mixed >> 16) ^ (mixed & 0xFFFF)) < 8;
    return prylworld::FollowerAppearance::make(national, form, shiny, female);
}

} // namespace prylfeatures
