#include "PrylFeatures/nuzlocke/NuzlockeQuarantine.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeStoredMon.hpp"

#include <algorithm>
#include <span>

namespace prylfeatures {
namespace {

using pryltrade::PartyMon;
using Failure = NuzlockeQuarantineError::Case;

static_assert(NuzlockeQuarantine::boxedSize == nuzlockemon::boxedSize
    && NuzlockeQuarantine::boxSlots == nuzlockemon::boxSlots);

constexpr std::int64_t shedinjaInternal = 303;
constexpr std::int64_t highestInternal = 411;
constexpr std::uint8_t noMail = 0xFF;
constexpr std::size_t currentHPOffset = 86;

void require(bool rule, Failure failure)
{
    if (!rule)
        throw NuzlockeQuarantineError(failure);
}

bool isValidOccupied(const PartyMon& mon)
{
    return mon.hasSpecies() && nuzlockemon::isSound(mon) && mon.species() >= 1
        && mon.species() <= highestInternal;
}

NuzlockePokemonID identityOf(const PartyMon& mon)
{
    return { mon.personality(), mon.otId(), mon.species() == shedinjaInternal };
}

bool canFight(const PartyMon& mon)
{
    return !mon.isEgg() && !mon.hasEggPayload() && mon.currentHP() > 0;
}

// Every occupied record is valid and none shares its identity with another, in the party or the boxes.
class Census {
public:
    NuzlockePokemonID take(const PartyMon& mon, Failure invalid)
    {
        require(isValidOccupied(mon), invalid);
        const auto pokemon = identityOf(mon);
        require(m_seen.insert(pokemon).second, Failure::ambiguousIdentity);
        return pokemon;
    }

private:
    std::set<NuzlockePokemonID> m_seen;
};

// The party and boxes as read, every record checked.
struct Storage {
    // The party slots below the count, in order, with their identities.
    std::vector<PartyMon> members;
    std::vector<NuzlockePokemonID> identities;
    // The empty box slots, ascending.
    std::vector<std::size_t> freeSlots;
};

Storage readStorage(const pryltrade::TradePartyImage& party, const std::vector<std::uint8_t>& boxes)
{
    Census census;
    Storage storage;
    for (std::size_t slot = 0; slot < pryltrade::TradePartyImage::capacity; ++slot) {
        const PartyMon mon(party.slot(slot));
        if (slot >= party.countByte()) {
            require(!mon.hasSpecies(), Failure::invalidParty);
            continue;
        }
        storage.identities.push_back(census.take(mon, Failure::invalidParty));
        storage.members.push_back(mon);
    }
    for (std::size_t slot = 0; slot < nuzlockemon::boxSlots; ++slot) {
        const auto boxed = std::span(boxes).subspan(slot * nuzlockemon::boxedSize, nuzlockemon::boxedSize);
        const auto mon = nuzlockemon::fromBox(boxed);
        if (mon.hasSpecies())
            census.take(mon, Failure::invalidStorage);
        else
            storage.freeSlots.push_back(slot);
    }
    return storage;
}

// The dead party members that go into the boxes, in party order: those without mail, as many as there are
// free slots. None may go when nobody else could fight.
std::vector<std::size_t> slotsToMove(const Storage& storage, const std::set<NuzlockePokemonID>& dead)
{
    const auto& ids = storage.identities;
    if (std::ranges::none_of(ids, [&](const auto& pokemon) { return dead.contains(pokemon); }))
        return {};
    bool survivor = false;
    for (std::size_t slot = 0; slot < ids.size(); ++slot)
        survivor = survivor || (!dead.contains(ids[slot]) && canFight(storage.members[slot]));
    require(survivor, Failure::partyWipe);
    std::vector<std::size_t> moving;
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
        if (dead.contains(ids[slot]) && storage.members[slot].mail() == noMail
            && moving.size() < storage.freeSlots.size())
            moving.push_back(slot);
    }
    return moving;
}

// The party without the moved members: the others close up in order, the dead among them fainted, and the
// slots they leave become zeros. Slots past the old count keep their bytes.
pryltrade::TradePartyImage closedParty(const pryltrade::TradePartyImage& party, const Storage& storage,
    const std::vector<std::size_t>& moving, const std::set<NuzlockePokemonID>& dead)
{
    auto bytes = party.bytes();
    std::size_t survivors = 0;
    for (std::size_t slot = 0; slot < storage.members.size(); ++slot) {
        if (std::ranges::find(moving, slot) != moving.end())
            continue;
        auto record = storage.members[slot].bytes();
        // Party-only bytes: the record's checksum does not cover them.
        if (dead.contains(storage.identities[slot]))
            record[currentHPOffset] = record[currentHPOffset + 1] = 0;
        std::ranges::copy(record, bytes.begin() + survivors * PartyMon::size);
        ++survivors;
    }
    std::fill(bytes.begin() + survivors * PartyMon::size,
        bytes.begin() + storage.members.size() * PartyMon::size, 0);
    return { bytes, static_cast<std::uint8_t>(survivors) };
}

} // namespace

const char* NuzlockeQuarantineErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidStorage:
        return "The PC boxes read from the game are damaged or incomplete; the dead stay where they are.";
    case Case::invalidParty:
        return "The party read from the game is damaged or disagrees with its count; the dead stay where "
               "they "
               "are.";
    case Case::ambiguousIdentity:
        return "Two Pokémon in the party and boxes share one identity, so the dead cannot be told apart.";
    case Case::partyWipe:
        return "No party member but the dead can fight: the run has been wiped out.";
    }
    return "The dead Pokémon could not be quarantined.";
}

NuzlockeQuarantinePlan NuzlockeQuarantine::plan(const pryltrade::TradePartyImage& party,
    const std::vector<std::uint8_t>& boxes, const std::set<NuzlockePokemonID>& dead)
{
    require(boxes.size() == nuzlockemon::boxesSize, Failure::invalidStorage);
    const auto storage = readStorage(party, boxes);
    const auto moving = slotsToMove(storage, dead);
    NuzlockeQuarantinePlan plan { party, closedParty(party, storage, moving, dead), boxes, boxes, {} };
    for (std::size_t index = 0; index < moving.size(); ++index) {
        const auto& record = storage.members[moving[index]].bytes();
        std::copy_n(
            record.begin(), boxedSize, plan.boxesAfter.begin() + storage.freeSlots[index] * boxedSize);
        plan.moved.push_back(storage.identities[moving[index]]);
    }
    return plan;
}

} // namespace prylfeatures
