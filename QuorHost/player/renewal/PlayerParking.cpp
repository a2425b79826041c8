#include "QuorHost/player/renewal/ParkingRefusal.hpp"
#include "QuorHost/player/renewal/PlayerRenewal.hpp"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>

namespace quorhost {

namespace {

using Clock = std::chrono::steady_clock;

// How long leaving the game asks again for the save it needs (a save of the game's or of the service's still
// being written, a busy machine's slow frames), and how long it waits between two asks.
constexpr auto leavingSaveLimit = std::chrono::seconds(30);
constexpr auto leavingSaveRetry = std::chrono::milliseconds(250);

} // namespace

QCoro::Task<> PlayerRenewal::parkForProfileSwitch()
{
    QPointer<PlayerRenewal> self(this);
    co_await m_surroundings.waitForBackgroundSave();
    if (!self)
        co_return;
    const Screen screen = m_surroundings.screen();
    // A game that stopped responding holds nothing that could still be saved or unloaded.
    if (screen.gameUnresponsive) {
        m_surroundings.closeSaveAdmission(true);
        m_core.companions.saveHub->retire();
        releaseParkedGame();
        co_return;
    }
    if (m_surroundings.adminHoldsGame())
        throw ParkingRefusal("Finish the private edit save before changing characters.");
    if (screen.busy)
        throw ParkingRefusal("Please let the current save finish.");
    if (!screen.loaded) {
        m_core.services->setSaveSessionActive(false);
        m_core.services->setSceneActive(false);
        co_return;
    }
    const auto unparked = [this] {
        const Screen shown = m_surroundings.screen();
        return shown.loaded && !(shown.showingLibrary && shown.paused);
    };
    // Leaving the game saves it first: a save it could not make yet is asked for again, for a while.
    for (const auto deadline = Clock::now() + leavingSaveLimit; unparked();) {
        co_await m_surroundings.returnToLibrary();
        if (!self)
            co_return;
        if (!unparked() || Clock::now() >= deadline)
            break;
        co_await QCoro::sleepFor(leavingSaveRetry);
        if (!self)
            co_return;
    }
    if (unparked() || m_surroundings.screen().busy) {
        // The leaving save's own words say what is unfinished.
        const QString refusal = m_surroundings.message();
        throw ParkingRefusal(
            refusal.isEmpty() ? "Return to your game and let saving finish." : refusal.toStdString());
    }

    m_surroundings.setBusy(true);
    m_surroundings.closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    try {
        co_await m_core.session->pause();
    } catch (...) {
        if (self)
            m_surroundings.setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    const bool savePending = m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave();
    const bool persisted = co_await m_surroundings.storePendingSave();
    if (!self)
        co_return;
    // A save that failed to persist may be left behind only when the game no longer holds one.
    const bool stillPending = m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave();
    if (!persisted && !(savePending && !stillPending)) {
        m_surroundings.setBusy(false);
        throw ParkingRefusal(
            "Your completed save is retained. Retry synchronization before changing profiles.");
    }
    try {
        co_await m_core.companions.saveHub->prepareToReplaceCartridge();
        if (self && m_surroundings.nuzlockeOwner()) {
            const auto owner = m_surroundings.nuzlockeOwner();
            co_await owner->close();
            if (self)
                m_surroundings.releaseNuzlockeOwner();
        }
        if (self)
            co_await m_core.session->unload();
    } catch (...) {
        if (self)
            m_surroundings.setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    releaseParkedGame();
}

void PlayerRenewal::releaseParkedGame()
{
    m_surroundings.clearCartridgePresentation();
    m_surroundings.setWantsPlayback(false);
    m_core.services->setSaveSessionActive(false);
    m_core.services->setSceneActive(false);
    m_surroundings.stopDisplayLink();
    m_surroundings.setBusy(false);
}

QCoro::Task<> PlayerRenewal::retireAfterServerReset(std::string profileID, bool takenAway)
{
    if (!m_core.joined || m_core.joined->profile.id != profileID)
        co_return;
    // A reset ends only a nuzlocke run; a move or a deletion always takes the character away.
    if (!takenAway && !m_core.joined->profile.nuzlocke())
        co_return;
    m_surroundings.closeSaveAdmission(true);
    if (!takenAway)
        m_surroundings.setNuzlockeFailure(true);
    m_surroundings.setWantsPlayback(false);
    m_surroundings.dropCharacter();
    m_surroundings.stopTradeMonitor();
    m_core.services->setSaveSessionActive(false);
    m_core.services->setSceneActive(false);
    m_core.companions.saveHub->retire();
    QPointer<PlayerRenewal> self(this);
    if (const auto owner = m_surroundings.releaseNuzlockeOwner()) {
        owner->retireTransport();
        co_await owner->stopPolling();
        if (!self)
            co_return;
    }
    co_await m_core.session->stop();
    if (!self)
        co_return;
    m_surroundings.clearCartridgePresentation();
    m_surroundings.stopDisplayLink();
}

} // namespace quorhost
