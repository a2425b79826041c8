/*
 * Moves the party, bag, money and PC storage of one game's save image into a save of another game.
 * RegionFerryGame::of works out where a cartridge's game keeps them and turns down a layout whose
 * offsets leave their section, so the functions after it index by those offsets directly.
 * regionHoldings decrypts a source save, and regionArrival writes those holdings, with converted
 * records and the caller's item list, into its own copy of the destination's save. Unusable input
 * comes back as an empty optional.
 */
#include "tests/service/FakeRegionCargo.hpp"

#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylFeatures/savedrivers/LiveSaveLayout.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "tests/service/FakeSaveSections.hpp"

#include <algorithm>

namespace fakeservice {
namespace {

constexpr std::uint16_t cargoBlock2Section = 0;
constexpr std::uint16_t cargoBlock1Section = 1;
// A bag slot is one 32-bit word: the item id in the low 16 bits, the encrypted quantity in the
// high 16.
constexpr std::size_t cargoSlotBytes = 4;

// Where the save's first two sections lie: save block 2, and the start of save block 1.
struct Blocks {
    std::size_t block2;
    std::size_t block1;
};

// Both sections must be found, since the key, money and pocket offsets count from these two bases.
std::optional<Blocks> blocksOf(const QByteArray& image)
{
    const auto block2 = savesections::sectionBase(image, cargoBlock2Section);
    const auto block1 = savesections::sectionBase(image, cargoBlock1Section);
    if (!block2 || !block1)
        return std::nullopt;
    return Blocks { *block2, *block1 };
}

} // namespace

// Regions are matched by value, and one outside the standard list gets the replacements.
const std::vector<prylservices::ServiceGameRegion>& regionFamily(prylservices::ServiceGameRegion region)
{
    const auto& standard = prylservices::ServiceGameRegion::standard();
    const bool inStandard = std::ranges::any_of(
        standard, [&](prylservices::ServiceGameRegion other) { return other.value() == region.value(); });
    return inStandard ? standard : prylservices::ServiceGameRegion::replacements();
}

// regionArrival overwrites the pockets named here, so adding one also replaces what the
// destination's save held in it.
bool regionPocketTravels(RegionPocket pocket)
{
    return pocket == RegionPocket::items || pocket == RegionPocket::balls || pocket == RegionPocket::berries;
}

std::optional<RegionFerryGame> RegionFerryGame::of(const std::string& rom)
{
    const prylruntime::GameSaveProfile* save = prylruntime::GameSaveProfile::matching(rom);
    const auto partyCount = prylruntime::FireRedSavedParty::countOffset(rom);
    auto profile = prylfeatures::GameProfile::forROM(rom);
    if (!save || !partyCount || !profile || !profile->saveBlocks.block1.pointer()
        || !profile->saveBlocks.block2.pointer())
        return std::nullopt;
    const auto layout = prylfeatures::FireRedLiveSaveBaseline::emeraldLayout(rom)
        ? prylfeatures::livesave::emeraldLayout()
        : prylfeatures::livesave::fireRedLayout(*profile);
    RegionFerryGame game { rom, { save->payloadLengths(), *partyCount }, std::move(*profile), layout.key,
        layout.money, {} };
    // The counts must agree before the copy below, which could otherwise write past the five
    // pockets.
    if (layout.pockets.size() != game.pockets.size() || !ferryLayoutFits(game.save))
        return std::nullopt;
    std::ranges::copy(layout.pockets, game.pockets.begin());
    const auto block1 = std::size_t(game.save.lengths[cargoBlock1Section]);
    // Money and pockets must end inside the first section of save block 1, because they are read
    // from that one base. A pocket at offset 1000 with 30 slots ends at 1120, so the section needs
    // at least 1120 bytes.
    const bool within = game.key + 4 <= std::size_t(game.save.lengths[cargoBlock2Section])
        && game.money + 4 <= block1 && std::ranges::all_of(game.pockets, [&](const auto& pocket) {
               return pocket.first + pocket.second * cargoSlotBytes <= block1;
           });
    return within ? std::optional(std::move(game)) : std::nullopt;
}

std::optional<RegionFerryHoldings> regionHoldings(const QByteArray& image, const RegionFerryGame& game)
{
    const auto blocks = blocksOf(image);
    const auto cargo = blocks ? ferryCargo(image, game.save) : std::nullopt;
    if (!cargo)
        return std::nullopt;
    RegionFerryHoldings holdings { cargo->party, {}, 0, cargo->boxes };
    const std::uint32_t key = savesections::word(image, blocks->block2 + game.key);
    holdings.money = savesections::word(image, blocks->block1 + game.money) ^ key;
    for (std::size_t pocket = 0; pocket < game.pockets.size(); ++pocket) {
        const auto& [offset, slotCount] = game.pockets[pocket];
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            const std::uint32_t entry
                = savesections::word(image, blocks->block1 + offset + slot * cargoSlotBytes);
            const int id = int(entry & 0xFFFF);
            // Only the key's low half covers a quantity: with key 0x12345678, a stored half of
            // 0x567D gives 0x567D ^ 0x5678 = 5.
            const int quantity = int(((entry >> 16) ^ key) & 0xFFFF);
            if (id != 0 && quantity != 0)
                holdings.bag.push_back({ RegionPocket(pocket), id, quantity });
        }
    }
    return holdings;
}

std::optional<QByteArray> regionRecord(
    const QByteArray& record, const RegionFerryGame& into, const RegionFerryGame& from)
{
    const auto plain = ferryPokemon(record, from.profile);
    // The record is decoded even when both games share a layout, so an unreadable one is refused;
    // a readable one then returns byte for byte.
    if (!plain || into.profile.mon == from.profile.mon)
        return plain ? std::optional(record) : std::nullopt;
    try {
        const auto stored = prylfeatures::MonRecordCodec::encode(into.profile.mon, *plain);
        return QByteArray(reinterpret_cast<const char*>(stored.data()), record.size());
    } catch (const prylfeatures::MonCodecError&) {
        return std::nullopt;
    }
}

// The target comes by value, so a refusal part-way leaves the caller's image as it was. All
// records are converted before the first write.
std::optional<QByteArray> regionArrival(QByteArray target, const QByteArray& source,
    const RegionFerryGame& into, const RegionFerryGame& from,
    const std::vector<RegionFerryHoldings::Item>& carried)
{
    const auto holdings = regionHoldings(source, from);
    auto storage = holdings && ferryStorageCarries(into.save, from.save)
        ? savesections::storage(source, from.save.lengths)
        : std::nullopt;
    if (!storage || !blocksOf(target))
        return std::nullopt;
    QByteArray party;
    for (const QByteArray& record : holdings->party) {
        const auto held = regionRecord(record, into, from);
        if (!held)
            return std::nullopt;
        party.append(*held);
    }
    for (std::size_t slot = 0; slot < ferryBoxSlots; ++slot) {
        if (ferrySlotFree(*storage, slot))
            continue;
        const auto held
            = regionRecord(storage->mid(ferryBoxSlot(slot), qsizetype(ferryBoxRecordBytes)), into, from);
        if (!held)
            return std::nullopt;
        // regionRecord keeps a record's length, so the slots after this one stay at their offsets.
        storage->replace(ferryBoxSlot(slot), held->size(), *held);
    }
    const std::size_t checksummed = std::size_t(into.save.lengths[cargoBlock1Section]);
    auto arriving = savesections::withParty(std::move(target), into.save.partyCount, party, checksummed);
    arriving = arriving ? savesections::withStorage(std::move(*arriving), *storage, into.save.lengths)
                        : std::nullopt;
    if (!arriving)
        return std::nullopt;
    const Blocks blocks = *blocksOf(*arriving);
    // Holdings are plain values, encrypted anew here under the destination save's own key.
    const std::uint32_t key = savesections::word(*arriving, blocks.block2 + into.key);
    savesections::putWord(*arriving, blocks.block1 + into.money, std::uint32_t(holdings->money) ^ key);
    for (std::size_t pocket = 0; pocket < into.pockets.size(); ++pocket) {
        if (!regionPocketTravels(RegionPocket(pocket)))
            continue;
        const auto& [offset, slotCount] = into.pockets[pocket];
        std::size_t slot = 0;
        for (const auto& item : carried) {
            if (item.pocket != RegionPocket(pocket))
                continue;
            // Tested before the write: a pocket of 2 slots takes 2 items, and a third fails the
            // whole arrival.
            if (slot == slotCount)
                return std::nullopt;
            // The shift drops the key's upper half: with key 0x12345678, item 13 in quantity 5 is
            // stored as 0x567D000D.
            savesections::putWord(*arriving, blocks.block1 + offset + slot++ * cargoSlotBytes,
                std::uint32_t(item.id) | (std::uint32_t(item.quantity) ^ key) << 16);
        }
        // An empty slot holds no item, in no quantity.
        for (; slot < slotCount; ++slot)
            savesections::putWord(*arriving, blocks.block1 + offset + slot * cargoSlotBytes, key << 16);
    }
    // Sealing follows the last write to this section, since it covers the money and pocket words.
    savesections::seal(*arriving, blocks.block1, checksummed);
    return arriving;
}

} // namespace fakeservice
