/*
 * Builds the text and option rows of the menus drawn over the running game, and turns a picked
 * row's id back into a typed choice. The id is what links the two halves: interaction,
 * evolutionMove and ferryTicket write ids that chooseInteraction, chooseEvolutionMove and
 * chooseFerryTicket must be able to read. Nothing is remembered between the two calls, so the
 * caller passes the trade flag or the move prompt again and the chooser repeats the test that hid
 * or disabled a row. PrylMenuSlot calls both halves, and panelOptionMaps and panelPinnedActionIDs
 * convert the finished content for QML.
 */
#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include <array>

namespace quorhost {

namespace {

// The order here is the order of the rows in the meeting menu. interactionAction searches the same
// array, so an action left out of it would be neither shown nor recognised.
constexpr std::array allActions { PrylInteractionAction::trade, PrylInteractionAction::social,
    PrylInteractionAction::battle, PrylInteractionAction::card, PrylInteractionAction::exit };

// Used both when rows are built and when an id is read, so the two cannot disagree about which
// actions depend on trading.
bool needsTrade(PrylInteractionAction action)
{
    return action == PrylInteractionAction::trade || action == PrylInteractionAction::social;
}

using prylfeatures::FerryService;

QString ferryOffer(FerryService service)
{
    return service == FerryService::region
        ? QStringLiteral("Your party, money and supported bag items travel. Your PC Pokémon and Pokédex are "
                         "shared across regions.")
        : QStringLiteral("First visit: start a new adventure and retrieve your party from the shared PC. "
                         "Returning visits resume that region’s progress.");
}

QString ferryDestinationsInfo(FerryService service)
{
    return service == FerryService::region
        ? QStringLiteral(
            "Choose a region. The next screen shows what travels and what stays before you board.")
        : QStringLiteral("First visit: party moves to your shared PC. Travel is free during testing.");
}

// The harbour's own region: shown first among the regions, never offered.
PrylTouchOption currentRegion(const QString& wire, const QString& title)
{
    return { wire, title + QStringLiteral(" · Current region"), false, std::nullopt };
}

// For the region service the source comes first and the request's destinations follow in their own
// order. Otherwise all ferry regions are listed in the order of allFerryRegions, and the dock's
// region keeps its place there as a disabled row.
std::vector<PrylTouchOption> ferryRegions(const prylfeatures::FerryDestinationRequest& request)
{
    std::vector<PrylTouchOption> rows;
    if (request.dock.service == FerryService::region) {
        const auto source = QString::fromStdString(request.sourceWire());
        rows.push_back(currentRegion(source, QuorRegionFerryModel::title(source)));
        for (const auto& destination : request.destinationWires()) {
            const auto wire = QString::fromStdString(destination);
            rows.push_back({ wire, QuorRegionFerryModel::title(wire), true, std::nullopt });
        }
        return rows;
    }
    for (const auto region : prylfeatures::allFerryRegions) {
        const auto wire = QString::fromUtf8(prylfeatures::rawValue(region));
        // Raises only the first letter, so a wire name "abc" gets the title "Abc" while the row's
        // id stays "abc".
        const auto title = wire.left(1).toUpper() + wire.mid(1);
        rows.push_back(region == request.dock.region ? currentRegion(wire, title)
                                                     : PrylTouchOption { wire, title, true, std::nullopt });
    }
    return rows;
}

} // namespace

QVariantList panelOptionMaps(const PrylPanelContent& content)
{
    QVariantList maps;
    for (const auto& option : content.options) {
        QVariantMap map { { QStringLiteral("id"), option.id }, { QStringLiteral("title"), option.title },
            { QStringLiteral("enabled"), option.enabled } };
        // The "detail" and "waiting" keys are left out when they have nothing to say, so a reader
        // of the map must treat a missing key as no detail or not waiting.
        if (option.detail && !option.detail->isEmpty())
            map.insert(QStringLiteral("detail"), *option.detail);
        if (option.waiting)
            map.insert(QStringLiteral("waiting"), true);
        maps.append(map);
    }
    return maps;
}

QStringList panelPinnedActionIDs(const PrylPanelContent& content)
{
    // The ids come out in the set's sorted order, not in row order: the evolution menu's pair
    // arrives as "cancel", "keep".
    return { content.pinnedActionIDs.begin(), content.pinnedActionIDs.end() };
}

QString caption(PrylInteractionAction action)
{
    switch (action) {
    case PrylInteractionAction::trade:
        return QStringLiteral("TRADE");
    case PrylInteractionAction::social:
        return QStringLiteral("GIVE / EXCHANGE");
    case PrylInteractionAction::battle:
        return QStringLiteral("BATTLE");
    case PrylInteractionAction::card:
        return QStringLiteral("CARD");
    case PrylInteractionAction::exit:
        return QStringLiteral("EXIT");
    }
    // Reached only by a value outside the enum. Having no default case lets the compiler warn when
    // a new action has no caption.
    return {};
}

// Inverts caption() by comparing with each action's caption, so the match is exact and
// case-sensitive, and a changed caption changes the accepted id with it.
std::optional<PrylInteractionAction> interactionAction(const QString& text)
{
    for (const auto action : allActions)
        if (caption(action) == text)
            return action;
    return std::nullopt;
}

namespace PrylMeetingMenus {

PrylPanelContent interaction(const QString& title, const QStringList& info, bool allowsTrade)
{
    PrylPanelContent content { title, info, {}, true, std::nullopt, {} };
    // Without trading, the trade and give rows are left out rather than disabled, which leaves
    // BATTLE, CARD and EXIT.
    for (const auto action : allActions)
        if (allowsTrade || !needsTrade(action))
            content.options.push_back({ caption(action), caption(action), true, std::nullopt });
    return content;
}

std::optional<PrylInteractionAction> chooseInteraction(const QString& id, bool allowsTrade)
{
    const auto action = interactionAction(id);
    // A known caption is not enough: "TRADE" still gives none when trading is not allowed,
    // whatever rows were on show. The empty case is tested first because needsTrade dereferences
    // the action.
    if (!action || (needsTrade(*action) && !allowsTrade))
        return std::nullopt;
    return action;
}

PrylPanelContent evolutionMove(const QuorEvolutionMovePrompt& prompt)
{
    // The prompt's id becomes the content id, so two prompts with the same text still differ. The
    // pinned ids must match the ids of the last two rows added below.
    PrylPanelContent content { QStringLiteral("EVOLUTION MOVE"),
        { QStringLiteral("After trading, your received Pokémon can learn ") + prompt.moveName
                + QStringLiteral("."),
            QStringLiteral("Choose a move to forget, or keep its current moves.") },
        {}, false, prompt.id.toString(QUuid::WithoutBraces).toUpper(),
        { QStringLiteral("keep"), QStringLiteral("cancel") } };
    // Each row's id is its index in currentMoves, so protected moves stay in the list as disabled
    // rows. With four moves and slot 1 protected, rows "0", "2" and "3" can be picked and "1"
    // shows its reason.
    for (int slot = 0; slot < prompt.currentMoves.size(); ++slot) {
        const bool locked = prompt.protectedSlots.contains(slot);
        content.options.push_back({ QString::number(slot), prompt.currentMoves[slot], !locked,
            locked ? std::optional(QStringLiteral("HM moves cannot be forgotten here.")) : std::nullopt });
    }
    content.options.push_back(
        { QStringLiteral("keep"), QStringLiteral("KEEP CURRENT MOVES"), true, std::nullopt });
    content.options.push_back({ QStringLiteral("cancel"), QStringLiteral("BACK"), true, std::nullopt });
    return content;
}

// Three outcomes must be kept apart: none means the id is ignored, a choice without a slot keeps
// the current moves, and a cancelled choice backs out.
std::optional<EvolutionMoveChoice> chooseEvolutionMove(
    const QuorEvolutionMovePrompt& prompt, const QString& id)
{
    if (id == QLatin1String("cancel"))
        return EvolutionMoveChoice { true, std::nullopt };
    if (id == QLatin1String("keep"))
        return EvolutionMoveChoice { false, std::nullopt };
    bool isNumber = false;
    // toInt returns 0 on failure, so without the flag an unreadable id would pick the first move.
    const int slot = id.toInt(&isNumber);
    // With four moves, "3" is the last id accepted and "4" gives none. A protected slot is refused
    // here as well as being disabled in its row.
    if (!isNumber || slot < 0 || slot >= prompt.currentMoves.size() || prompt.protectedSlots.contains(slot))
        return std::nullopt;
    return EvolutionMoveChoice { false, slot };
}

PrylPanelContent tradeResult(const QString& message)
{
    // A message "A\nB" gives three lines, the saved notice last. Empty parts are kept, so a blank
    // line in the message stays blank on screen.
    return { QStringLiteral("TRADE COMPLETE"),
        message.split(QLatin1Char('\n')) << QStringLiteral("Saved and synchronized."),
        { { QStringLiteral("exit"), QStringLiteral("RETURN TO GAME"), true, std::nullopt } }, true,
        std::nullopt, {} };
}

PrylPanelContent followerTalk(const QString& name, const QStringList& lines)
{
    return { name, lines, { { QStringLiteral("exit"), QStringLiteral("OK"), true, std::nullopt } }, true,
        std::nullopt, {} };
}

PrylPanelContent ferryTicket(const prylfeatures::FerryTicketMenu& menu, bool destinations)
{
    using Action = prylfeatures::FerryTicketMenu::Action;
    // The id is the action's raw value, which chooseFerryTicket hands to ferryTicketMenuAction;
    // the upper-cased title is for display only.
    const auto option = [](Action action) {
        return PrylTouchOption { QString::fromUtf8(prylfeatures::rawValue(action)),
            QString::fromUtf8(prylfeatures::title(action)).toUpper(), true, std::nullopt };
    };
    const auto service = menu.request.dock.service;
    PrylPanelContent content { QString::fromUtf8(prylfeatures::FerryTicketMenu::title), {}, {}, true,
        std::nullopt, {} };
    if (destinations) {
        content.info = { ferryDestinationsInfo(service) };
        content.options = ferryRegions(menu.request);
    } else {
        content.info = { ferryOffer(service) };
        content.options = { option(Action::transport) };
    }
    // Added after either set of rows, so both steps of the menu end with a way out.
    content.options.push_back(option(Action::exit));
    return content;
}

FerryTicketChoice chooseFerryTicket(const QString& id)
{
    using Action = prylfeatures::FerryTicketMenu::Action;
    // Menu actions are tried first and any other id is returned as a destination, so a region's
    // wire name must never equal an action's raw value.
    if (const auto action = prylfeatures::ferryTicketMenuAction(id.toStdString()))
        return { *action == Action::exit ? FerryTicketChoice::Action::exit
                                         : FerryTicketChoice::Action::transport,
            {} };
    // The harbour's own region is disabled, so only offered regions arrive here.
    return { FerryTicketChoice::Action::destination, id };
}

} // namespace PrylMeetingMenus

} // namespace quorhost
