#pragma once

#include "QuorHost/screens/PrylPanelView.hpp"

#include "PrylFeatures/world/FerryTicketMenu.hpp"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <optional>
#include <set>
#include <vector>

namespace quorhost {

// What one in-game menu shows in the window panel.
struct PrylPanelContent {
    QString title;
    QStringList info;
    std::vector<PrylTouchOption> options;
    bool compactActions = false;
    std::optional<QString> contentID;
    std::set<QString> pinnedActionIDs;
};

// The content's options as QML hands them to the panel: maps of "id", "title", "enabled" and, when the
// option has one, "detail".
QVariantList panelOptionMaps(const PrylPanelContent& content);
QStringList panelPinnedActionIDs(const PrylPanelContent& content);

// The meeting menu's choices; each caption is also the option's id.
enum class PrylInteractionAction { trade, social, battle, card, exit };

QString caption(PrylInteractionAction action);
std::optional<PrylInteractionAction> interactionAction(const QString& caption);

// The move a Pokémon that evolved after a trade wants to learn, waiting for the player's choice.
struct QuorEvolutionMovePrompt {
    QUuid id;
    QString moveName;
    QStringList currentMoves;
    // Slots that may not be replaced.
    std::set<int> protectedSlots;
};

// The answer to a move prompt: back out, or learn it in place of a slot (none: keep the current moves).
struct EvolutionMoveChoice {
    bool cancelled = false;
    std::optional<int> slot;
    bool operator==(const EvolutionMoveChoice&) const = default;
};

// What a choice in the ferry ticket menu asks for: the offer of transport, a region to travel to (by its
// wire name), or leaving the menu.
struct FerryTicketChoice {
    enum class Action { transport, destination, exit };
    Action action = Action::exit;
    QString destination;
    bool operator==(const FerryTicketChoice&) const = default;
};

// The small menus over the running game: their content, and the choice an option id stands for. An id
// that matches nothing is ignored (none).
namespace PrylMeetingMenus {

// Trade and give-or-exchange are offered only when `allowsTrade`.
PrylPanelContent interaction(const QString& title, const QStringList& info, bool allowsTrade);
std::optional<PrylInteractionAction> chooseInteraction(const QString& id, bool allowsTrade);

PrylPanelContent evolutionMove(const QuorEvolutionMovePrompt& prompt);
std::optional<EvolutionMoveChoice> chooseEvolutionMove(
    const QuorEvolutionMovePrompt& prompt, const QString& id);

// Any choice of these two closes them. A result's `message` may hold several lines, split at line feeds.
PrylPanelContent tradeResult(const QString& message);
PrylPanelContent followerTalk(const QString& name, const QStringList& lines);

// The ferry ticket menu at a harbour: the offer of transport, or with `destinations` the regions to go to,
// the harbour's own listed but not offered.
PrylPanelContent ferryTicket(const prylfeatures::FerryTicketMenu& menu, bool destinations);
FerryTicketChoice chooseFerryTicket(const QString& id);

} // namespace PrylMeetingMenus

} // namespace quorhost
