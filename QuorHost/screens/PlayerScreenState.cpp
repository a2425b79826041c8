/*
 * Reduces the player's flags to two booleans, recomputed on its change signals and when the player
 * is replaced, and emits their shared signal only when one of them changes. The menu actions
 * forward to the player and do nothing without one.
 */
#include "PlayerScreenState.hpp"

#include "QuorHost/player/PlayerModel.hpp"

#include <QCoro/QCoroTask>

namespace quorhost {

void PlayerScreenState::setPlayer(PlayerModel* player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player) {
        for (auto signal :
            { &PlayerModel::loadedChanged, &PlayerModel::pausedChanged, &PlayerModel::busyChanged,
                &PlayerModel::showingLibraryChanged, &PlayerModel::menuPresentedChanged,
                &PlayerModel::chatChanged, &PlayerModel::libraryBusyChanged })
            connect(m_player, signal, this, &PlayerScreenState::reevaluate);
    }
    reevaluate();
    emit playerChanged();
}

void PlayerScreenState::reevaluate()
{
    const bool enabled = m_player && m_player->loaded() && !m_player->paused() && !m_player->busy()
        && !m_player->showingLibrary() && !m_player->menuPresented() && !m_player->chatExpanded();
    // A paused game with nothing busy gives controls off but menu input on.
    const bool menuInput = m_player && !m_player->busy() && !m_player->libraryBusy();
    if (enabled == m_controlsEnabled && menuInput == m_menuInputAllowed)
        return;
    m_controlsEnabled = enabled;
    m_menuInputAllowed = menuInput;
    emit controlsEnabledChanged();
}

void PlayerScreenState::returnToHomeScreen()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](QPointer<PlayerModel> player) -> QCoro::Task<> {
        if (!player)
            co_return;
        co_await player->returnToLibrary();
        if (player)
            co_await player->setMenuPresented(false);
    }(m_player);
}

void PlayerScreenState::readScreenNow()
{
    if (m_player)
        m_player->readScreenNow();
}

} // namespace quorhost
