#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/MonRecordCodec.hpp"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// The saves the service makes for a ferry's traveller from its own: the party and the PC storage, which
// follow the character from one region's game into another's.
namespace fakeservice {

// How a game's save keeps what a ferry carries: its sections' payload lengths, and where section 1 keeps
// the party count, the party's six records of 100 bytes 4 bytes on.
struct FerrySaveLayout {
    std::array<int, 14> lengths {};
    std::size_t partyCount = 0;
};

// The PC storage: the current box's number, then 14 boxes of 30 slots whose records are a party record's
// first 80 bytes.
inline constexpr std::size_t ferryBoxesOffset = 4;
inline constexpr std::size_t ferryBoxRecordBytes = 80;
inline constexpr std::size_t ferryBoxSlots = 14 * 30;

// Where the PC storage keeps slot `slot`'s record; whether that record is all zero, an empty slot.
qsizetype ferryBoxSlot(std::size_t slot);
bool ferrySlotFree(const QByteArray& storage, std::size_t slot);

// The Pokémon of `record`, a party record of the game `game` or a box record's 80 bytes, in its plain form;
// none when the record does not read whole.
std::optional<prylfeatures::PlainMonRecord> ferryPokemon(
    const QByteArray& record, const prylfeatures::GameProfile& game);
// Whether the game `into` can hold that Pokémon of the game `from`: it reads whole, of a species `into` has.
bool ferryCanHold(
    const prylfeatures::GameProfile& into, const prylfeatures::GameProfile& from, const QByteArray& record);

// Whether `layout` can be a save's: each payload a whole number of words within a sector's data, with room
// for the party, and PC storage for every box.
bool ferryLayoutFits(const FerrySaveLayout& layout);
// Whether the PC storage of saves of `from` can be that of saves of `into`: the same bytes, however each
// cuts them into sections.
bool ferryStorageCarries(const FerrySaveLayout& into, const FerrySaveLayout& from);

// The Pokémon a save holds, as a ferry carries them: the party's records (100 bytes each) and the PC's
// occupied slots (80 bytes each, box by box), and how many of the PC's slots are free.
struct FerryCargo {
    std::vector<QByteArray> party;
    std::vector<QByteArray> boxes;
    std::size_t freeSlots = 0;
};

// What the newest slot of `image`, a save of `layout`, holds; none when it lacks a signed party or storage
// section or `layout` is no save's.
std::optional<FerryCargo> ferryCargo(const QByteArray& image, const FerrySaveLayout& layout);

// The save a ferry's traveller returns to: `target`, its save of the destination's cartridge, with the party
// and the PC storage of `source`, the save it departs from, in place of its own, the storage cut into the
// destination's sections. The sections are sealed again over their payloads' lengths in the destination's
// save layout `into`; `from` is the source's. None when either image lacks a signed party or storage
// section, or the two games cannot share their storage (ferryStorageCarries).
std::optional<QByteArray> ferryCandidate(
    QByteArray target, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from);

// The save a ferry's traveller arrives in on a first visit: `fresh`, the destination's new game saved once,
// with its own party and the PC storage of `source`, into whose first free slots the party of `source`
// moves. None as for ferryCandidate, and when the PC has no room for the party.
std::optional<QByteArray> ferryFirstCandidate(
    QByteArray fresh, const QByteArray& source, const FerrySaveLayout& into, const FerrySaveLayout& from);

} // namespace fakeservice
