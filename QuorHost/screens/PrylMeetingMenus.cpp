#include "QuorHost/screens/PrylMeetingMenus.hpp"

#include <array>

namespace quorhost {

namespace {

constexpr std::array allActions { PrylInteractionAction::trade, PrylInteractionAction::social,
    PrylInteractionAction::battle, PrylInteractionAction::card, PrylInteractionAction::exit };

bool needsTrade(PrylInteractionAction action)
{
    return action == PrylInteractionAction::trade || action == PrylInteractionAction::social;
}

} // namespace

QVariantList panelOptionMaps(const PrylPanelContent& content)
{
    QVariantList maps;
    for (const auto& option : content.options) {
        QVariantMap map { { QStringLiteral("id"), option.id }, { QStringLiteral("title"), option.title },
            { QStringLiteral("enabled"), option.enabled } };
        if (option.detail && !option.detail->isEmpty())
            map.insert(QStringLiteral("detail"), *option.detail);
        maps.append(map);
    }
    return maps;
}

QStringList panelPinnedActionIDs(const PrylPanelContent& content)
{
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
    return {};
}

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
    for (const auto action : allActions)
        if (allowsTrade || !needsTrade(action))
            content.options.push_back({ caption(action), caption(action), true, std::nullopt });
    return content;
}

std::optional<PrylInteractionAction> chooseInteraction(const QString& id, bool allowsTrade)
{
    const auto action = interactionAction(id);
    if (!action || (needsTrade(*action) && !allowsTrade))
        return std::nullopt;
    return action;
}

PrylPanelContent evolutionMove(const QuorEvolutionMovePrompt& prompt)
{
    PrylPanelContent content { QStringLiteral("EVOLUTION MOVE"),
        { QStringLiteral("After trading, your received Pokémon can learn ") + prompt.moveName
                + QStringLiteral("."),
            QStringLiteral("Choose a move to forget, or keep its current moves.") },
        {}, false, prompt.id.toString(QUuid::WithoutBraces).toUpper(),
        { QStringLiteral("keep"), QStringLiteral("cancel") } };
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

std::optional<EvolutionMoveChoice> chooseEvolutionMove(
    const QuorEvolutionMovePrompt& prompt, const QString& id)
{
    if (id == QLatin1String("cancel"))
        return EvolutionMoveChoice { true, std::nullopt };
    if (id == QLatin1String("keep"))
        return EvolutionMoveChoice { false, std::nullopt };
    bool isNumber = false;
    const int slot = id.toInt(&isNumber);
    if (!isNumber || slot < 0 || slot >= prompt.currentMoves.size() || prompt.protectedSlots.contains(slot))
        return std::nullopt;
    return EvolutionMoveChoice { false, slot };
}

PrylPanelContent tradeResult(const QString& message)
{
    return { QStringLiteral("TRADE COMPLETE"), { message, QStringLiteral("Saved and synchronized.") },
        { { QStringLiteral("exit"), QStringLiteral("RETURN TO GAME"), true, std::nullopt } }, true,
        std::nullopt, {} };
}

PrylPanelContent followerTalk(const QString& name, const QStringList& lines)
{
    return { name, lines, { { QStringLiteral("exit"), QStringLiteral("OK"), true, std::nullopt } }, true,
        std::nullopt, {} };
}

} // namespace PrylMeetingMenus

} // namespace quorhost
