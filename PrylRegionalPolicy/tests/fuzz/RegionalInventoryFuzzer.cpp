#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRegionalPolicy/RegionalNativeInventory.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

using namespace prylregionalpolicy;

constexpr std::size_t chunkBytes = 2 + RegionalNativeInventory::boxRecordBytes;
constexpr std::uint16_t unsealed = 0x8000;

// One chunk's record: its 80 bytes taken as a plain record and encrypted with the checksum sealed by the
// retail codec, so that inputs reach the checks behind the checksum; an unsealed one stays as it came.
std::array<std::uint8_t, RegionalNativeInventory::boxRecordBytes> recordOf(
    bool sealed, const std::uint8_t* bytes)
{
    std::array<std::uint8_t, RegionalNativeInventory::boxRecordBytes> record {};
    std::copy_n(bytes, record.size(), record.begin());
    if (!sealed)
        return record;
    prylfeatures::PlainMonRecord plain;
    std::ranges::copy(record, plain.bytes.begin());
    const auto encoded = prylfeatures::MonRecordCodec::encode(
        prylfeatures::profile::MonCodec { prylfeatures::profile::MonCodec::Gen3 {} }, plain);
    std::copy_n(encoded.begin(), record.size(), record.begin());
    return record;
}

} // namespace

// The first byte is the party count (7 is out of range); then chunks of a 16-bit little-endian selector
// and an 80-byte record. The selector's low 15 bits modulo 426 pick party slot 0 to 5 or PC index 0 to 419,
// its top bit leaves the record unsealed. An inventory is refused with a RegionalManifestError, or holds
// records with pairwise distinct identity keys and has a fingerprint.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> party(RegionalNativeInventory::partyBytes);
    std::vector<std::uint8_t> pc(RegionalNativeInventory::pcBytes);
    for (std::size_t offset = 1; offset + chunkBytes <= size; offset += chunkBytes) {
        const auto selector = static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
        const auto record = recordOf(!(selector & unsealed), data + offset + 2);
        const std::size_t slot = (selector & ~unsealed)
            % (RegionalHoldingLocation::partySlots + RegionalHoldingLocation::pcSlots);
        const bool inParty = slot < RegionalHoldingLocation::partySlots;
        const std::size_t at = inParty
            ? slot * RegionalNativeInventory::partyRecordBytes
            : (slot - RegionalHoldingLocation::partySlots) * RegionalNativeInventory::boxRecordBytes;
        std::ranges::copy(record, (inParty ? party : pc).begin() + static_cast<std::ptrdiff_t>(at));
    }
    try {
        const RegionalNativeInventory inventory(party, data[0] % 8, pc);
        std::unordered_set<RegionalIdentityKey, RegionalIdentityKeyHash> keys;
        for (const auto& [location, record] : inventory.records())
            if (!keys.insert(record.key).second)
                std::abort();
        if (inventory.provenanceFingerprint().size() != 64)
            std::abort();
    } catch (const RegionalManifestError&) {
    }
    return 0;
}
