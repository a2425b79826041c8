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
using pryltrade::TradeDeliveryPlan;
using pryltrade::TradeDeliveryPlanner;

// Cartridges of each way of holding records, and one the planner does not know.
constexpr std::array<std::string_view, 4> cartridges { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
    "964f951a0fdaf209e4ea1344883ef0d557bb3a80", "891496dd316484c2bc99d63abe64b35a13ba34ce",
    "0123456789abcdef0123456789abcdef01234567" };

// The input, laid out as the fuzzer reads it; a shorter input reads as if padded with zero bytes.
struct Input {
    static constexpr std::size_t header = 6;
    static constexpr std::size_t nameBytes = 10;
    static constexpr std::size_t size
        = header + 3 * PartyMon::size + nameBytes + pryltrade::TradePartyImage::partyBytes;

    explicit Input(std::span<const std::uint8_t> data)
    {
        std::ranges::copy(data.first(std::min(data.size(), size)), bytes.begin());
    }

    std::string_view romSHA1() const { return cartridges[bytes[0] % cartridges.size()]; }
    bool evolves() const { return (bytes[1] & 1) != 0; }
    std::uint8_t countByte() const { return bytes[2] % (pryltrade::TradePartyImage::capacity + 1); }
    std::int64_t speciesCount() const { return 2 + (bytes[3] | bytes[4] << 8) % 65535; }
    std::int64_t obedienceCap() const { return 1 + bytes[5] % 100; }
    PartyMon record(std::size_t index) const
    {
        return PartyMon(std::span(bytes).subspan(header + index * PartyMon::size, PartyMon::size));
    }
    std::vector<std::uint8_t> name() const
    {
        const auto at = bytes.begin() + header + 3 * PartyMon::size;
        return { at, at + nameBytes };
    }
    pryltrade::TradePartyImage party() const
    {
        return { std::span(bytes).last(pryltrade::TradePartyImage::partyBytes), countByte() };
    }

    std::array<std::uint8_t, size> bytes {};
};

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

// The postimage is the preimage with the delivered record in the disposition's slot, or unchanged.
void requireWritten(const TradeDeliveryPlan& plan)
{
    using Kind = TradeDeliveryPlan::Disposition::Kind;
    auto expected = plan.preimage.bytes();
    auto count = plan.preimage.countByte();
    if (plan.disposition.kind != Kind::alreadyPresent) {
        std::ranges::copy(plan.received.bytes(), expected.begin() + plan.disposition.slot * 100);
        count = static_cast<std::uint8_t>(count + (plan.disposition.kind == Kind::append ? 1 : 0));
    }
    require(plan.postimage == pryltrade::TradePartyImage(expected, count));
}

} // namespace

// A party, a received and a given record, a name and, when it evolves, the evolved record: the check
// before a trade and the plan of its delivery come to the same verdict, and the plan of a committed trade
// differs from the plan only where the matching rules refused, by taking a slot that holds the given
// record, or where a record held mail: the record to deliver arrives with its mail detached, and the given
// record's mail refuses nothing.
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
    const pryltrade::TradeDeliveryIdentity identity(std::string(input.romSHA1()), "0a1b2c3d", {}, 1);
    const pryltrade::TradeDeliveryRequest request(
        "trade-1", identity, incoming, nickname, given, {}, evolution, {});

    const Verdict before = verdictOf([&] {
        return TradeDeliveryPlanner::receivable(
            input.romSHA1(), party, incoming, nickname, given, evolution, input.speciesCount());
    });
    std::optional<TradeDeliveryPlan> planned;
    const Verdict planVerdict = verdictOf([&] {
        planned = TradeDeliveryPlanner::plan(
            request, identity, party, input.obedienceCap(), input.speciesCount());
        return planned->disposition;
    });
    require(before == planVerdict);

    std::optional<TradeDeliveryPlan> committed;
    const Verdict committedVerdict = verdictOf([&] {
        committed = TradeDeliveryPlanner::planCommitted(
            request, identity, party, input.obedienceCap(), input.speciesCount());
        return committed->disposition;
    });
    if (planned) {
        require(committed == planned);
        requireWritten(*planned);
        return 0;
    }
    if (!committed) {
        require(committedVerdict == planVerdict);
        return 0;
    }
    const auto& refusal = std::get<TradeDeliveryError>(planVerdict);
    using Case = TradeDeliveryError::Case;
    if (refusal.errorCase() == Case::unsafeIncoming) {
        const auto& received = committed->received;
        require(received.mail() == 0xFF && received.heldItem() == 0 && received.checksumIsValid());
        requireWritten(*committed);
        return 0;
    }
    if (refusal.errorCase() == Case::unsafeOutgoing) {
        // The given record held mail, which left with it.
        require(given.mail() != 0xFF);
        requireWritten(*committed);
        return 0;
    }
    // Otherwise only a refusal of the matching rules gives way, to the given record's slot.
    require(refusal.errorCase() == Case::changedIncoming || refusal.errorCase() == Case::changedOutgoing
        || refusal.errorCase() == Case::ambiguousIncoming || refusal.errorCase() == Case::ambiguousOutgoing
        || refusal.errorCase() == Case::incomingAndOutgoingBothPresent);
    require(committed->disposition.kind == TradeDeliveryPlan::Disposition::Kind::replace);
    require(committed->disposition.slot < party.countByte());
    require(
        std::ranges::equal(party.slot(static_cast<std::size_t>(committed->disposition.slot)), given.bytes()));
    requireWritten(*committed);
    return 0;
}
