/*
 * Decides whether a battle may start, moves the player from the game to the battle and back, and
 * finds the game file a battle runs from. Preparation saves the game first and judges readiness
 * from what that save left behind. m_battlePresented ties the steps together: prepareBattle
 * publishes the outcome in it, and finishBattle clears it before the game resumes.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/library/PlayerLibrary.hpp"

#include "QuorHost/support/OffThread.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <QPointer>

namespace quorhost {

const std::set<std::string, std::less<>>& PlayerModel::battleGames()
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

bool PlayerModel::mayPrepareBattle() const
{
    // m_core.joined is tested before its profile is read, so without a character the answer is
    // false and nothing is dereferenced.
    return m_core.sceneActive && m_loaded && !m_busy && !m_saving && !m_admin->holdsGame()
        && !m_core.companions.saveHub->isControllingGameplay()
        && !m_core.companions.saveHub->hasTradePreparation() && m_core.joined
        && battleGames().contains(m_core.joined->profile.rom);
}

QCoro::Task<bool> PlayerModel::prepareBattle()
{
    if (m_battlePresented)
        co_return true;
    if (!mayPrepareBattle())
        co_return false;
    // The model may be destroyed while the save is awaited, so its members are read again only
    // after this pointer is checked.
    QPointer<PlayerModel> self(this);
    dropPrylInteraction();
    if (m_menuPresented) {
        m_menuPresented = false;
        emit menuPresentedChanged();
    }
    const bool saved = co_await saveBeforeLeavingGame(true);
    if (!self)
        co_return false;
    // Judged from the state after the save: the battle needs the game's progress admitted online.
    const bool ready = saved && !m_core.session->pendingCompletedSave()
        && !m_core.session->pendingBatterySave() && m_core.companions.meeting->tradeAdmission()
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online;
    // A failed preparation publishes false and reconciles playback too, since the menu and meeting
    // were already closed.
    publish(m_battlePresented, ready, &PlayerModel::battlePresentedChanged);
    co_await reconcilePlayback();
    co_return ready;
}

QCoro::Task<> PlayerModel::finishBattle()
{
    publish(m_battlePresented, false, &PlayerModel::battlePresentedChanged);
    co_await resumeFromMenu();
}

QCoro::Task<QUrl> PlayerModel::battleROMURL(std::string sha)
{
    // Looked up before sha is moved into the next call.
    const bool mayBattle = battleGames().contains(sha);
    const auto file = co_await m_library->gameFile(std::move(sha), mayBattle);
    co_return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}

} // namespace quorhost
