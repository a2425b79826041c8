/*
 * Turns an option picked in the meeting menu into a value that names the flow to start, or carries
 * a text and starts none, and words the menu's introduction. Nothing here keeps state or starts a
 * flow itself; the caller acts on the returned value. A nuzlocke run on either side rules out
 * trades and gifts, in the choice and the introduction alike, so both conditions must change
 * together.
 */
#include "QuorHost/player/meeting/PrylInteractionChoice.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylWorld/overlay/PrylNameTag.hpp"

namespace quorhost {

namespace {

using Flow = PrylInteractionChoice::Flow;

// Flow::none leaves the menu where it is, with the text as the only outcome.
PrylInteractionChoice refusal(const char* text, bool spoken)
{
    return { Flow::none, QString::fromUtf8(text), spoken };
}

PrylInteractionChoice card(const PrylInteractionTarget& target)
{
    const QString name = QString::fromStdString(target.name);
    // Without a label the card still names the player and says the balance is unavailable, rather
    // than showing a zero.
    if (const auto label = prylworld::PrylNameTag::moneyLabel(target.money))
        return { Flow::none,
            name + QStringLiteral(" · ") + QString::fromStdString(*label)
                + QStringLiteral("\nLast synchronized balance"),
            true };
    return { Flow::none, name + QStringLiteral(" · Balance unavailable until the next synchronized save."),
        true };
}

} // namespace

PrylInteractionChoice prylInteractionChoice(
    PrylInteractionAction action, const PrylInteractionTarget& target, bool ownNuzlocke, bool canChallenge)
{
    switch (action) {
    case PrylInteractionAction::trade:
        // Whether the game can trade is not asked of a nuzlocke pairing.
        if (ownNuzlocke || target.nuzlocke)
            return refusal("Trading is unavailable for Iron Man characters.", true);
        if (!prylfeatures::GameTradeSession::supports(target.romID))
            return refusal("Trading is not available for this game yet.", true);
        return { Flow::trade, std::nullopt, false };
    case PrylInteractionAction::social:
        if (target.nuzlocke || ownNuzlocke)
            return refusal("Gifts and exchanges are unavailable for this character.", false);
        return { Flow::social, std::nullopt, false };
    case PrylInteractionAction::battle:
        // The battle's preparation takes the menu away itself.
        if (canChallenge)
            return { Flow::battle, std::nullopt, false };
        return refusal("Battle connection is not available yet.", false);
    case PrylInteractionAction::card:
        return card(target);
    case PrylInteractionAction::exit:
        return { Flow::close, std::nullopt, false };
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return {};
}

// Looks only at the nuzlocke flags: for "Red" with either flag set it gives "Red. Battle, Card, or
// Exit." Trade is still listed for a game that GameTradeSession does not support, and choosing it
// then brings the refusal.
QString prylInteractionIntroduction(const PrylInteractionTarget& target, bool ownNuzlocke)
{
    return QString::fromStdString(target.name)
        + (ownNuzlocke || target.nuzlocke
                ? QStringLiteral(". Battle, Card, or Exit.")
                : QStringLiteral(". Trade, Give or Exchange, Battle, Card, or Exit."));
}

} // namespace quorhost
