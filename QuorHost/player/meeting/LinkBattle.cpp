/*
 * Takes the player from the game into a link battle and back. prepareBattle() closes the menus,
 * waits for a save and presents the battle only if the state after it allows one; finishBattle()
 * ends the presentation and resumes the game. The permission check and the ROM lookup both consult
 * battleGames().
 */
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <QPointer>

namespace quorhost {

const std::set<std::string, std::less<>>& PlayerMeetings::battleGames()
{
    using Region = prylservices::ServiceGameRegion;
    static const std::set<std::string, std::less<>> games {
        "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", // FireRed, Kanto
        "7acf9d4c14b570a375402cb4dd2619f910a8a45b", // Johto
        "f3ae088181bf583e55daf962a92bb46f4f1d07b7", // Emerald, Hoenn
        Region(Region::hoennInclement).romSHA1(),
        Region(Region::johtoRedux).romSHA1(),
        Region(Region::kantoRadical).romSHA1(),
    };
    return games;
}

bool PlayerMeetings::mayPrepareBattle() const
{
    const auto screen = m_surroundings.screen();
    return m_core.sceneActive && screen.loaded && !screen.busy && !screen.saving
        && !m_surroundings.adminHoldsGame() && !m_core.companions.saveHub->isControllingGameplay()
        && !m_core.companions.saveHub->hasTradePreparation() && m_core.joined
        && battleGames().contains(m_core.joined->profile.rom);
}

void PlayerMeetings::setBattlePresented(bool presented)
{
    // A repeated value returns here, so the surroundings hear only of real changes.
    if (m_battlePresented == presented)
        return;
    m_battlePresented = presented;
    m_surroundings.battlePresentedChanged();
}

QCoro::Task<bool> PlayerMeetings::prepareBattle()
{
    // A battle already presented counts as prepared: a second call neither saves nor closes menus
    // again.
    if (m_battlePresented)
        co_return true;
    if (!mayPrepareBattle())
        co_return false;
    QPointer<PlayerMeetings> self(this);
    drop();
    m_surroundings.closeGameMenu();
    const bool saved = co_await m_surroundings.saveBeforeBattle();
    if (!self)
        co_return false;
    // Judged from the state after the save: the battle needs the game's progress admitted online.
    const bool ready = saved && !m_core.session->pendingCompletedSave()
        && !m_core.session->pendingBatterySave() && m_core.companions.meeting->tradeAdmission()
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online;
    // Reached with ready false as well: the menus are already closed by now, so playback is
    // reconciled whether or not the battle can start.
    setBattlePresented(ready);
    co_await m_surroundings.reconcilePlayback();
    co_return ready;
}

QCoro::Task<> PlayerMeetings::finishBattle()
{
    setBattlePresented(false);
    co_await m_surroundings.resumeFromMenu();
}

QCoro::Task<QUrl> PlayerMeetings::battleROMURL(std::string sha)
{
    // Worked out in its own statement, since sha is moved from in the call below and the order in
    // which arguments are evaluated is not fixed.
    const bool mayBattle = battleGames().contains(sha);
    const auto file = co_await m_surroundings.gameFile(std::move(sha), mayBattle);
    co_return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

} // namespace quorhost
