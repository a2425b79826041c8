/*
 * Finds the player's move choices by trial: it previews the evolution with the answers so far,
 * turns a demand for a choice into a question, and tries again with the answer added. With two
 * moves to ask about, the preview runs three times and the selection carries two choices.
 */
#include "PrylSaveCoordinator/hub/TradeEvolutionChoices.hpp"

#include "PrylTrade/TradeEvolutionError.hpp"

namespace prylsavecoordinator {

namespace {

using pryltrade::TradeEvolutionError;

// The most choices one selection may carry.
constexpr std::size_t mostChoices = 16;

// The question a required choice puts to the player; invalidMechanics when it cannot be put.
TradeEvolutionMovePrompt promptFor(const TradeEvolutionError& required,
    const prylfeatures::GameTradeSession& trade, std::size_t answered, bool canAsk)
{
    const std::optional<std::string> moveName = trade.moveNameForDisplay(static_cast<int>(required.move()));
    // With 16 answers given, a 17th question is refused, which also bounds the loop in
    // chooseTradeEvolutionMoves. canAsk is false for an empty choose, so that one is never called.
    if (answered >= mostChoices || !canAsk || !moveName)
        throw TradeEvolutionError::invalidMechanics();
    TradeEvolutionMovePrompt prompt { *moveName, {}, {} };
    for (const std::int64_t move : required.moves()) {
        const std::optional<std::string> name = trade.moveNameForDisplay(static_cast<int>(move));
        if (!name)
            throw TradeEvolutionError::invalidMechanics();
        prompt.currentMoves.push_back(*name);
    }
    for (const std::int64_t slot : required.protectedSlots())
        prompt.protectedSlots.insert(static_cast<int>(slot));
    return prompt;
}

} // namespace

QCoro::Task<pryltrade::ServiceTradeEvolutionSelection> chooseTradeEvolutionMoves(
    prylfeatures::GameTradeEvolutionSession evolution, prylfeatures::GameTradeSession trade,
    pryltrade::PartyMon incoming, prylfeatures::GameTradeEvolutionBaseline baseline,
    ChooseEvolutionMove choose, std::function<QCoro::Task<>()> beforePreview)
{
    std::vector<pryltrade::TradeEvolutionMoveChoice> choices;
    for (;;) {
        co_await beforePreview();
        std::optional<TradeEvolutionMovePrompt> prompt;
        std::int64_t move = 0;
        try {
            // Only whether the preview still needs a choice matters here; its result is not kept.
            (void)evolution.preview(incoming, baseline, choices);
        } catch (const TradeEvolutionError& error) {
            // Errors other than a required choice pass to the caller unchanged.
            if (error.errorCase() != TradeEvolutionError::Case::choiceRequired)
                throw;
            // The question leaves the handler in a local because co_await is not allowed inside a
            // catch block; choose is awaited after it.
            prompt = promptFor(error, trade, choices.size(), static_cast<bool>(choose));
            move = error.move();
        }
        if (!prompt)
            co_return pryltrade::ServiceTradeEvolutionSelection::make(std::move(choices));
        const std::optional<int> slot = co_await choose(std::move(*prompt));
        // A declined move is recorded too, without a slot, so the next preview receives that
        // answer as well.
        choices.emplace_back(move, slot ? std::optional<std::int64_t>(*slot) : std::nullopt);
    }
}

} // namespace prylsavecoordinator
