// What each choice of the meeting menu does, and what the menu says when it becomes ready.

#include "QuorHost/player/meeting/PrylInteractionChoice.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

using Flow = PrylInteractionChoice::Flow;
using Action = PrylInteractionAction;

// A game whose trades the live trade session supports, and one it does not.
const std::string fireRed = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
// Forty characters, the same length as fireRed, so the two differ in value and not in form.
const std::string unsupported(40, 'b');

// Makes a target with a new random id and cartridge token on each call. By default the other
// player is not a nuzlocke player and has no known balance. The initialiser is positional, so its
// order must follow the fields of PrylInteractionTarget.
PrylInteractionTarget misty(std::string romID, bool nuzlocke = false, std::optional<std::int64_t> money = {})
{
    return { QUuid::createUuid(), "misty", "MISTY", nuzlocke, money, QUuid::createUuid(), std::move(romID), 3,
        {} };
}

TEST(PrylInteractionChoice, EachActionStartsItsFlowOrIsRefusedWithItsText)
{
    const QString ironMan = QStringLiteral("Trading is unavailable for Iron Man characters.");
    const QString noGifts = QStringLiteral("Gifts and exchanges are unavailable for this character.");
    const QString unknownBalance
        = QStringLiteral("MISTY · Balance unavailable until the next synchronized save.");
    // The two sides' nuzlocke state is given separately: the other player's inside target, the
    // local player's in ownNuzlocke. Either one is enough to refuse a trade or a gift.
    struct Case {
        const char* what;
        Action action;
        PrylInteractionTarget target;
        bool ownNuzlocke;
        bool canChallenge;
        // In order: the flow to start, the notice to show if there is one, and whether that notice
        // is spoken.
        PrylInteractionChoice expected;
    };
    // A refusal is Flow::none with a notice. Trade refusals and the card are spoken, while gift
    // and battle refusals are not. Gifts ignore whether the game can trade, and a battle is
    // allowed even with nuzlocke on both sides, needing just canChallenge. The card shows balances
    // up to 999,999; at 1,000,000 it gives the same text as for no balance at all.
    const Case cases[] {
        { "trade", Action::trade, misty(fireRed), false, false, { Flow::trade, std::nullopt, false } },
        // The game is not asked about: the nuzlocke refusal comes first.
        { "trade as a nuzlocke character", Action::trade, misty(unsupported), true, false,
            { Flow::none, ironMan, true } },
        { "trade with a nuzlocke player", Action::trade, misty(fireRed, true), false, false,
            { Flow::none, ironMan, true } },
        { "trade in a game that cannot trade", Action::trade, misty(unsupported), false, false,
            { Flow::none, QStringLiteral("Trading is not available for this game yet."), true } },
        { "give or exchange", Action::social, misty(unsupported), false, false,
            { Flow::social, std::nullopt, false } },
        { "give or exchange with a nuzlocke player", Action::social, misty(fireRed, true), false, false,
            { Flow::none, noGifts, false } },
        { "give or exchange as a nuzlocke character", Action::social, misty(fireRed), true, false,
            { Flow::none, noGifts, false } },
        { "battle", Action::battle, misty(fireRed, true), true, true, { Flow::battle, std::nullopt, false } },
        { "battle without a challenge", Action::battle, misty(fireRed), false, false,
            { Flow::none, QStringLiteral("Battle connection is not available yet."), false } },
        { "card with a known balance", Action::card, misty(fireRed, false, 12345), false, false,
            { Flow::none, QStringLiteral("MISTY · \u20BD: 12,345\nLast synchronized balance"), true } },
        { "card with the largest balance shown", Action::card, misty(fireRed, false, 999999), false, false,
            { Flow::none, QStringLiteral("MISTY · \u20BD: 999,999\nLast synchronized balance"), true } },
        { "card with a balance past the name tag's", Action::card, misty(fireRed, false, 1000000), false,
            false, { Flow::none, unknownBalance, true } },
        { "card with no balance", Action::card, misty(fireRed), true, false,
            { Flow::none, unknownBalance, true } },
        { "exit", Action::exit, misty(fireRed), false, false, { Flow::close, std::nullopt, false } },
    };
    for (const auto& item : cases) {
        // Names the row in a failure message, since the expectations below are shared by the whole
        // table.
        SCOPED_TRACE(item.what);
        const auto choice
            = prylInteractionChoice(item.action, item.target, item.ownNuzlocke, item.canChallenge);
        EXPECT_EQ(choice.flow, item.expected.flow);
        // A missing notice is compared as the text "(none)", so a row that expects no notice fails
        // readably when one appears. Converting to std::string lets the test framework print the
        // texts.
        EXPECT_EQ(choice.notice.value_or(QStringLiteral("(none)")).toStdString(),
            item.expected.notice.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(choice.spoken, item.expected.spoken);
    }
}

TEST(PrylInteractionChoice, TheIntroductionOffersOnlyBattleCardAndExitWhenEitherSidePlaysANuzlocke)
{
    const QString everything = QStringLiteral("MISTY. Trade, Give or Exchange, Battle, Card, or Exit.");
    const QString battleOnly = QStringLiteral("MISTY. Battle, Card, or Exit.");
    // The full list needs both sides to be free of nuzlocke.
    EXPECT_EQ(prylInteractionIntroduction(misty(fireRed), false), everything);
    // First the local player's nuzlocke, then the other player's. Each alone removes Trade and
    // Give or Exchange, the same two actions that the choice refuses.
    EXPECT_EQ(prylInteractionIntroduction(misty(fireRed), true), battleOnly);
    EXPECT_EQ(prylInteractionIntroduction(misty(fireRed, true), false), battleOnly);
}

} // namespace
} // namespace quorhost
