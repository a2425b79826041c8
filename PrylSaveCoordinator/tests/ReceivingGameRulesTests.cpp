/*
 * Checks the rules by which a receiving game names or refuses an incoming trade record, against a
 * classic and a replacement profile. gameOf() builds a game that knows the names of just three
 * species, incoming() builds the raw record, and refusal() turns a thrown rule into a value the
 * tables can compare. Naming goes through deliveredName(), while requireTaken() judges a record
 * that should already have been sanitised with such a name.
 */
#include "PrylFeatures/trade/tests/TradeGameFixture.hpp"
#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace prylsavecoordinator {
namespace {

using Rule = UndeliverableTradeError::GameRule;
using prylfeatures::GameProfile;
using prylfeatures::GameTradeSession;
using prylfeatures::tradetest::mewName;
using prylfeatures::tradetest::tradedName;
using prylfeatures::tradetest::tradedSpecies;

const GameTradeSession::NameBytes deoxysName { 0xBE, 0xBF, 0xC9, 0xD2, 0xD3, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF };

// The game of `profile`, which names the traded species, Mew and Deoxys.
GameTradeSession gameOf(const GameProfile& profile)
{
    return GameTradeSession(
        profile, { { tradedSpecies, tradedName }, { 151, mewName }, { 410, deoxysName } });
}

// Runs `check` and returns the rule it was refused under, or nullopt when it returned normally.
// Other exceptions pass through and fail the test, and so does an error whose rule() holds
// something other than a Rule, because std::get then throws.
std::optional<Rule> refusal(const std::function<void()>& check)
{
    try {
        check();
    } catch (const UndeliverableTradeError& error) {
        return std::get<Rule>(error.rule());
    }
    return std::nullopt;
}

pryltrade::PartyMon incoming(const GameProfile& profile, std::uint16_t species = tradedSpecies)
{
    return prylfeatures::tradetest::recordFor(profile, { .species = species });
}

TEST(ReceivingGameRules, TheServicesNameMustBeTheGamesOwnNameOfTheIncomingSpecies)
{
    const auto game = gameOf(GameProfile::fireRed());
    // Equal to the game's name except in the last two bytes, so a comparison that stopped at the
    // end of the text would accept it.
    auto trailing = tradedName;
    trailing[8] = trailing[9] = 0x00;
    const struct {
        const char* name;
        std::optional<std::vector<std::uint8_t>> serviceName;
        std::uint16_t species;
        std::optional<Rule> refusal;
    } cases[] {
        { "the game's own name", tradedName, tradedSpecies, std::nullopt },
        { "no name given yet", std::nullopt, tradedSpecies, std::nullopt },
        { "a nickname",
            std::vector<std::uint8_t> { 0xBC, 0xCF, 0xC6, 0xBC, 0xD3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
            tradedSpecies, Rule::renamed },
        { "the species' name with other bytes after its end", trailing, tradedSpecies, Rule::renamed },
        { "another species' name", mewName, tradedSpecies, Rule::renamed },
        { "a species the game has no name for", tradedName, 26, Rule::unnamedSpecies },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto record = incoming(GameProfile::fireRed(), row.species);
        std::optional<pryltrade::TradeNickname> named;
        // The span merely views the vector inside `cases`, which outlives the call.
        const auto serviceName
            = row.serviceName ? std::optional<std::span<const std::uint8_t>>(*row.serviceName) : std::nullopt;
        EXPECT_EQ(refusal([&] {
            named = ReceivingGameRules::deliveredName(game, record, serviceName, std::nullopt);
        }),
            row.refusal);
        // Both accepted rows expect the same result: without a service name, the game's own name
        // is delivered.
        if (!row.refusal)
            EXPECT_EQ(named,
                pryltrade::TradeNickname { pryltrade::TradeNickname::SpeciesNameBytes { tradedName } });
    }
}

TEST(ReceivingGameRules, AClassicGameTakesNeitherMewNorDeoxysByTradeAReplacementGameTakesBoth)
{
    const struct {
        std::uint16_t species;
        const GameTradeSession::NameBytes& name;
    } events[] { { 151, mewName }, { 410, deoxysName } };
    for (const auto& [species, name] : events) {
        SCOPED_TRACE(species);
        for (const GameProfile* profile : { &GameProfile::fireRed(), &GameProfile::radicalRed() }) {
            const auto game = gameOf(*profile);
            // Sanitised with the game's own name first, so the form of the record is not what gets
            // it refused.
            const auto received = incoming(*profile, species).sanitised(name);
            // Compares addresses, so fireRed() has to return the same object each time.
            const auto expected
                = profile == &GameProfile::fireRed() ? std::optional(Rule::eventSpecies) : std::nullopt;
            EXPECT_EQ(refusal([&] { ReceivingGameRules::requireTaken(game, received, game.speciesLimit()); }),
                expected)
                << profile->name;
        }
    }
}

TEST(ReceivingGameRules, ARecordNotInTheFormATradeDeliversIsRefusedByTheGame)
{
    const auto game = gameOf(GameProfile::fireRed());
    const auto named = incoming(GameProfile::fireRed()).sanitised(tradedName);
    EXPECT_EQ(
        refusal([&] { ReceivingGameRules::requireTaken(game, named, game.speciesLimit()); }), std::nullopt);
    EXPECT_EQ(refusal([&] {
        ReceivingGameRules::requireTaken(game, incoming(GameProfile::fireRed()), game.speciesLimit());
    }),
        Rule::refusedRecord)
        << "it keeps its trainer's name";
    // This record is unsanitised too, yet species 26 is reported as unnamed: the missing name
    // takes precedence over the record's form.
    EXPECT_EQ(refusal([&] {
        ReceivingGameRules::requireTaken(game, incoming(GameProfile::fireRed(), 26), game.speciesLimit());
    }),
        Rule::unnamedSpecies);
}

} // namespace
} // namespace prylsavecoordinator
