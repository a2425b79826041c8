/*
 * Moves a traveller's Pokémon between the save images of two games. Reading goes through a layout
 * check, then the party, then the PC storage, and a failure at one step skips the rest and yields
 * none. The two candidate builders read the source with its own layout and write with the
 * destination's: a return replaces both party and storage, while a first visit puts the party into
 * free box slots and rewrites the storage alone. The functions keep no state between calls.
 */
#include "tests/service/FakeFerrySaves.hpp"

#include "PrylRuntime/saves/Gen3Flash.hpp"
#include "tests/service/FakeSaveSections.hpp"

#include <algorithm>

namespace fakeservice {
namespace {

constexpr std::size_t ferryFirstStorageSection = 5;
constexpr std::size_t ferryPartySection = 1;
constexpr std::size_t ferryRecordBytes = 100;
constexpr std::size_t ferryPartySlots = 6;

// How many bytes of PC storage saves of `layout` keep.
std::size_t storageBytes(const FerrySaveLayout& layout)
{
    std::size_t bytes = 0;
    // Sections 5 to 13 together hold the storage. Callers check that the lengths are positive
    // first, as a negative one would wrap to a huge size in the cast.
    for (std::size_t section = ferryFirstStorageSection; section < layout.lengths.size(); ++section)
        bytes += std::size_t(layout.lengths[section]);
    return bytes;
}

} // namespace

std::optional<prylfeatures::PlainMonRecord> ferryPokemon(
    const QByteArray& record, const prylfeatures::GameProfile& game)
{
    // A box record fills only the first 80 bytes; the rest stay zero, so both record kinds go
    // through the same decoder.
    std::vector<std::uint8_t> bytes(prylfeatures::PlainMonRecord::size, 0);
    std::copy(record.begin(), record.end(), bytes.begin());
    try {
        const auto plain = prylfeatures::MonRecordCodec::decode(game.mon, bytes);
        // A record that decodes but whose stored checksum disagrees with its contents counts as
        // unreadable too.
        return plain.storedChecksum() == plain.computedChecksum() ? std::optional(plain) : std::nullopt;
    } catch (const prylfeatures::MonCodecError&) {
        return std::nullopt;
    }
}

bool ferryCanHold(
    const prylfeatures::GameProfile& into, const prylfeatures::GameProfile& from, const QByteArray& record)
{
    const auto pokemon = ferryPokemon(record, from);
    return pokemon && into.mon.limits().tradeSpecies.contains(pokemon->species());
}

qsizetype ferryBoxSlot(std::size_t slot)
{
    // Slot 30, the first of the second box, starts at 4 + 30 * 80 = 2404.
    return qsizetype(ferryBoxesOffset + slot * ferryBoxRecordBytes);
}

bool ferrySlotFree(const QByteArray& storage, std::size_t slot)
{
    // A slot past the storage's end would give an empty range and so count as free;
    // ferryLayoutFits demands room for all 420 slots.
    return std::ranges::all_of(
        storage.mid(ferryBoxSlot(slot), qsizetype(ferryBoxRecordBytes)), [](char byte) { return byte == 0; });
}

bool ferryLayoutFits(const FerrySaveLayout& layout)
{
    // The lengths are checked before the sums that cast them. The party needs 604 bytes from
    // partyCount on, and the storage at least 4 + 420 * 80 = 33604.
    return std::ranges::all_of(layout.lengths,
               [](int length) {
                   return length > 0 && std::size_t(length) <= prylruntime::gen3::sectionIdOffset
                       && length % 4 == 0;
               })
        && layout.partyCount + 4 + ferryPartySlots * ferryRecordBytes
        <= std::size_t(layout.lengths[ferryPartySection])
        && storageBytes(layout) >= ferryBoxesOffset + ferryBoxSlots * ferryBoxRecordBytes;
}

bool ferryStorageCarries(const FerrySaveLayout& into, const FerrySaveLayout& from)
{
    // Only the totals must match, since the storage is read as one run of bytes and cut anew.
    return ferryLayoutFits(into) && ferryLayoutFits(from) && storageBytes(into) == storageBytes(from);
}

std::optional<FerryCargo> ferryCargo(const QByteArray& image, const FerrySaveLayout& layout)
{
    const auto party = ferryLayoutFits(layout) ? savesections::party(image, layout.partyCount) : std::nullopt;
    const auto storage = party ? savesections::storage(image, layout.lengths) : std::nullopt;
    if (!storage)
        return std::nullopt;
    FerryCargo cargo;
    for (qsizetype record = 0; record < party->size(); record += qsizetype(ferryRecordBytes))
        cargo.party.push_back(party->mid(record, qsizetype(ferryRecordBytes)));
    for (std::size_t slot = 0; slot < ferryBoxSlots; ++slot) {
        if (ferrySlotFree(*storage, slot))
            ++cargo.freeSlots;
        else
            cargo.boxes.push_back(storage->mid(ferryBoxSlot(slot), qsizetype(ferryBoxRecordBytes)));
    }
    return cargo;
}

std::optional<QByteArray> ferryCandidate(
    QByteArray target, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from)
{
    const bool carries = ferryStorageCarries(into, from);
    const auto party = carries ? savesections::party(source, from.partyCount) : std::nullopt;
    const auto storage = party ? savesections::storage(source, from.lengths) : std::nullopt;
    auto candidate = storage ? savesections::withParty(std::move(target), into.partyCount, *party,
                         std::size_t(into.lengths[ferryPartySection]))
                             : std::nullopt;
    if (!candidate)
        return std::nullopt;
    return savesections::withStorage(std::move(*candidate), *storage, into.lengths);
}

std::optional<QByteArray> ferryFirstCandidate(
    QByteArray fresh, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from)
{
    const bool carries = ferryStorageCarries(into, from);
    const auto party = carries ? savesections::party(source, from.partyCount) : std::nullopt;
    auto storage = party ? savesections::storage(source, from.lengths) : std::nullopt;
    if (!storage)
        return std::nullopt;
    std::size_t slot = 0;
    // The slot index is not advanced after a move: the record just written makes its slot taken,
    // so the next search steps past it. With slots 0, 1 and 3 taken, a party of two goes to 2 and
    // 4.
    for (qsizetype record = 0; record < party->size(); record += qsizetype(ferryRecordBytes)) {
        // The first free slot of the boxes, in order.
        while (slot < ferryBoxSlots && !ferrySlotFree(*storage, slot))
            ++slot;
        if (slot == ferryBoxSlots)
            return std::nullopt;
        // Drops the party record's last 20 bytes. Replacing 80 bytes with 80 keeps the later slots
        // at their offsets.
        storage->replace(ferryBoxSlot(slot), qsizetype(ferryBoxRecordBytes),
            party->mid(record, qsizetype(ferryBoxRecordBytes)));
    }
    return savesections::withStorage(std::move(fresh), *storage, into.lengths);
}

} // namespace fakeservice
