#include "PrylTrade/TradeDeliveryError.hpp"
#include "PrylTrade/TradeDeliveryPlanner.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

namespace {

using pryltrade::PartyMon;
using pryltrade::TradeDeliveryError;
using pryltrade::TradeDeliveryIdentity;
using pryltrade::TradeDeliveryPlan;
using pryltrade::TradeDeliveryPlanner;
using pryltrade::TradePartyImage;
using Case = TradeDeliveryError::Case;
using Kind = TradeDeliveryPlan::Disposition::Kind;

// Cartridges of each way of holding records, and one the planner does not know.
constexpr std::array<std::string_view, 4> cartridges { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
    "964f951a0fdaf209e4ea1344883ef0d557bb3a80", "891496dd316484c2bc99d63abe64b35a13ba34ce",
    "0123456789abcdef0123456789abcdef01234567" };

// Which field of the running game's identity differs from the one the request expects.
enum class IdentityChange { none, romSHA1, lineage, cartridgeToken, nativeGeneration, count };
// Which records stand for the one given away: the ledger's, the one offered in the same request, both.
enum class Evidence { authoritative, fallback, agreeing, conflicting, none, count };

// The input, laid out as the fuzzer reads it; a shorter input reads as if padded with zero bytes, so an
// input that ends with the party expects the running game, with the ledger's given record alone.
struct Input {
    static constexpr std::size_t header = 6;
    static constexpr std::size_t nameBytes = 10;
    static constexpr std::size_t partyAt = header + 3 * PartyMon::size + nameBytes;
    static constexpr std::size_t trailerAt = partyAt + TradePartyImage::partyBytes;
    static constexpr std::size_t size = trailerAt + 5;

    explicit Input(std::span<const std::uint8_t> data)
    {
        std::ranges::copy(data.first(std::min(data.size(), size)), bytes.begin());
    }

    std::string_view romSHA1() const { return cartridges[bytes[0] % cartridges.size()]; }
    bool evolves() const { return (bytes[1] & 1) != 0; }
    std::uint8_t countByte() const { return bytes[2] % (TradePartyImage::capacity + 1); }
    std::int64_t speciesCount() const { return 2 + (bytes[3] | bytes[4] << 8) % 65535; }
    PartyMon record(std::size_t index) const
    {
        return PartyMon(std::span(bytes).subspan(header + index * PartyMon::size, PartyMon::size));
    }
    std::vector<std::uint8_t> name() const
    {
        const auto at = bytes.begin() + header + 3 * PartyMon::size;
        return { at, at + nameBytes };
    }
    TradePartyImage party() const
    {
        return { std::span(bytes).subspan(partyAt, TradePartyImage::partyBytes), countByte() };
    }
    IdentityChange identityChange() const
    {
        return IdentityChange(bytes[trailerAt] % std::uint8_t(IdentityChange::count));
    }
    Evidence evidence() const { return Evidence(bytes[trailerAt + 1] % std::uint8_t(Evidence::count)); }
    // The given record with one byte changed, as a conflicting offer holds it.
    PartyMon otherOffer() const
    {
        auto offered = record(1).bytes();
        offered[bytes[trailerAt + 2] % PartyMon::size] ^= std::max<std::uint8_t>(bytes[trailerAt + 3], 1);
        return PartyMon(offered);
    }
    // Mostly a cap the planner takes, sometimes one just outside.
    std::int64_t obedienceCap() const
    {
        const auto policy = bytes[trailerAt + 4];
        if (policy % 16 == 15)
            return (policy & 16) != 0 ? 0 : 101;
        return 1 + bytes[5] % 100;
    }

    std::array<std::uint8_t, size> bytes {};
};

TradeDeliveryIdentity expectedIdentity(std::string romSHA1)
{
    return { std::move(romSHA1), "0a1b2c3d", {}, 1 };
}

TradeDeliveryIdentity runningIdentity(const TradeDeliveryIdentity& expected, IdentityChange change)
{
    auto rom = expected.romSHA1();
    auto lineage = expected.lineage();
    auto token = expected.cartridgeToken();
    auto generation = expected.nativeGeneration();
    switch (change) {
    case IdentityChange::romSHA1:
        rom = cartridges[(std::ranges::find(cartridges, rom) - cartridges.begin() + 1) % cartridges.size()];
        break;
    case IdentityChange::lineage:
        lineage = "0a1b2c3e";
        break;
    case IdentityChange::cartridgeToken:
        token[15] = 1;
        break;
    case IdentityChange::nativeGeneration:
        generation = 2;
        break;
    case IdentityChange::none:
    case IdentityChange::count:
        break;
    }
    return { rom, lineage, token, generation };
}

// What a call came to: a disposition, or the error it threw.
using Verdict = std::variant<TradeDeliveryPlan::Disposition, TradeDeliveryError, pryltrade::PartyMonError>;

template <typename Call> Verdict verdictOf(Call call)
{
    try {
        return call();
    } catch (const TradeDeliveryError& error) {
        return error;
    } catch (const pryltrade::PartyMonError& error) {
        return error;
    }
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// The step of the planner's order that refuses with `verdict`; 0 for a plan.
int stepOf(const Verdict& verdict)
{
    if (std::holds_alternative<pryltrade::PartyMonError>(verdict))
        return 3;
    const auto* refusal = std::get_if<TradeDeliveryError>(&verdict);
    if (!refusal)
        return 0;
    switch (refusal->errorCase()) {
    case Case::wrongIdentity:
        return 1;
    case Case::invalidPolicy:
        return 2;
    case Case::unsafeIncoming:
        return 5;
    case Case::missingOutgoingEvidence:
    case Case::conflictingOutgoingEvidence:
        return 6;
    case Case::unsafeOutgoing:
        return 7;
    case Case::unsafeParty:
    case Case::partyHole:
    case Case::occupiedBeyondCount:
        return 9;
    case Case::ambiguousIncoming:
    case Case::ambiguousOutgoing:
        return 10;
    case Case::changedIncoming:
    case Case::changedOutgoing:
        return 11;
    case Case::incomingAndOutgoingBothPresent:
    case Case::partyFull:
        return 12;
    default:
        std::abort();
    }
}

Verdict refusal(Case errorCase)
{
    return TradeDeliveryError::of(errorCase);
}

// The delivery of `request` into `party` that the check before a trade is held to. It is the planner's
// plan of a proposed trade; a delivery with more parts to it takes its place here.
Verdict delivery(const pryltrade::TradeDeliveryRequest& request, const TradeDeliveryIdentity& running,
    const TradePartyImage& party, std::int64_t obedienceCap, std::int64_t speciesCount,
    std::optional<TradeDeliveryPlan>& planned)
{
    return verdictOf([&] {
        planned = TradeDeliveryPlanner::plan(request, running, party, obedienceCap, speciesCount);
        return planned->disposition;
    });
}

// `mon` as the cartridge `romSHA1` holds records, when it is listed.
PartyMon asCartridge(const PartyMon& mon, std::string_view romSHA1)
{
    const auto storage = PartyMon::storageFor(romSHA1);
    return storage ? mon.reading(*storage) : mon;
}

bool holds(const TradePartyImage& party, std::size_t slot, const PartyMon& mon)
{
    return std::ranges::equal(party.slot(slot), mon.bytes());
}

// The first occupied slot of `party` holding exactly `mon`, or -1.
std::int64_t firstHolding(const TradePartyImage& party, const PartyMon& mon)
{
    for (std::size_t slot = 0; slot < party.countByte(); ++slot) {
        if (holds(party, slot, mon))
            return static_cast<std::int64_t>(slot);
    }
    return -1;
}

// The first fault of the party itself, read from the input: the game holds its first `count` slots, each a
// Pokémon it can show (no bad egg, an intact record, a species it has), and nothing after them.
std::optional<TradeDeliveryError> partyFault(
    const TradePartyImage& party, std::string_view romSHA1, std::int64_t speciesCount)
{
    for (std::size_t slot = 0; slot < TradePartyImage::capacity; ++slot) {
        const auto mon = asCartridge(PartyMon(party.slot(slot)), romSHA1);
        const auto at = static_cast<std::int64_t>(slot);
        const bool held = slot < party.countByte();
        if (!held && mon.hasSpecies())
            return TradeDeliveryError::atSlot(Case::occupiedBeyondCount, at);
        if (held && !mon.hasSpecies())
            return TradeDeliveryError::atSlot(Case::partyHole, at);
        const bool shown
            = !mon.isBadEgg() && mon.checksumIsValid() && mon.species() >= 1 && mon.species() < speciesCount;
        if (held && !shown)
            return TradeDeliveryError::atSlot(Case::unsafeParty, at);
    }
    return std::nullopt;
}

// Every path judges the party in its place in the planner's order: an unsafe party refuses the trade with
// its first fault unless an earlier step refused already, and a safe one never refuses for the party.
void requirePartyJudged(const Verdict& verdict, const std::optional<TradeDeliveryError>& fault)
{
    const auto step = stepOf(verdict);
    if (!fault)
        require(step != 9);
    else
        require(step != 0 && (step < 9 || verdict == Verdict(*fault)));
}

// The refusals that only say the party's own records and the trade's cannot be told apart.
bool refusesMatching(Case refusal)
{
    return refusal == Case::changedIncoming || refusal == Case::changedOutgoing
        || refusal == Case::ambiguousIncoming || refusal == Case::ambiguousOutgoing
        || refusal == Case::incomingAndOutgoingBothPresent;
}

// `plan` delivers `received` in the place its kind names, and only there: appended at the old count,
// over the given record, or found already in its slot with nothing written.
void requirePlaced(const TradeDeliveryPlan& plan, const PartyMon& received, const PartyMon& given)
{
    require(plan.received == received);
    const auto& before = plan.preimage;
    const auto count = before.countByte();
    const auto slot = static_cast<std::size_t>(plan.disposition.slot);
    require(plan.disposition.slot >= 0 && slot < TradePartyImage::capacity);
    auto expected = before.bytes();
    auto expectedCount = count;
    switch (plan.disposition.kind) {
    case Kind::append:
        require(slot == count);
        ++expectedCount;
        break;
    case Kind::replace:
        require(slot < count && holds(before, slot, given));
        break;
    case Kind::alreadyPresent:
        require(slot < count && holds(before, slot, received));
        break;
    }
    if (plan.disposition.kind != Kind::alreadyPresent)
        std::ranges::copy(received.bytes(), expected.begin() + slot * PartyMon::size);
    require(plan.postimage == TradePartyImage(expected, expectedCount));
}

// A plan of a proposed trade takes the place the party's records leave it: the delivered record where it
// already stands, else the given record's place, else the end.
void requireKind(const TradeDeliveryPlan& plan, const PartyMon& given)
{
    const auto& party = plan.preimage;
    const auto kind = firstHolding(party, plan.received) >= 0 ? Kind::alreadyPresent
        : firstHolding(party, given) >= 0                     ? Kind::replace
                                                              : Kind::append;
    require(plan.disposition.kind == kind);
}

} // namespace

// A party, a received and a given record, a name and, when it evolves, the evolved record, the evidence of
// the given record and the running game: the check before a trade and the delivery come to the same
// verdict where the trade's game runs and its evidence agrees; the delivered record is the named (or
// evolved) one, put where its kind says. The plan of a committed trade differs from the plan only where
// the matching rules refused, by taking a slot that holds the given record, or where a record held mail:
// the record to deliver arrives with its mail detached, the given record's mail refuses nothing, and
// planning goes on to its later checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input({ data, size });
    const auto incoming = input.record(0);
    const auto given = input.record(1);
    std::optional<pryltrade::TradeEvolutionCalculation> evolution;
    if (input.evolves())
        evolution = pryltrade::TradeEvolutionCalculation { incoming, input.record(2), 0, {}, {} };
    const pryltrade::TradeNickname nickname { pryltrade::TradeNickname::SpeciesNameBytes { input.name() } };
    const auto party = input.party();
    const auto expected = expectedIdentity(std::string(input.romSHA1()));
    const auto running = runningIdentity(expected, input.identityChange());
    const auto rom = running.romSHA1();
    const auto evidence = input.evidence();
    std::optional<PartyMon> authoritative;
    if (evidence == Evidence::authoritative || evidence == Evidence::agreeing
        || evidence == Evidence::conflicting)
        authoritative = given;
    pryltrade::TradeOfferedFallback fallback;
    if (evidence == Evidence::fallback || evidence == Evidence::agreeing)
        fallback.sameRequest = given;
    if (evidence == Evidence::conflicting)
        fallback.sameRequest = input.otherOffer();
    const pryltrade::TradeDeliveryRequest request(
        "trade-1", expected, incoming, nickname, authoritative, fallback, evolution, {});

    const Verdict before = verdictOf([&] {
        return TradeDeliveryPlanner::receivable(
            rom, party, incoming, nickname, given, evolution, input.speciesCount());
    });
    std::optional<TradeDeliveryPlan> planned;
    const Verdict planVerdict
        = delivery(request, running, party, input.obedienceCap(), input.speciesCount(), planned);
    const bool capTaken = input.obedienceCap() >= 1 && input.obedienceCap() <= 100;
    if (running != expected)
        require(planVerdict == refusal(Case::wrongIdentity));
    else if (!capTaken)
        require(planVerdict == refusal(Case::invalidPolicy));
    else if (evidence == Evidence::none || evidence == Evidence::conflicting) {
        const auto stopped
            = evidence == Evidence::none ? Case::missingOutgoingEvidence : Case::conflictingOutgoingEvidence;
        require(planVerdict == (stepOf(before) != 0 && stepOf(before) < 6 ? before : refusal(stopped)));
    } else
        require(before == planVerdict);

    const auto named
        = [&] { return asCartridge(evolution ? evolution->received : nickname.applied(incoming), rom); };
    if (planned) {
        requirePlaced(*planned, named(), given);
        requireKind(*planned, given);
    }

    std::optional<TradeDeliveryPlan> committed;
    const Verdict committedVerdict = verdictOf([&] {
        committed = TradeDeliveryPlanner::planCommitted(
            request, running, party, input.obedienceCap(), input.speciesCount());
        return committed->disposition;
    });
    const auto fault = partyFault(party, rom, input.speciesCount());
    for (const auto* verdict : { &before, &planVerdict, &committedVerdict })
        requirePartyJudged(*verdict, fault);
    if (planned) {
        require(committed == planned);
        return 0;
    }
    if (committedVerdict == planVerdict)
        return 0;
    // The plan refused for mail (the committed record lost it, or the given record's left with it) and
    // planning went on, to a plan or a later step's refusal; or it refused for the matching rules alone and
    // the record took the given record's slot.
    const auto stop = std::get<TradeDeliveryError>(planVerdict).errorCase();
    if (stop == Case::unsafeIncoming)
        require(named().mail() != 0xFF);
    else if (stop == Case::unsafeOutgoing)
        require(asCartridge(given, rom).mail() != 0xFF);
    else
        require(refusesMatching(stop) && committed);
    if (!committed) {
        require(stepOf(committedVerdict) > stepOf(planVerdict));
        return 0;
    }
    const auto received = TradeDeliveryPlanner::committedReceived(named());
    require(received.mail() == 0xFF);
    if (named().mail() != 0xFF)
        require(received.heldItem() == 0 && received.checksumIsValid());
    requirePlaced(*committed, received, given);
    if (committed->disposition.kind == Kind::replace)
        require(committed->disposition.slot == firstHolding(party, given));
    return 0;
}
