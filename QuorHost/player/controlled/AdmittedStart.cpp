#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"

#include "QuorHost/player/LiquidCrystalGeography.hpp"
#include "QuorHost/player/controlled/StartChecks.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include <QPointer>

namespace quorhost {

namespace {

using Policy = prylservices::QuorServices::SavePolicy;

} // namespace

QCoro::Task<bool> PlayerControlledGameplay::continueAdmittedGame(
    prylsavecoordinator::ReconciledSaveSession session)
{
    QPointer<PlayerControlledGameplay> self(this);
    const prylsavecoordinator::SaveReconciliationSelection& selection = session.selection;
    const auto holdsCartridge = [&] {
        return self && m_core.sceneActive && m_core.ownedCartridge
            && m_core.ownedCartridge->token == selection.token;
    };
    requireStartStill(holdsCartridge() && m_core.services->savePolicy() == Policy::online && !m_guest);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const bool geography
        = LiquidCrystalGeography::required(m_core.joined ? &m_core.joined->profile : nullptr);
    if (geography)
        co_await LiquidCrystalGeography::armContinue(m_core.session, m_surroundings.batteryStore(), session,
            m_core.joined->profile, m_core.joined->authorityAccount);
    const pryltrade::TradeDeliveryIdentity identity
        = prylsavecoordinator::SaveTradeCoordinator::hostedIdentity(selection, session.head.scope.lineage);
    requireStartStill(holdsCartridge() && m_core.lifecycleGeneration == lifecycle);

    // The continue owns the game until it ends, however it ends; an identity another operation installed
    // meanwhile is not this continue's to clear. The cover hides the title screen it drives, and is left as
    // the continue found it: a join keeps it until playback starts, a game already played (readmitted after
    // an exchange, say) shows again at once.
    m_guest = identity;
    const bool covered = m_surroundings.screen().enteringAdventure;
    m_surroundings.setEnteringAdventure(true);
    const std::shared_ptr<prylruntime::EmulatorSession> emulator = m_core.session;
    std::exception_ptr failure;
    bool continuing = false;
    bool repaired = false;
    try {
        co_await emulator->cancelScriptAndReleaseKeys();
        co_await m_surroundings.bindNuzlockeRun(emulator);
        requireStartStill(holdsCartridge() && m_core.lifecycleGeneration == lifecycle);
        co_await emulator->resume();
        continuing = true;
        co_await continueGuest(identity, lifecycle, session.head.counter);
        co_await emulator->pause();
        if (geography)
            repaired = co_await LiquidCrystalGeography::continueRepaired(emulator, selection);
    } catch (...) {
        failure = std::current_exception();
    }
    // A continue that failed once the game ran leaves it paused.
    if (failure && continuing) {
        try {
            co_await emulator->pause();
        } catch (const std::exception&) {
            // The continue's own failure is the one reported.
        }
    }
    if (self && m_guest == identity)
        m_guest.reset();
    if (self && !covered)
        m_surroundings.setEnteringAdventure(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return repaired;
}

} // namespace quorhost
