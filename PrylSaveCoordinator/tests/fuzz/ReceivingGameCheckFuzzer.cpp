#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/trade/GameTradeEvolutionSession.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/TradeDeliveryError.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

namespace {

using prylfeatures::GameProfile;
using prylsavecoordinator::ReceivingGameRules;
using prylsavecoordinator::UndeliverableTradeError;
using pryltrade::PartyMon;
using pryltrade::TradeDeliveryPlan;

// The input, laid out as the fuzzer reads it; a shorter input reads as if padded with zero bytes.
struct Input {
    static constexpr std::size_t header = 4;
    static constexpr std::size_t nameBytes = 10;
    static constexpr std::size_t size
        = header + 3 * PartyMon::size + 3 * nameBytes + pryltrade::TradePartyImage::partyBytes;

    explicit Input(std::span<const std::uint8_t> data)
    {
        std::ranges::copy(data.first(std::min(data.size(), size)), bytes.begin());
    }

    // A classic game of each way of holding records, and a replacement game.
    const GameProfile& profile() const
    {
        const std::array<const GameProfile*, 3> profiles { &GameProfile::fireRed(), &GameProfile::emerald(),
            &GameProfile::radicalRed() };
        return *profiles[bytes[0] % profiles.size()];
    }
    bool evolves() const { return (bytes[1] & 1) != 0; }
    // Whether the service names the record as the game does, or by the input's name.
    bool serviceNamesAsTheGame() const { return (bytes[1] & 2) != 0; }
    bool namesIncoming() const { return (bytes[1] & 4) == 0; }
    bool namesEvolved() const { return (bytes[1] & 8) == 0; }
    std::uint8_t countByte() const { return bytes[2] % (pryltrade::TradePartyImage::capacity + 1); }
    std::int64_t obedienceCap() const { return 1 + bytes[3] % 100; }
    PartyMon record(std::size_t index) const
    {
        return PartyMon(std::span(bytes).subspan(header + index * PartyMon::size, PartyMon::size),
            pryltrade::PartyMon::storageFor(profile().sha1).value_or(PartyMon::Storage::encrypted));
    }
    std::vector<std::uint8_t> name(std::size_t index) const
    {
        const auto at = bytes.begin() + header + 3 * PartyMon::size + index * nameBytes;
        return { at, at + nameBytes };
    }
    pryltrade::TradePartyImage party() const
    {
        return { std::span(bytes).last(pryltrade::TradePartyImage::partyBytes), countByte() };
    }

    std::array<std::uint8_t, size> bytes {};
};

// What a call came to: a disposition, or the rule or planner case that refused it.
using Verdict = std::variant<TradeDeliveryPlan::Disposition, UndeliverableTradeError::Rule,
    pryltrade::TradeDeliveryError, pryltrade::PartyMonError>;

template <typename Call> Verdict verdictOf(Call call)
{
    try {
        return call();
    } catch (const UndeliverableTradeError& error) {
        return error.rule();
    } catch (const pryltrade::TradeDeliveryError& error) {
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

bool refusedByTheGame(const Verdict& verdict)
{
    const auto* rule = std::get_if<UndeliverableTradeError::Rule>(&verdict);
    return rule && std::holds_alternative<UndeliverableTradeError::GameRule>(*rule);
}

} // namespace

// A game's species names, a party, a received, a given and an evolved record, and the name the service gives
// the received one: the check before a trade is committed and the committed delivery's plan agree. Where the
// check accepts, the delivery takes the same place with the record the check judged, named as the game
// names the species it arrives as; where a rule of the game refuses, the delivery refuses by the same rule,
// so a committed trade is never refused for a reason the check let through.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input({ data, size });
    const auto incoming = input.record(0);
    const auto given = input.record(1);
    const auto evolvedRecord = input.record(2);
    std::map<int, prylfeatures::GameTradeSession::NameBytes> names;
    if (input.namesIncoming())
        names[static_cast<int>(incoming.species())] = input.name(0);
    if (input.evolves() && input.namesEvolved())
        names.insert({ static_cast<int>(evolvedRecord.species()), input.name(1) });
    const prylfeatures::GameTradeSession game(input.profile(), names);
    const auto ownName = game.speciesNameBytes(static_cast<int>(incoming.species()));
    const auto serviceName = input.serviceNamesAsTheGame() && ownName ? *ownName : input.name(2);
    std::optional<prylfeatures::GameTradeEvolutionResult> evolution;
    if (input.evolves())
        evolution = prylfeatures::GameTradeEvolutionResult { { incoming, evolvedRecord, 0, {}, {} }, {}, 0,
            {}, {} };
    const auto party = input.party();
    const pryltrade::TradeDeliveryIdentity identity(input.profile().sha1, "0a1b2c3d", {}, 1);

    const Verdict checked = verdictOf([&] {
        return ReceivingGameRules::receivable(game, party, incoming, given,
            evolution ? std::optional(evolution->calculation) : std::nullopt,
            std::span<const std::uint8_t>(serviceName));
    });
    std::optional<TradeDeliveryPlan> plan;
    const Verdict delivered = verdictOf([&] {
        plan = ReceivingGameRules::planCommitted(game, "trade-1", identity, party, input.obedienceCap(),
            game.speciesLimit(), incoming, given, serviceName, evolution);
        return plan->disposition;
    });

    if (std::holds_alternative<TradeDeliveryPlan::Disposition>(checked)) {
        require(delivered == checked);
        const auto arriving = evolution ? evolvedRecord : incoming;
        const auto name = game.speciesNameBytes(static_cast<int>(arriving.species()));
        require(name && std::ranges::equal(plan->received.nickname(), *name));
        require(plan->received.species() == arriving.species());
        using Kind = TradeDeliveryPlan::Disposition::Kind;
        const auto& place = plan->disposition;
        const auto slotHolds = [&](const PartyMon& mon) {
            return std::ranges::equal(party.slot(static_cast<std::size_t>(place.slot)), mon.bytes());
        };
        require(place.kind != Kind::append || place.slot == party.countByte());
        require(place.kind != Kind::replace || slotHolds(given));
        require(place.kind != Kind::alreadyPresent || slotHolds(plan->received));
    } else if (refusedByTheGame(checked)) {
        require(delivered == checked);
    }
    return 0;
}
