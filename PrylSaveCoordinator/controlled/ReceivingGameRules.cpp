/*
 * Decides whether the receiving cartridge can take a traded record, and under which name. The
 * check before commitment (receivable) and the delivery's planning (planCommitted) share one path:
 * deliveredName settles the name, the planner places the record in the party, and requireTaken
 * puts the resulting record to the game's own check. Nothing is written here; the outcome is a
 * disposition, a plan or an exception.
 */
#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"

#include "PrylFeatures/trade/GameTradeErrors.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/TradeDeliveryError.hpp"
#include "PrylTrade/TradeDeliveryPlanner.hpp"

#include <algorithm>

namespace prylsavecoordinator {
namespace {

using Rule = UndeliverableTradeError::GameRule;

// The condition is evaluated before the call, so a check that dereferences an optional must stand
// after the one that proves it has a value.
void refuseUnless(bool holds, Rule otherwise)
{
    if (!holds)
        throw UndeliverableTradeError(otherwise);
}

} // namespace

// Without `evolved` the result is the game's name of the incoming species. When species A arrives
// and evolves into B, `serviceName` must still match the game's bytes for A, while the evolved
// record's nickname must match those for B, and B's name is returned.
pryltrade::TradeNickname ReceivingGameRules::deliveredName(const prylfeatures::GameTradeSession& game,
    const pryltrade::PartyMon& incoming, std::optional<std::span<const std::uint8_t>> serviceName,
    const std::optional<pryltrade::PartyMon>& evolved)
{
    const auto incomingName = game.speciesNameBytes(static_cast<int>(incoming.species()));
    refuseUnless(incomingName.has_value(), Rule::unnamedSpecies);
    refuseUnless(!serviceName || std::ranges::equal(*serviceName, *incomingName), Rule::renamed);
    const auto name = evolved ? game.speciesNameBytes(static_cast<int>(evolved->species())) : incomingName;
    refuseUnless(name.has_value(), Rule::unnamedSpecies);
    refuseUnless(!evolved || std::ranges::equal(evolved->nickname(), *name), Rule::unauthorisedEvolution);
    return { pryltrade::TradeNickname::SpeciesNameBytes { *name } };
}

// Species the game does not receive by trade are refused first, before the fuller check of the
// record.
void ReceivingGameRules::requireTaken(const prylfeatures::GameTradeSession& game,
    const pryltrade::PartyMon& received, std::int64_t speciesCount)
{
    refuseUnless(game.receivesByTrade(received.species()), Rule::eventSpecies);
    try {
        // A missing species name keeps its own rule, and every other GameTradeError case becomes
        // refusedRecord. Exceptions of other types pass through unchanged.
        game.requireDeliverable(received, speciesCount);
    } catch (const prylfeatures::GameTradeError& refusal) {
        using Case = prylfeatures::GameTradeError::Case;
        throw UndeliverableTradeError(
            refusal.errorCase() == Case::unavailableSpeciesName ? Rule::unnamedSpecies : Rule::refusedRecord);
    }
}

pryltrade::TradeDeliveryPlan::Disposition ReceivingGameRules::receivable(
    const prylfeatures::GameTradeSession& game, const pryltrade::TradePartyImage& party,
    const pryltrade::PartyMon& incoming, const pryltrade::PartyMon& given,
    const std::optional<pryltrade::TradeEvolutionCalculation>& evolution,
    std::optional<std::span<const std::uint8_t>> serviceName)
{
    const auto evolved = evolution ? std::optional(evolution->received) : std::nullopt;
    const pryltrade::TradeNickname name = deliveredName(game, incoming, serviceName, evolved);
    pryltrade::TradeDeliveryPlan::Disposition disposition;
    try {
        // The planner reports with its own error type, so its case is carried over into an
        // UndeliverableTradeError here. planCommitted has no such translation: there the planner's
        // error reaches the caller as thrown.
        disposition = pryltrade::TradeDeliveryPlanner::receivable(
            game.romSHA1(), party, incoming, name, given, evolution, game.speciesLimit());
    } catch (const pryltrade::TradeDeliveryError& refusal) {
        throw UndeliverableTradeError(refusal.errorCase());
    }
    // No plan exists yet, so the record to check is assembled here. An evolved one was already
    // proven to carry its name by deliveredName; an unevolved one gets the name applied first.
    requireTaken(game, evolved ? *evolved : name.applied(incoming), game.speciesLimit());
    return disposition;
}

pryltrade::TradeDeliveryPlan ReceivingGameRules::planCommitted(const prylfeatures::GameTradeSession& game,
    const std::string& tradeID, const pryltrade::TradeDeliveryIdentity& identity,
    const pryltrade::TradePartyImage& party, std::int64_t obedienceCap, std::int64_t speciesCount,
    const pryltrade::PartyMon& incoming, const pryltrade::PartyMon& given,
    std::span<const std::uint8_t> serviceName,
    const std::optional<prylfeatures::GameTradeEvolutionResult>& evolution)
{
    const pryltrade::TradeNickname name = deliveredName(game, incoming, serviceName,
        evolution ? std::optional(evolution->calculation.received) : std::nullopt);
    // Without an evolution the request carries no calculation and an empty list of save patches;
    // with one, both come from the same result, so they belong together.
    const pryltrade::TradeDeliveryRequest request(tradeID, identity, incoming, name, given,
        pryltrade::TradeOfferedFallback {}, evolution ? std::optional(evolution->calculation) : std::nullopt,
        evolution ? evolution->savePatches : std::vector<pryltrade::TradeEvolutionSavePatch> {});
    // The ledger has committed the trade: it is delivered even where the party's own records and the
    // trade's look alike.
    auto plan = pryltrade::TradeDeliveryPlanner::planCommitted(
        request, identity, party, obedienceCap, speciesCount);
    // Checks the record as the planner finished it, not `incoming`, since that is what the plan
    // delivers.
    requireTaken(game, plan.received, speciesCount);
    return plan;
}

} // namespace prylsavecoordinator
