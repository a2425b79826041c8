/*
 * Turns raw party and PC bytes into records filed by slot. For each slot, record() tests the
 * flags, decrypts a padded copy to check it, and builds the identity key from the unencrypted
 * header and the decrypted misc substructure. The constructor runs it over the slots and then
 * refuses duplicate keys. From the finished map, provenanceFingerprint() derives a digest that
 * does not depend on slots.
 */
#include "PrylRegionalPolicy/RegionalNativeInventory.hpp"

#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace prylregionalpolicy {
namespace {

constexpr auto inventoryChanged = RegionalManifestError::Case::inventoryChanged;

constexpr std::uint8_t badEggFlag = 1 << 0;
constexpr std::uint8_t speciesPresentFlag = 1 << 1;
constexpr std::uint8_t eggFlag = 1 << 2;
constexpr std::size_t flagsOffset = 19;
constexpr std::size_t languageOffset = 18;
constexpr std::size_t trainerNameOffset = 20;
constexpr std::size_t trainerNameBytes = 7;
constexpr std::uint16_t lastSpecies = 411;
// Bit 30 marks an egg. The mask below keeps bits 0 to 29, so neither this bit nor bit 31 reaches
// the key.
constexpr std::uint32_t eggIndividualValueBit = 1u << 30;
constexpr std::uint32_t individualValues = (1u << 30) - 1;

// The retail layout: substructures ordered by personality and encrypted. Decoding consults only the layout.
const prylfeatures::profile::MonCodec retailRecords { prylfeatures::profile::MonCodec::Gen3 {} };

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Little-endian: 04 03 02 01 reads as 0x01020304. The top byte is cast first because it would
    // otherwise be shifted as a signed int, into the sign bit from 0x80 up.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

} // namespace

std::optional<RegionalNativeInventory::Record> RegionalNativeInventory::record(
    std::span<const std::uint8_t> bytes, bool required)
{
    const std::uint8_t flags = bytes[flagsOffset];
    // Tested before the bad egg flag, checksum and species, so those apply to occupied slots only.
    // An empty slot is normal in the PC but a failure where the party count promises a record.
    if (!(flags & speciesPresentFlag)) {
        require(!required, inventoryChanged);
        return std::nullopt;
    }
    require(!(flags & badEggFlag), inventoryChanged);
    // The codec reads whole party records; a box record is the first 80 bytes of one.
    std::array<std::uint8_t, partyRecordBytes> padded {};
    std::ranges::copy(bytes, padded.begin());
    const prylfeatures::PlainMonRecord plain = prylfeatures::MonRecordCodec::decode(retailRecords, padded);
    require(plain.computedChecksum() == plain.storedChecksum(), inventoryChanged);
    require(plain.species() >= 1 && plain.species() <= lastSpecies, inventoryChanged);
    const auto misc = plain.substructure(prylfeatures::MonSubstructure::misc);
    const std::uint32_t individualValueWord = read32(misc, 4);

    Record made {};
    std::ranges::copy(bytes, made.bytes.begin());
    // Either mark is enough: the flag in the unencrypted header or the bit in the encrypted data.
    made.egg = (flags & eggFlag) || (individualValueWord & eggIndividualValueBit);
    // Fills the key in order: 8 bytes of personality and trainer id, 7 of name, 1 of language, 4
    // of individual values, 3 from misc and a zero, 24 in all. Changing the order or a width would
    // break the match with the key the running game builds.
    auto key = made.key.begin();
    key = std::ranges::copy(bytes.first(8), key).out;
    key = std::ranges::copy(bytes.subspan(trainerNameOffset, trainerNameBytes), key).out;
    *key++ = bytes[languageOffset];
    const std::uint32_t keyed = individualValueWord & individualValues;
    for (int shift = 0; shift < 32; shift += 8)
        *key++ = static_cast<std::uint8_t>(keyed >> shift);
    *key++ = misc[2];
    *key++ = misc[3];
    *key++ = misc[1];
    *key = 0;
    return made;
}

RegionalNativeInventory::RegionalNativeInventory(
    std::span<const std::uint8_t> party, int partyCount, std::span<const std::uint8_t> pc)
{
    // Must come first, since the subspan calls below do not check their bounds.
    require(party.size() == partyBytes && partyCount >= 0 && partyCount <= RegionalHoldingLocation::partySlots
            && pc.size() == pcBytes,
        inventoryChanged);
    // Dereferencing is sound because a required record throws instead of coming back empty. Slot 2
    // starts at byte 200 and reads 200 to 279, leaving out the last 20 bytes of its party record.
    for (int slot = 0; slot < partyCount; ++slot)
        m_records.emplace(RegionalHoldingLocation::party(slot),
            *record(party.subspan(slot * partyRecordBytes, boxRecordBytes), true));
    for (int index = 0; index < RegionalHoldingLocation::pcSlots; ++index) {
        if (auto found = record(pc.subspan(index * boxRecordBytes, boxRecordBytes), false))
            m_records.emplace(RegionalHoldingLocation::pc(index), std::move(*found));
    }
    // The map is filed by location, so it cannot notice one key in two slots; this set does.
    std::unordered_set<RegionalIdentityKey, RegionalIdentityKeyHash> keys;
    for (const auto& [location, found] : m_records)
        require(keys.insert(found.key).second, RegionalManifestError::Case::ambiguousIdentity);
}

std::string RegionalNativeInventory::provenanceFingerprint() const
{
    std::vector<std::array<std::uint8_t, 25>> rows;
    for (const auto& [location, found] : m_records) {
        std::array<std::uint8_t, 25>& row = rows.emplace_back();
        std::ranges::copy(found.key, row.begin());
        row.back() = found.egg ? 1 : 0;
    }
    // The map iterates in no defined order, so without sorting the same Pokémon could give
    // different digests. Each row is the 24 key bytes and one egg byte.
    std::ranges::sort(rows);
    std::vector<std::uint8_t> joined;
    for (const auto& row : rows)
        joined.insert(joined.end(), row.begin(), row.end());
    return RegionalDigest::sha256(joined);
}

} // namespace prylregionalpolicy
