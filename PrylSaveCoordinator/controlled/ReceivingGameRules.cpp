#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"

#include "PrylFeatures/trade/GameTradeErrors.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

#include <algorithm>

namespace prylsavecoordinator {
namespace {

using Rule = UndeliverableTradeError::GameRule;

void refuseUnless(bool holds, Rule otherwise)
{
    if (!holds)
        throw UndeliverableTradeError(otherwise);
}

} // namespace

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

void ReceivingGameRules::requireTaken(const prylfeatures::GameTradeSession& game,
    const pryltrade::PartyMon& received, std::int64_t speciesCount)
{
    refuseUnless(game.receivesByTrade(received.species()), Rule::eventSpecies);
    try {
        game.requireDeliverable(received, speciesCount);
    } catch (const prylfeatures::GameTradeError& refusal) {
        using Case = prylfeatures::GameTradeError::Case;
        throw UndeliverableTradeError(
            refusal.errorCase() == Case::unavailableSpeciesName ? Rule::unnamedSpecies : Rule::refusedRecord);
    }
}

} // namespace prylsavecoordinator
