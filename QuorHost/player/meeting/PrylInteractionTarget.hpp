#pragma once

#include "QuorHost/world/PrylInteractionTracker.hpp"

#include "PrylServices/ServicePresenceController.hpp"

#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>

namespace quorhost {

// The other player a meeting menu is open for, and the load, game and presence it was met under.
struct PrylInteractionTarget {
    // New for every opened meeting.
    QUuid id;
    std::string peerID;
    std::string name;
    bool nuzlocke = false;
    // As presence reported it.
    std::optional<std::int64_t> money;
    QUuid cartridgeToken;
    std::string romID;
    // The cartridge generation of the displayed frame that confirmed the meeting.
    std::uint64_t generation = 0;
    prylservices::ServicePresenceContext presence;

    // The met player's money label as one line, or nothing when the name tag shows no money.
    QStringList interactionDisclosure() const;

    bool operator==(const PrylInteractionTarget&) const = default;
};

// The page of the meeting menu.
enum class PrylInteractionPage { actions, preparingTrade, trade, social };

// The target to open the menu for when the detector reports `player` under `reported`: none unless the
// context is still `reported` (players included), the screen shows a frame of its generation and that
// frame has the same player on the faced tile.
std::optional<PrylInteractionTarget> prylInteractionTarget(const prylworld::RemotePlayer& player,
    const PrylInteractionContext& reported, const std::optional<PrylInteractionContext>& current,
    const std::optional<PrylInteractionDisplay>& display);

} // namespace quorhost
