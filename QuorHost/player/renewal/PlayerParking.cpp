#include "QuorHost/player/renewal/PlayerRenewal.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>

namespace quorhost {

namespace {

prylruntime::EmulatorError parkingRefusal(const char* text)
{
    return prylruntime::EmulatorError::native(text);
}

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
        throw parkingRefusal("Finish the private edit save before changing characters.");
    if (screen.busy)
        throw parkingRefusal("Please let the current save finish.");
    if (!screen.loaded) {
        m_core.services->setSaveSessionActive(false);
        m_core.services->setSceneActive(false);
        co_return;
    }
    const auto parkedInLibrary = [](const Screen& shown) { return shown.showingLibrary && shown.paused; };
    if (!parkedInLibrary(screen)) {
        // Leaving the game saves it first.
        co_await m_surroundings.returnToLibrary();
        if (!self)
            co_return;
    }
    if (const Screen left = m_surroundings.screen(); (left.loaded && !parkedInLibrary(left)) || left.busy)
        throw parkingRefusal("Return to your game and let saving finish.");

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
        throw parkingRefusal(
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
