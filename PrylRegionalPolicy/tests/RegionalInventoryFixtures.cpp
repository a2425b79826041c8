/*
 * Builds game memory and the manifest that matches it, so that tests can compare the two.
 * boxRecord() encodes a Mon, GameAreas::place() copies the record into the party or PC bytes, and
 * inventory() reads those areas back. holdingsOf() turns that inventory into reply JSON, which
 * manifestOf() seals and decodes like a service's reply.
 */
#include "PrylRegionalPolicy/tests/RegionalInventoryFixtures.hpp"

#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"

#include <algorithm>

namespace prylregionalpolicy::fixtures {
namespace {

void write(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value, int count)
{
    // Lowest byte first: 0x01020304 with count 4 is stored as 04 03 02 01. The count can't exceed
    // 4, the width of `value`.
    for (int index = 0; index < count; ++index)
        bytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

} // namespace

std::array<std::uint8_t, 80> boxRecord(const Mon& mon)
{
    prylfeatures::PlainMonRecord plain;
    write(plain.bytes, 0, mon.personality, 4);
    write(plain.bytes, 4, mon.trainer, 4);
    plain.bytes[18] = mon.language;
    plain.bytes[19] = mon.flags;
    std::ranges::copy(mon.trainerName, plain.bytes.begin() + 20);
    write(plain.substructure(prylfeatures::MonSubstructure::growth), 0, mon.species, 2);
    // A view into `plain`, so these writes change the record itself and must come before it is
    // encoded.
    const auto misc = plain.substructure(prylfeatures::MonSubstructure::misc);
    misc[1] = mon.metLocation;
    write(misc, 2, mon.origins, 2);
    write(misc, 4, mon.individualValues, 4);
    const auto stored = prylfeatures::MonRecordCodec::encode(
        prylfeatures::profile::MonCodec { prylfeatures::profile::MonCodec::Gen3 {} }, plain);
    std::array<std::uint8_t, 80> record {};
    std::copy_n(stored.begin(), record.size(), record.begin());
    return record;
}

void GameAreas::place(const RegionalHoldingLocation& location, const std::array<std::uint8_t, 80>& record)
{
    if (location.kind() == RegionalHoldingLocation::Kind::party) {
        // Party slots are 100 bytes apart but a box record fills only 80; the slot's last 20 bytes
        // keep their value.
        std::ranges::copy(record, party.begin() + location.index() * 100);
        // The count reaches the highest slot used, so placing only party:2 gives 3 and counts two
        // empty slots before it.
        partyCount = std::max(partyCount, location.index() + 1);
    } else {
        std::ranges::copy(record, pc.begin() + location.index() * 80);
    }
}

RegionalNativeInventory GameAreas::inventory() const
{
    return RegionalNativeInventory(party, partyCount, pc);
}

nlohmann::json holdingsOf(const GameAreas& areas, const std::vector<std::string>& stayHome)
{
    // Points at the inventory's records without copying them, so `inventory` has to outlive the
    // second loop.
    std::vector<std::pair<std::string, const RegionalNativeInventory::Record*>> held;
    const RegionalNativeInventory inventory = areas.inventory();
    for (const auto& [location, record] : inventory.records())
        held.emplace_back(location.wire(), &record);
    // Orders by location text, as a reply must: pc:0:10 comes before pc:0:2.
    std::ranges::sort(held);
    nlohmann::json holdings = nlohmann::json::array();
    for (std::size_t index = 0; index < held.size(); ++index) {
        const std::string number = std::to_string(index + 1);
        nlohmann::json made = holding(
            held[index].first, '0', std::ranges::find(stayHome, held[index].first) == stayHome.end());
        // Pads the number to 32 digits, which keeps instances distinct; the twelfth is thirty
        // zeros and then 12.
        made["instance"] = hex('0', 32 - number.size()) + number;
        made["epoch"] = index + 1;
        made["boxed_digest"] = RegionalDigest::sha256(held[index].second->bytes);
        holdings.push_back(std::move(made));
    }
    return holdings;
}

RegionalManifest manifestOf(const GameAreas& areas, const std::vector<std::string>& stayHome)
{
    return RegionalManifest::decode(
        body(reply(request(), holdingsOf(areas, stayHome))), request(), credentialDigest());
}

} // namespace prylregionalpolicy::fixtures
