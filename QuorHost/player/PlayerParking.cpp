/*
 * Takes the running game away, either because the player switches characters or because the server
 * reset or moved the character. Parking is careful: it refuses with an exception while a save or
 * edit is unfinished, returns to the library, pauses, stores pending saves, closes the run owner
 * and only then unloads. Retiring stores nothing: it detaches the character first and then stops
 * the session. Both close save admission before touching the session.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>

namespace quorhost {

namespace {

prylruntime::EmulatorError parkingRefusal(const char* text)
{
    return prylruntime::EmulatorError::native(text);
}

} // namespace

QCoro::Task<> PlayerModel::parkForProfileSwitch()
{
    QPointer<PlayerModel> self(this);
    co_await m_saves->waitForBackgroundSave();
    if (!self)
        co_return;
    // A game that stopped responding holds nothing that could still be saved or unloaded.
    if (m_gameUnresponsive) {
        closeSaveAdmission(true);
        m_core.companions.saveHub->retire();
        releaseParkedGame();
        co_return;
    }
    if (m_admin->holdsGame())
        throw parkingRefusal("Finish the private edit save before changing characters.");
    if (m_busy)
        throw parkingRefusal("Please let the current save finish.");
    // With no cartridge loaded, only the services need to be told that neither a save session nor
    // a scene is active.
    if (!m_loaded) {
        m_core.services->setSaveSessionActive(false);
        m_core.services->setSceneActive(false);
        co_return;
    }
    const auto parkedInLibrary = [this] { return m_showingLibrary && m_paused; };
    if (!parkedInLibrary()) {
        // Leaving the game saves it first.
        co_await returnToLibrary();
        if (!self)
            co_return;
    }
    // Checked again because returning to the library can decline or leave a save running, and
    // either would make the unload lose progress.
    if ((m_loaded && !parkedInLibrary()) || m_busy)
        throw parkingRefusal("Return to your game and let saving finish.");

    setBusy(true);
    closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    try {
        co_await m_core.session->pause();
    } catch (...) {
        // The busy flag is released on failure, otherwise later switches would be refused as still
        // saving.
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    const bool savePending = m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave();
    const bool persisted = co_await m_saves->persistPendingSave(false);
    if (!self)
        co_return;
    // A save that failed to persist may be left behind only when the game no longer holds one.
    const bool stillPending = m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave();
    // Failure to persist is excused in one case: a save was pending before and is gone now.
    // Pending before and after refuses, and so does a failure with nothing pending at the start.
    if (!persisted && !(savePending && !stillPending)) {
        setBusy(false);
        throw parkingRefusal(
            "Your completed save is retained. Retry synchronization before changing profiles.");
    }
    try {
        co_await m_core.companions.saveHub->prepareToReplaceCartridge();
        if (self && m_nuzlocke->owner()) {
            const auto owner = m_nuzlocke->owner();
            // The owner is closed while the cartridge is still loaded, and released only once
            // closing succeeded; if it throws, the model keeps it.
            co_await owner->close();
            if (self)
                m_nuzlocke->releaseOwner();
        }
        if (self)
            co_await m_core.session->unload();
    } catch (...) {
        if (self)
            setBusy(false);
        throw;
    }
    if (!self)
        co_return;
    releaseParkedGame();
}

void PlayerModel::releaseParkedGame()
{
    clearCartridgePresentation();
    m_wantsPlayback = false;
    m_core.services->setSaveSessionActive(false);
    m_core.services->setSceneActive(false);
    m_displayLink.reset();
    // Last, so the model accepts new work only after the old game's presentation and services are
    // down.
    setBusy(false);
}

QCoro::Task<> PlayerModel::retireAfterServerReset(std::string profileID, bool moved)
{
    // A notice about a character other than the joined one changes nothing.
    if (!m_core.joined || m_core.joined->profile.id != profileID)
        co_return;
    // A reset ends only a nuzlocke run; a move always takes the character away.
    if (!moved && !m_core.joined->profile.nuzlocke())
        co_return;
    closeSaveAdmission(true);
    if (!moved)
        m_nuzlockeFailure = true;
    m_wantsPlayback = false;
    // Everything that reads the joined profile has to stand above this line. The character is
    // detached before the first wait, so code running in between no longer sees it as joined.
    m_core.joined.reset();
    emit joinedProfileChanged();
    m_meetings->stopTradeMonitor();
    m_core.services->setSaveSessionActive(false);
    m_core.services->setSceneActive(false);
    m_core.companions.saveHub->retire();
    QPointer<PlayerModel> self(this);
    // The model lets go of the owner at once, while this local reference carries it through the
    // wait for polling to end.
    if (const auto owner = m_nuzlocke->releaseOwner()) {
        owner->retireTransport();
        co_await owner->stopPolling();
        if (!self)
            co_return;
    }
    // Stopped without persisting: a pending save of the retired character is not stored here.
    co_await m_core.session->stop();
    if (!self)
        co_return;
    clearCartridgePresentation();
    m_displayLink.reset();
}

} // namespace quorhost
