#include "QuorHost/screens/PrylMenuSlot.hpp"

#include "QuorHost/player/PlayerModel.hpp"

namespace quorhost {

void PrylMenuSlot::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player)
        for (auto signal : { &PlayerModel::prylInteractionChanged, &PlayerModel::joinedProfileChanged })
            connect(m_player, signal, this, &PrylMenuSlot::reevaluate);
    reevaluate();
    emit playerChanged();
}

void PrylMenuSlot::reevaluate()
{
    m_menu.clear();
    m_content = {};
    m_takesChoices = false;
    if (m_player && m_player->prylInteraction()
        && m_player->prylInteractionPage() == PrylInteractionPage::actions) {
        m_menu = QStringLiteral("interaction");
        m_content = PrylMeetingMenus::interaction(m_player->prylInteractionName(),
            m_player->prylInteractionInfo(), m_player->prylInteractionAllowsTrade());
        m_takesChoices = m_player->prylInteractionReady();
    }
    emit changed();
}

QVariantList PrylMenuSlot::options() const
{
    QVariantList options;
    for (const auto& option : m_content.options)
        options.append(QVariantMap { { QStringLiteral("id"), option.id },
            { QStringLiteral("title"), option.title }, { QStringLiteral("enabled"), option.enabled },
            { QStringLiteral("detail"), option.detail.value_or(QString()) } });
    return options;
}

QStringList PrylMenuSlot::pinnedActionIDs() const
{
    return { m_content.pinnedActionIDs.begin(), m_content.pinnedActionIDs.end() };
}

void PrylMenuSlot::choose(const QString& id)
{
    if (!m_player || !m_takesChoices)
        return;
    if (m_menu == QLatin1String("interaction"))
        m_player->choosePrylOption(id);
}

} // namespace quorhost
