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
    const std::size_t count = party.countByte();
    std::vector<PartyMon> members;
    for (std::size_t slot = 0; slot < pryltrade::TradePartyImage::capacity; ++slot)
        members.emplace_back(party.slot(slot));

    Census census;
    std::vector<NuzlockePokemonID> identities;
    std::vector<std::size_t> deadSlots;
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        if (slot >= count) {
            require(!members[slot].hasSpecies(), Failure::invalidParty);
            continue;
        }
        identities.push_back(census.take(members[slot], Failure::invalidParty));
        if (dead.contains(identities.back()))
            deadSlots.push_back(slot);
    }
    std::vector<std::size_t> freeSlots;
    for (std::size_t slot = 0; slot < boxSlots; ++slot) {
        const auto mon = nuzlockemon::fromBox(std::span(boxes).subspan(slot * boxedSize, boxedSize));
        if (mon.hasSpecies())
            census.take(mon, Failure::invalidStorage);
        else
            freeSlots.push_back(slot);
    }

    std::vector<std::size_t> movedSlots;
    if (!deadSlots.empty()) {
        bool survivor = false;
        for (std::size_t slot = 0; slot < count; ++slot)
            survivor = survivor || (!dead.contains(identities[slot]) && canFight(members[slot]));
        require(survivor, Failure::partyWipe);
        for (const auto slot : deadSlots) {
            if (members[slot].mail() == noMail && movedSlots.size() < freeSlots.size())
                movedSlots.push_back(slot);
        }
    }

    NuzlockeQuarantinePlan plan { party, party, boxes, boxes, {} };
    for (std::size_t moved = 0; moved < movedSlots.size(); ++moved) {
        const auto& record = members[movedSlots[moved]].bytes();
        std::copy_n(record.begin(), boxedSize, plan.boxesAfter.begin() + freeSlots[moved] * boxedSize);
        plan.moved.push_back(identities[movedSlots[moved]]);
    }
    auto partyBytes = party.bytes();
    std::size_t survivors = 0;
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (std::ranges::find(movedSlots, slot) != movedSlots.end())
            continue;
        auto record = members[slot].bytes();
        // Party-only bytes: the record's checksum does not cover them.
        if (dead.contains(identities[slot]))
            record[currentHPOffset] = record[currentHPOffset + 1] = 0;
        std::ranges::copy(record, partyBytes.begin() + survivors * PartyMon::size);
        ++survivors;
    }
    std::fill(
        partyBytes.begin() + survivors * PartyMon::size, partyBytes.begin() + count * PartyMon::size, 0);
    plan.partyAfter = pryltrade::TradePartyImage(partyBytes, static_cast<std::uint8_t>(survivors));
    return plan;
}

} // namespace prylfeatures
