/*
 * Every native frame of the running game is turned into a decision here: follow it, hold the game,
 * answer a leaving player, or start an automatic save. The installed observer passes each event to
 * the autosave session, which yields a sample; the sample then goes through the new-campaign
 * check, the regional check and the leave request before the scheduler sees it. A chosen reason
 * starts one run, and m_autoSaveTask marks it so that later frames cannot start a second. The
 * leaving code shares the m_autoSaveLeave… flags: it sets the request and waits, while frames
 * handled here fill in the answer.
 */
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/player/save/AutosaveDecision.hpp"

#include "QuorHost/ferry/FerryTicketFlow.hpp"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <vector>

namespace quorhost {

using prylfeatures::GameAutoSaveReason;
using prylruntime::NativeFrameObservationEvent;

namespace {

// Holds the session until its pause has returned; a pause that fails leaves nothing to undo.
QCoro::Task<> pauseQuietly(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    try {
        co_await session->pause();
    } catch (const std::exception&) {
    }
}

} // namespace

// The observer may outlive this object, so it holds a QPointer instead of relying on `this`.
void PlayerSaves::installAutosaveObservation()
{
    QPointer<PlayerSaves> self(this);
    m_surroundings.observeNativeEvents([self](const NativeFrameObservationEvent& event) {
        if (!self)
            return;
        if (auto* tickets = self->m_core.companions.ferry->ferryTickets())
            tickets->observe(event);
        // Checked again because the pointer turns null if handling the ticket destroyed this
        // object.
        if (self)
            self->observeOrdinaryAutosave(event);
    });
}

// The old session is dropped before the wait, so frames arriving meanwhile are ignored instead of
// being read against the previous cartridge. The new one is kept only while the same cartridge
// load is still owned; a late result for an earlier load is discarded.
QCoro::Task<> PlayerSaves::prepareAutosaveSession(prylcore::CartridgeImage rom, QUuid token)
{
    QPointer<PlayerSaves> self(this);
    m_autoSaveSession.reset();
    auto session = co_await prylfeatures::GameAutoSaveSession::prepare(rom);
    if (self && m_core.ownedCartridge && m_core.ownedCartridge->token == token)
        m_autoSaveSession = std::move(session);
}

void PlayerSaves::observeOrdinaryAutosave(const NativeFrameObservationEvent& event)
{
    const auto* frame = std::get_if<NativeFrameObservationEvent::Frame>(&event.value);
    // Reads `frame` without a test, so it may be called only after the null checks below.
    const auto state = [&] {
        const Screen screen = m_surroundings.screen();
        AutosaveFrameState state;
        state.progression = frame->progression;
        state.sceneActive = m_core.sceneActive;
        state.backgroundSavePermitted = permitsBackgroundSave();
        state.loaded = screen.loaded;
        state.paused = screen.paused;
        state.saveAdmissionAllowed = screen.saveAdmissionAllowed;
        state.audioInterruptionPending = screen.audioInterruptionPending;
        state.importerPresented = screen.importerPresented;
        state.showingLibrary = screen.showingLibrary;
        state.menuPresented = screen.menuPresented;
        state.busy = screen.busy;
        state.meetingOpen = screen.meetingOpen;
        state.controlledGameplay = m_core.companions.saveHub->isControllingGameplay();
        state.acceptsInput = m_surroundings.acceptsInput();
        state.leaving = m_autoSaveLeaving;
        return state;
    };

    // Readiness is withdrawn first and noted again only once this frame yields a sample, so every
    // early return leaves none standing.
    m_surroundings.noteReadiness(nullptr, 0);
    if (m_autoSaveTask) {
        // Only a save writing in the background while the player plays on keeps following the game.
        if (!m_autoSavePlaysThrough || !m_autoSaveBackgroundWrite || m_autoSaveLeaving || !m_autoSaveSession)
            return;
        // An event without a frame breaks the sequence the session follows, so its observations
        // start over.
        if (!frame) {
            m_autoSaveSession->reset();
            return;
        }
        const double now = uptime();
        // The scheduler is told that nothing may start and its answer is dropped: it keeps track
        // of progress made during the write without launching another run.
        if (const auto sample = m_autoSaveSession->observe(
                frame->capture, runsBesideAutosave(state()), now, false, std::nullopt)) {
            m_surroundings.noteReadiness(&*sample, now);
            m_autoSaveScheduler.observe(*sample, now, false);
        }
        return;
    }
    if (!m_autoSaveSession)
        return;
    if (!frame) {
        m_autoSaveSession->reset();
        return;
    }
    const bool running = runsForAutosave(state());
    const double now = uptime();
    // A leave asks for fresh progress once, so that what the player did last counts as unsaved.
    const bool refreshProgress = m_autoSaveLeaving && !m_autoSaveLeaveRequested;
    const auto sample
        = m_autoSaveSession->observe(frame->capture, running, now, refreshProgress, std::nullopt);
    // The campaign check can refuse the frame; nothing below, neither scheduler nor leave request,
    // then sees this sample.
    if (!sample || !observeNewCampaign(*sample, frame->capture))
        return;
    m_surroundings.noteReadiness(&*sample, now);
    // An idle, savable game retires the refusals also on a frame the regional check takes below. The hub is
    // asked only while a refusal shows: this runs on every frame.
    if (running && !sample->newGame && sample->readyToSave() && !m_autoSaveLeaving && m_core.ownedCartridge
        && showsLeavingRefusal() && !m_core.session->pendingCompletedSave()
        && !m_core.session->pendingBatterySave()
        && m_core.companions.saveHub->canStartOrdinaryAutosave(
            m_core.ownedCartridge->token, m_core.ownedCartridge->romID))
        retireLeavingRefusals(m_core.ownedCartridge->token);
    m_core.companions.ferry->observeGeographyNotice(*sample, now, m_surroundings.acceptsInput());
    // A change of the holdings holds the game for the regional policy's check instead of a save.
    if (m_core.companions.ferry->scheduleRegionalInventoryCheck(*sample, frame->capture.memory))
        return;
    // Set by a run that got no sample of its own at completion. The first sample to get this far
    // stands in for it and marks the progress as saved; the flag outlasts frames that return
    // earlier.
    if (m_autoSaveCompleted) {
        m_autoSaveScheduler.completed(*sample, now);
        m_autoSaveCompleted = false;
    }
    // True means the leave is settled without a save from this frame, so no start is considered.
    if (m_autoSaveLeaving && answerLeaveRequest(*sample))
        return;

    // Stays false without an owned cartridge, yet the scheduler below is still fed.
    bool mayStart = false;
    if (m_core.ownedCartridge) {
        const Screen screen = m_surroundings.screen();
        AutosaveStartState start;
        start.running = running;
        start.hubAllows = m_core.companions.saveHub->canStartOrdinaryAutosave(
            m_core.ownedCartridge->token, m_core.ownedCartridge->romID);
        start.savePending = m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave();
        start.commitRunning = m_saveTask != nullptr;
        start.tradeHoldsGame = m_core.companions.saveHub->hasTradePreparation()
            || m_core.companions.saveHub->isControllingGameplay();
        start.saving = screen.saving;
        start.busy = screen.busy;
        start.menuPresented = screen.menuPresented;
        start.leaving = m_autoSaveLeaving;
        mayStart = mayStartAutosave(start);
    }
    // The scheduler follows every sample, also those on which no save may start.
    const auto scheduled = m_autoSaveScheduler.observe(*sample, now, mayStart);
    AutosaveOverrides overrides;
    overrides.mayStart = mayStart;
    overrides.readyToSave = sample->readyToSave();
    // answerLeaveRequest has already placed the request by now. A forced leave therefore gets its
    // save on a ready frame even if the scheduler finds nothing unsaved.
    overrides.forcedLeaveReady = m_autoSaveLeaving && m_autoSaveForceBeforeLeave && m_autoSaveLeaveRequested
        && mayStart && sample->readyToSave();
    overrides.nuzlockeSaveNeeded = m_surroundings.nuzlockeSaveNeeded();
    overrides.nuzlockeFailure = m_surroundings.screen().nuzlockeFailure;
    if (const auto reason = autosaveReason(scheduled, overrides))
        startOrdinaryAutosave(*reason);
}

// Returns true when the frame may be handled further, which includes the ordinary case of no new
// campaign. Only a hub that throws gives false. Relies on the caller having checked
// m_autoSaveSession.
bool PlayerSaves::observeNewCampaign(
    const prylfeatures::GameAutoSaveSample& sample, const prylcore::NativeMemoryCapture& capture)
{
    if (!sample.newGame || sample.replaying || !m_core.ownedCartridge
        || !m_autoSaveSession->isNewCampaignOverworld(capture))
        return true;
    bool replacing = false;
    try {
        replacing = m_core.companions.saveHub->observeNewCampaign(sample, m_core.ownedCartridge->token);
    } catch (const std::exception&) {
        // Nothing of the earlier campaign was touched; the game waits until the player returns to it.
        m_surroundings.closeSaveAdmission();
        m_surroundings.setSaveStatus(QStringLiteral("Your previous save is safe"));
        m_surroundings.setMessage(
            QStringLiteral("Could not prepare the new game save. Return to the game to retry."));
        // Not awaited, as this method is no coroutine; the task keeps the session alive through
        // its own shared pointer.
        pauseQuietly(m_core.session);
        return false;
    }
    // The previous campaign's saved game no longer vouches for what is on screen.
    if (const auto cartridge = m_surroundings.worldPresenceCartridge(); replacing && cartridge) {
        m_core.companions.worldPresence->setProvenSavedIdentity(
            std::nullopt, *cartridge, capture.generation, false);
        m_core.companions.worldOverlay->setProvenSavedIdentity(std::nullopt, *cartridge, capture.generation);
    }
    return true;
}

// Returns true once the leave is settled. With nothing unsaved and no forced save, the result is
// true at once. Otherwise the request is placed a single time and later frames only test whether
// its opportunity has expired; expiry leaves m_autoSaveLeaveResult empty, which requestLeavingSave
// does not count as a success.
bool PlayerSaves::answerLeaveRequest(const prylfeatures::GameAutoSaveSample& sample)
{
    if (!m_autoSaveLeaveRequested) {
        if (!m_autoSaveForceBeforeLeave && !m_autoSaveScheduler.hasUnsavedProgress(sample)) {
            m_autoSaveLeaveResult = true;
            m_autoSaveLeaveDone = true;
            return true;
        }
        m_autoSaveScheduler.requestBeforeLeaving(sample);
        m_autoSaveLeaveRequested = true;
    }
    if (m_autoSaveScheduler.leavingOpportunityExpired(sample.frameSequence)) {
        m_autoSaveLeaveDone = true;
        return true;
    }
    return false;
}

// A cheap first test: any message counts, even an unrelated one. retireLeavingRefusals compares
// the texts.
bool PlayerSaves::showsLeavingRefusal() const
{
    return m_saveReadinessWarning || m_saveExitNotice || !m_surroundings.message().isEmpty();
}

// Removes only texts known to be refusals, so other messages stay. The not-ready text joins the
// list only if its warning belongs to this cartridge load.
void PlayerSaves::retireLeavingRefusals(const QUuid& token)
{
    std::vector<QString> retired { QString::fromUtf8(unfinishedSaveText) };
    if (m_saveReadinessWarning && m_saveReadinessWarning->cartridge == token) {
        m_saveReadinessWarning.reset();
        retired.push_back(QString::fromUtf8(notReadyToSaveText));
    }
    // Remembered before the message is cleared, because the status below is cleared only if the
    // message was a refusal too.
    const bool messageWarned = std::ranges::find(retired, m_surroundings.message()) != retired.end();
    if (messageWarned)
        m_surroundings.setMessage({});
    if (m_saveExitNotice && std::ranges::find(retired, *m_saveExitNotice) != retired.end())
        setSaveExitNotice(std::nullopt);
    if (messageWarned && m_surroundings.saveStatus() == QString::fromUtf8(progressStillOpenText))
        m_surroundings.setSaveStatus({});
}

// The task is stored before the run begins, since observeOrdinaryAutosave takes it as the sign
// that a run exists. The run gets its own copy of the session, because later frames go on using
// and resetting the member.
void PlayerSaves::startOrdinaryAutosave(GameAutoSaveReason reason)
{
    if (!m_autoSaveSession || !m_core.ownedCartridge)
        return;
    m_autoSaveScheduler.attemptStarted(uptime());
    setAutosaving(true);
    auto task = std::make_shared<QPromise<bool>>();
    task->start();
    m_autoSaveTask = task;
    runAutosaveTask(task, reason, *m_autoSaveSession, m_core.ownedCartridge->token);
}

QCoro::Task<> PlayerSaves::runAutosaveTask(std::shared_ptr<QPromise<bool>> task, GameAutoSaveReason reason,
    prylfeatures::GameAutoSaveSession observer, QUuid token)
{
    QPointer<PlayerSaves> self(this);
    // The run starts after the frame that asked for it has been handled.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    bool result = false;
    if (self)
        result = co_await runOrdinaryAutosave(reason, std::move(observer), token);
    if (self) {
        // If the run ends between two polls of requestLeavingSave, the task is already gone there;
        // these two fields carry the outcome instead.
        if (m_autoSaveLeaving) {
            m_autoSaveLeaveResult = result;
            m_autoSaveLeaveDone = true;
        }
        // Cleared before the promise finishes, so a waiter that still finds a task afterwards is
        // looking at a newer run.
        m_autoSaveTask.reset();
        setAutosaving(m_autoSaveLeaving);
        const bool playedThrough = std::exchange(m_autoSavePlayedThrough, false);
        // saveBeforeLeavingGame reads this before it waits, as the value is gone once the run
        // ends.
        m_autoSavePlaysThrough = false;
        m_autoSaveBackgroundWrite = false;
        // A game that played through only needs its keys back. Otherwise playback is reconciled,
        // except during a leave, where the leaving code keeps hold of the game.
        if (playedThrough)
            m_surroundings.handKeysBack();
        else if (!m_autoSaveLeaving)
            co_await m_surroundings.reconcilePlayback();
    }
    // Finished even if the owner is gone, with false, so nobody waits forever.
    task->addResult(result);
    task->finish();
}

} // namespace quorhost
