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
    explicit CartridgeReading(std::string_view romSHA1)
        : m_storage(PartyMon::storageFor(romSHA1))
    {
    }

    PartyMon operator()(const PartyMon& mon) const { return m_storage ? mon.reading(*m_storage) : mon; }

private:
    std::optional<PartyMon::Storage> m_storage;
};

// Whether the ledger has committed the trade being planned: the given Pokémon has already left.
enum class Standing { proposed, committed };

// A committed trade's given Pokémon has left with its mail: the mail no longer refuses the trade.
PartyMon safeGiven(const PartyMon& given, std::int64_t speciesCount, Standing standing)
{
    const auto judged
        = standing == Standing::committed ? TradeDeliveryPlanner::committedReceived(given) : given;
    refuseUnless(!judged.problem(safetyObedienceCap, speciesCount), Case::unsafeOutgoing);
    return given;
}

// `named` is the incoming record under its delivered name; `evolved` the evolution's record, when it evolves.
// A committed record refused only for its mail is delivered with the mail detached, so the trade can end.
PartyMon recordToDeliver(const PartyMon& named, const std::optional<PartyMon>& evolved,
    const CartridgeReading& asCartridge, std::int64_t speciesCount, Standing standing)
{
    const auto asRead = asCartridge(evolved ? *evolved : named);
    const auto delivered
        = standing == Standing::committed ? TradeDeliveryPlanner::committedReceived(asRead) : asRead;
    refuseUnless(delivered.nickname() == named.nickname() && delivered.otName() == named.otName()
            && !delivered.problem(safetyObedienceCap, speciesCount),
        Case::unsafeIncoming);
    return delivered;
}

PartyMon givenRecord(const TradeDeliveryRequest& request, const CartridgeReading& asCartridge,
    std::int64_t speciesCount, Standing standing)
{
    const auto& fallback = request.offeredFallback().sameRequest;
    const auto& authoritative = request.authoritativeGave();
    refuseUnless(
        !authoritative || !fallback || *fallback == *authoritative, Case::conflictingOutgoingEvidence);
    refuseUnless(authoritative || fallback, Case::missingOutgoingEvidence);
    return safeGiven(asCartridge(authoritative ? *authoritative : *fallback), speciesCount, standing);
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

// A slot that holds the delivered or the given Pokémon (same personality and OT id) with other bytes. A
// party that still holds the given record exactly gives that one: another record of the same individual
// beside it (a twin an earlier committed trade left) stays.
void refuseChangedRecords(const std::vector<PartyMon>& records, std::size_t count, const PartyMon& delivered,
    const PartyMon& given, std::optional<std::size_t> incomingSlot, std::optional<std::size_t> outgoingSlot)
{
    for (std::size_t slot = 0; slot < count; ++slot) {
        const auto& mon = records[slot];
        const auto at = static_cast<std::int64_t>(slot);
        if (mon != delivered && slot != outgoingSlot && sameIndividual(mon, delivered))
            throw TradeDeliveryError::atSlot(Case::changedIncoming, at);
        if (!outgoingSlot && mon != given && slot != incomingSlot && sameIndividual(mon, given))
            throw TradeDeliveryError::atSlot(Case::changedOutgoing, at);
    }
}

// Where `delivered` goes in the party in exchange for `given`, both read as the cartridge holds records.
TradeDeliveryPlan::Disposition disposed(const std::vector<PartyMon>& records, std::size_t count,
    const PartyMon& delivered, const PartyMon& given, std::int64_t speciesCount)
{
    checkSlots(records, count, speciesCount);

    const auto incomingSlot = slotHolding(records, count, delivered, Case::ambiguousIncoming);
    const auto outgoingSlot = slotHolding(records, count, given, Case::ambiguousOutgoing);
    refuseChangedRecords(records, count, delivered, given, incomingSlot, outgoingSlot);

    if (incomingSlot) {
        refuseUnless(!outgoingSlot || delivered == given, Case::incomingAndOutgoingBothPresent);
        return { Kind::alreadyPresent, static_cast<std::int64_t>(*incomingSlot) };
    }
    if (outgoingSlot)
        return { Kind::replace, static_cast<std::int64_t>(*outgoingSlot) };
    refuseUnless(count < TradePartyImage::capacity, Case::partyFull);
    return { Kind::append, static_cast<std::int64_t>(count) };
}

// The refusals that only say the party's own records and the trade's cannot be told apart.
bool refusesMatching(Case refusal)
{
    switch (refusal) {
    case Case::changedIncoming:
    case Case::changedOutgoing:
    case Case::ambiguousIncoming:
    case Case::ambiguousOutgoing:
    case Case::incomingAndOutgoingBothPresent:
        return true;
    default:
        return false;
    }
}

// A committed trade has already taken the given Pokémon away: where the matching rules cannot tell the
// party's records from the trade's, the delivered record takes the given one's first slot, so the game
// holds both individuals rather than the trade staying owed for ever. Every other refusal stands.
TradeDeliveryPlan::Disposition committedDisposition(const std::vector<PartyMon>& records, std::size_t count,
    const PartyMon& delivered, const PartyMon& given, std::int64_t speciesCount)
{
    try {
        return disposed(records, count, delivered, given, speciesCount);
    } catch (const TradeDeliveryError& refusal) {
        if (!refusesMatching(refusal.errorCase()))
            throw;
        for (std::size_t slot = 0; slot < count; ++slot) {
            if (records[slot] == given)
                return { Kind::replace, static_cast<std::int64_t>(slot) };
        }
        throw;
    }
}

void refuseInvalidSpeciesCount(std::int64_t speciesCount)
{
    refuseUnless(speciesCount >= 2 && speciesCount <= 65536, Case::invalidPolicy);
}

// The record a trade delivers: named, evolved when it evolves, read as the cartridge holds records.
PartyMon deliveredRecord(const PartyMon& incoming, const TradeNickname& nickname,
    const std::optional<TradeEvolutionCalculation>& evolution, const CartridgeReading& asCartridge,
    std::int64_t speciesCount, Standing standing)
{
    refuseUnless(!evolution || evolution->original == incoming, Case::unsafeIncoming);
    const auto evolved = evolution ? std::optional(evolution->received) : std::optional<PartyMon> {};
    return recordToDeliver(nickname.applied(incoming), evolved, asCartridge, speciesCount, standing);
}

TradeDeliveryPlan planned(const TradeDeliveryRequest& request, const TradeDeliveryIdentity& currentIdentity,
    const TradePartyImage& party, std::int64_t obedienceCap, std::int64_t speciesCount, Standing standing)
{
    refuseUnless(currentIdentity == request.expectedIdentity(), Case::wrongIdentity);
    refuseUnless(obedienceCap >= 1 && obedienceCap <= 100, Case::invalidPolicy);
    refuseInvalidSpeciesCount(speciesCount);
    const CartridgeReading asCartridge(currentIdentity.romSHA1());
    const auto delivered = deliveredRecord(
        request.incoming(), request.nickname(), request.evolution(), asCartridge, speciesCount, standing);
    const auto given = givenRecord(request, asCartridge, speciesCount, standing);
    const auto disposing = standing == Standing::committed ? committedDisposition : disposed;
    const auto disposition
        = disposing(partyRecords(party, asCartridge), party.countByte(), delivered, given, speciesCount);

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

} // namespace

TradeDeliveryPlan TradeDeliveryPlanner::plan(const TradeDeliveryRequest& request,
    const TradeDeliveryIdentity& currentIdentity, const TradePartyImage& party, std::int64_t obedienceCap,
    std::int64_t speciesCount)
{
    return planned(request, currentIdentity, party, obedienceCap, speciesCount, Standing::proposed);
}

TradeDeliveryPlan TradeDeliveryPlanner::planCommitted(const TradeDeliveryRequest& request,
    const TradeDeliveryIdentity& currentIdentity, const TradePartyImage& party, std::int64_t obedienceCap,
    std::int64_t speciesCount)
{
    return planned(request, currentIdentity, party, obedienceCap, speciesCount, Standing::committed);
}

PartyMon TradeDeliveryPlanner::committedReceived(const PartyMon& expected)
{
    // A record whose checksum fails keeps its refusal: detaching would set a checksum over damaged data.
    const bool holdsMail = expected.mail() != 0xFF;
    return holdsMail && expected.checksumIsValid() ? expected.mailDetached() : expected;
}

TradeDeliveryPlan::Disposition TradeDeliveryPlanner::receivable(std::string_view romSHA1,
    const TradePartyImage& party, const PartyMon& incoming, const TradeNickname& nickname,
    const PartyMon& given, const std::optional<TradeEvolutionCalculation>& evolution,
    std::int64_t speciesCount)
{
    refuseInvalidSpeciesCount(speciesCount);
    const CartridgeReading asCartridge(romSHA1);
    const auto delivered
        = deliveredRecord(incoming, nickname, evolution, asCartridge, speciesCount, Standing::proposed);
    return disposed(partyRecords(party, asCartridge), party.countByte(), delivered,
        safeGiven(asCartridge(given), speciesCount, Standing::proposed), speciesCount);
}

} // namespace pryltrade
