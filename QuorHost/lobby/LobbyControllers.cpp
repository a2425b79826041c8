/*
 * Builds the battle and administration controllers of the running game on first demand and keeps
 * them for later calls. Both need a sign-in, a server and a joined profile of the same account,
 * and answer null without them or when the factory is unset or throws. Each controller receives a
 * check that turns false once the lobby, the sign-in or the game it was built for is gone.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include <QTimer>

namespace quorhost {

std::shared_ptr<QuorBattleController> QuorProfileLobbyModel::battles(const std::shared_ptr<LobbyGame>& player)
{
    // A player that is gone locks to null, so its old controller never matches a live game.
    if (m_battleController && m_battlePlayer.lock() == player)
        return m_battleController;
    if (!m_login || !m_server || !player->joinedProfile()
        || player->joinedProfile()->loginAccount != m_login->account)
        return nullptr;
    m_battlePlayer = player;
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<LobbyGame> game = player;
    auto login = *m_login;
    ControllerCurrency current = [this, alive, game, login] {
        // The lobby's life is tested first, because the members behind this may be read only while
        // it exists.
        auto living = alive.lock();
        auto playing = game.lock();
        return living && *living && playing && m_login == login && m_player == playing;
    };
    // Cleared before building, so a failed build leaves null rather than the former game's
    // controller, and the next call tries again.
    m_battleController.reset();
    if (m_environment.controllers.battle) {
        try {
            m_battleController = m_environment.controllers.battle(*m_server, login, player, current);
        } catch (...) {
            m_battleController.reset();
        }
    }
    std::weak_ptr<QuorBattleController> controller = m_battleController;
    // Set even when no controller was built; a challenge then does nothing. The zero timer starts
    // the challenge from the event loop, after the handler has returned.
    player->setBattleChallengeHandler([controller](std::string other) {
        QTimer::singleShot(0, [controller, other] {
            if (auto living = controller.lock())
                living->challenge(other);
        });
    });
    return m_battleController;
}

std::shared_ptr<LobbyAdminConsole> QuorProfileLobbyModel::administration(
    const std::shared_ptr<LobbyGame>& player)
{
    if (m_adminController && m_adminController->isCurrent())
        return m_adminController;
    // Closed explicitly, since another holder of the shared pointer could keep the stale console
    // from being destroyed.
    if (m_adminController)
        m_adminController->close();
    m_adminController.reset();
    if (!m_login || !m_server || !player->joinedProfile()
        || player->joinedProfile()->loginAccount != m_login->account || m_player != player)
        return nullptr;
    auto actor = player->joinedProfile()->profile.id;
    std::weak_ptr<bool> alive = m_alive;
    std::weak_ptr<LobbyGame> game = player;
    auto login = *m_login;
    // Unlike the battle check, this one also fails when the same game goes on with another
    // character.
    ControllerCurrency current = [this, alive, game, login, actor] {
        auto living = alive.lock();
        auto playing = game.lock();
        return living && *living && playing && m_login == login && m_player == playing
            && playing->joinedProfile() && playing->joinedProfile()->profile.id == actor;
    };
    if (m_environment.controllers.admin) {
        try {
            m_adminController = m_environment.controllers.admin(*m_server, login, actor, player, current);
        } catch (...) {
            m_adminController.reset();
        }
    }
    return m_adminController;
}

} // namespace quorhost
