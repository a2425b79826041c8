#pragma once

#include "PrylTrade/TradeDeliveryError.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace prylsavecoordinator {

// A trade the player's game would refuse to take the Pokémon of: refused before anything was reserved for
// it, or, for a trade already committed, held instead of being retried, as no retry could change it.
// Carries the delivery rule that refuses it: one of the party's placement rules, or a rule of the game.
class UndeliverableTradeError : public std::exception {
public:
    using Case = pryltrade::TradeDeliveryError::Case;
    enum class GameRule {
        // The service would name the received record other than the game names its species.
        renamed,
        // The game has no name, and so no place, for the received species.
        unnamedSpecies,
        // A classic game does not receive Mew or Deoxys by trade.
        eventSpecies,
        // The game's own check of the received record refuses it.
        refusedRecord,
        // The trade evolution the service authorised is not the one this game computes.
        unauthorisedEvolution,
        // The other player's game has no name, and so no place, for the species this side gives: the
        // service refuses the request.
        peerUnnamedSpecies,
        // The service holds no species names of one of the two games, so it names nothing traded into it:
        // it refuses the request.
        unnamedGame,
    };
    using Rule = std::variant<Case, GameRule>;

    explicit UndeliverableTradeError(Rule rule);
    // The rule behind the service's refusal `reason` of a request, when the refusal is one of a game's
    // rules.
    static std::optional<GameRule> serviceRefusal(std::string_view reason) noexcept;

    const Rule& rule() const noexcept { return m_rule; }
    const char* what() const noexcept override { return m_text.c_str(); }
    // What is wrong and what the player can do, for a trade that was not made.
    static const char* text(Case errorCase) noexcept;
    static std::string text(GameRule rule);
    // Why the game refuses, for a trade the service already committed: the cause alone.
    static const char* reason(GameRule rule) noexcept;
    bool operator==(const UndeliverableTradeError& other) const noexcept { return m_rule == other.m_rule; }

private:
    Rule m_rule;
    std::string m_text;
};

} // namespace prylsavecoordinator
