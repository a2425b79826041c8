#include "PrylTrade/TradeDeliveryPlanner.hpp"

#include "PrylTrade/TradeDeliveryError.hpp"

#include <algorithm>
#include <array>

namespace pryltrade {
namespace {

using Case = TradeDeliveryError::Case;
using Kind = TradeDeliveryPlan::Disposition::Kind;

// Records are judged for safety, not obedience: the receiving player's cap refuses nothing here.
constexpr std::int64_t safetyObedienceCap = 100;

void refuseUnless(bool holds, Case otherwise)
{
    if (!holds)
        throw TradeDeliveryError::of(otherwise);
}

// Every record the planner judges is read as this cartridge holds records, when the cartridge is listed.
class CartridgeReading {
public:
    explicit CartridgeReading(const TradeDeliveryIdentity& identity)
        : m_storage(PartyMon::storageFor(identity.romSHA1()))
    {
    }

    PartyMon operator()(const PartyMon& mon) const { return m_storage ? mon.reading(*m_storage) : mon; }

private:
    std::optional<PartyMon::Storage> m_storage;
};

PartyMon recordToDeliver(
    const TradeDeliveryRequest& request, const CartridgeReading& asCartridge, std::int64_t speciesCount)
{
    const auto named = request.nickname().applied(request.incoming());
    const auto delivered = asCartridge(request.evolution() ? request.evolution()->received : named);
    refuseUnless(delivered.nickname() == named.nickname() && delivered.otName() == named.otName()
            && !delivered.problem(safetyObedienceCap, speciesCount),
        Case::unsafeIncoming);
    return delivered;
}

PartyMon givenRecord(
    const TradeDeliveryRequest& request, const CartridgeReading& asCartridge, std::int64_t speciesCount)
{
    const auto& fallback = request.offeredFallback().sameRequest;
    const auto& authoritative = request.authoritativeGave();
    refuseUnless(
        !authoritative || !fallback || *fallback == *authoritative, Case::conflictingOutgoingEvidence);
    refuseUnless(authoritative || fallback, Case::missingOutgoingEvidence);
    const auto given = asCartridge(authoritative ? *authoritative : *fallback);
    refuseUnless(!given.problem(safetyObedienceCap, speciesCount), Case::unsafeOutgoing);
    return given;
}

std::vector<PartyMon> partyRecords(const TradePartyImage& party, const CartridgeReading& asCartridge)
{
    std::vector<PartyMon> records;
    for (std::size_t slot = 0; slot < TradePartyImage::capacity; ++slot)
        records.push_back(asCartridge(PartyMon(party.slot(slot))));
    return records;
}

void checkSlots(const std::vector<PartyMon>& records, std::size_t count, std::int64_t speciesCount)
{
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const auto& mon = records[slot];
        const auto at = static_cast<std::int64_t>(slot);
        if (slot >= count) {
            if (mon.hasSpecies())
                throw TradeDeliveryError::atSlot(Case::occupiedBeyondCount, at);
            continue;
        }
        if (!mon.hasSpecies())
            throw TradeDeliveryError::atSlot(Case::partyHole, at);
        if (mon.isBadEgg() || !mon.checksumIsValid() || mon.species() < 1 || mon.species() >= speciesCount)
            throw TradeDeliveryError::atSlot(Case::unsafeParty, at);
    }
}

// The one occupied slot holding exactly `mon`, or none; two or more throw `ambiguous`.
std::optional<std::size_t> slotHolding(
    const std::vector<PartyMon>& records, std::size_t count, const PartyMon& mon, Case ambiguous)
{
    std::optional<std::size_t> found;
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (records[slot] != mon)
            continue;
        refuseUnless(!found, ambiguous);
        found = slot;
    }
    return found;
}

bool sameIndividual(const PartyMon& left, const PartyMon& right)
{
    return left.personality() == right.personality() && left.otId() == right.otId();
}

// A slot that holds the delivered or the given Pokémon (same personality and OT id) with other bytes.
void refuseChangedRecords(const std::vector<PartyMon>& records, std::size_t count, const PartyMon& delivered,
    const PartyMon& given, std::optional<std::size_t> incomingSlot, std::optional<std::size_t> outgoingSlot)
{
    for (std::size_t slot = 0; slot < count; ++slot) {
        const auto& mon = records[slot];
        const auto at = static_cast<std::int64_t>(slot);
        if (mon != delivered && slot != outgoingSlot && sameIndividual(mon, delivered))
            throw TradeDeliveryError::atSlot(Case::changedIncoming, at);
        if (mon != given && slot != incomingSlot && sameIndividual(mon, given))
            throw TradeDeliveryError::atSlot(Case::changedOutgoing, at);
    }
}

} // namespace

TradeDeliveryPlan TradeDeliveryPlanner::plan(const TradeDeliveryRequest& request,
    const TradeDeliveryIdentity& currentIdentity, const TradePartyImage& party, std::int64_t obedienceCap,
    std::int64_t speciesCount)
{
    refuseUnless(currentIdentity == request.expectedIdentity(), Case::wrongIdentity);
    refuseUnless(obedienceCap >= 1 && obedienceCap <= 100 && speciesCount >= 2 && speciesCount <= 65536,
        Case::invalidPolicy);
    const CartridgeReading asCartridge(currentIdentity);
    const auto delivered = recordToDeliver(request, asCartridge, speciesCount);
    const auto given = givenRecord(request, asCartridge, speciesCount);
    const auto records = partyRecords(party, asCartridge);
    const std::size_t count = party.countByte();
    checkSlots(records, count, speciesCount);

    const auto incomingSlot = slotHolding(records, count, delivered, Case::ambiguousIncoming);
    const auto outgoingSlot = slotHolding(records, count, given, Case::ambiguousOutgoing);
    refuseChangedRecords(records, count, delivered, given, incomingSlot, outgoingSlot);

    TradeDeliveryPlan::Disposition disposition {};
    if (incomingSlot) {
        refuseUnless(!outgoingSlot || delivered == given, Case::incomingAndOutgoingBothPresent);
        disposition = { Kind::alreadyPresent, static_cast<std::int64_t>(*incomingSlot) };
    } else if (outgoingSlot) {
        disposition = { Kind::replace, static_cast<std::int64_t>(*outgoingSlot) };
    } else {
        refuseUnless(count < TradePartyImage::capacity, Case::partyFull);
        disposition = { Kind::append, static_cast<std::int64_t>(count) };
    }

    auto bytes = party.bytes();
    auto countByte = party.countByte();
    if (disposition.kind != Kind::alreadyPresent) {
        std::ranges::copy(delivered.bytes(), bytes.begin() + disposition.slot * std::int64_t(PartyMon::size));
        if (disposition.kind == Kind::append)
            ++countByte;
    }
    return { request.tradeID(), currentIdentity, party, TradePartyImage(bytes, countByte), disposition,
        delivered, request.evolutionSavePatches() };
}

} // namespace pryltrade
