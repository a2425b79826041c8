/*
 * Builds the target a meeting menu opens for: a report is refused when its context or the
 * displayed frame has moved on, and the faced player is worked out again from that frame. The
 * target can also give its money label as lines.
 */
#include "QuorHost/player/meeting/PrylInteractionTarget.hpp"

#include "PrylWorld/meeting/PrylInteraction.hpp"
#include "PrylWorld/overlay/PrylNameTag.hpp"

namespace quorhost {

QStringList PrylInteractionTarget::interactionDisclosure() const
{
    const auto label = prylworld::PrylNameTag::moneyLabel(money);
    if (!label)
        return {};
    return { QString::fromStdString(*label) };
}

std::optional<PrylInteractionTarget> prylInteractionTarget(const prylworld::RemotePlayer& player,
    const PrylInteractionContext& reported, const std::optional<PrylInteractionContext>& current,
    const std::optional<PrylInteractionDisplay>& display)
{
    const auto& presence = reported.roster.context();
    if (!current || *current != reported || !display || display->generation != presence.emulationGeneration)
        return std::nullopt;
    // A player who stepped off the faced tile since the report, or was replaced there by another,
    // gives no target.
    const auto faced = prylworld::PrylInteraction::target(
        display->snapshot, reported.roster.players(), std::nullopt, {}, presence.session.playerID);
    if (!faced || faced->id() != player.id())
        return std::nullopt;
    return PrylInteractionTarget { QUuid::createUuid(), player.id(), player.name(), player.nuzlocke(),
        player.money(), reported.cartridgeToken, presence.romID, display->generation, presence };
}

} // namespace quorhost
