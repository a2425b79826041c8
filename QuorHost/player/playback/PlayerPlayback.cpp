#include "QuorHost/player/playback/PlayerPlayback.hpp"
#include "QuorHost/player/PlayerStage.hpp"

#include "QuorHost/ferry/FerryTicketFlow.hpp"

#include <QLoggingCategory>
#include <QPointer>

namespace quorhost {

namespace {

// Why the game could not start where the player's status names no cause ("tellurim.playback").
Q_LOGGING_CATEGORY(playbackLog, "tellurim.playback")

} // namespace

PlayerPlayback::PlayerPlayback(
    const PlayerCore& core, PlayerStage& stage, GameFrameSource& displayFrames, Surroundings surroundings)
    : m_core(core)
    , m_stage(stage)
    , m_displayFrames(displayFrames)
    , m_surroundings(std::move(surroundings))
{
}

PlayerPlayback::~PlayerPlayback() = default;

bool PlayerPlayback::acceptsInput() const
{
    return !m_stage.nuzlockeFailure && !m_surroundings.meetingOpen() && !m_surroundings.followerTalking()
        && m_stage.saveAdmissionAllowed && !m_stage.showingLibrary() && !m_stage.menuPresented()
        && m_core.sceneActive && !m_stage.audioInterruptionPending && m_stage.loaded() && !m_stage.paused()
        && !m_stage.busy() && !m_stage.importerPresented
        && (!m_stage.saving() || m_surroundings.savingWhilePlaying())
        && !m_core.session->pendingCompletedSave() && !m_core.session->pendingBatterySave()
        && m_core.companions.ferry->admitsInput();
}

QCoro::Task<> PlayerPlayback::setPlaying(bool playing)
{
    if (playing == m_stage.wantsPlayback) {
        if (!playing || !m_stage.audioInterruptionPending)
            co_return;
        m_stage.audioInterruptionPending = false;
    } else {
        m_stage.wantsPlayback = playing;
        if (playing)
            m_stage.audioInterruptionPending = false;
    }
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerPlayback::reconcilePlayback()
{
    QPointer<PlayerPlayback> self(this);
    // A held nuzlocke run stays stopped until its recovery leaves the game.
    if (m_stage.nuzlockeFailure) {
        m_stage.saveAdmissionAllowed = false;
        m_stage.setPaused(true);
        stopCompanions();
        m_core.companions.worldPresence->holdSampling();
        try {
            co_await m_core.session->pause();
        } catch (const std::exception&) {
        }
        co_return;
    }
    // A private edit holds the game as it is; what it can no longer finish under ends it.
    if (m_surroundings.adminEditing()) {
        if (!m_core.sceneActive || m_stage.audioInterruptionPending || m_stage.importerPresented)
            m_surroundings.revokeAdminEdit();
        co_return;
    }
    // A save started on leaving the foreground owns the game until it ends.
    if (m_surroundings.backgroundSaveRunning())
        co_return;
    // So does an open ferry ticket menu, while it still belongs to the running game.
    if (auto* tickets = m_core.companions.ferry->ferryTickets(); tickets && tickets->request()) {
        if (m_core.sceneActive && !m_stage.audioInterruptionPending && !m_stage.importerPresented
            && !m_stage.menuPresented() && tickets->holdsOpenMenu())
            co_return;
        tickets->retire();
    }
    // The follower's message holds the game until it is closed, unless the scene or a sheet takes over.
    if (m_surroundings.followerTalking()) {
        if (m_surroundings.followerTalkKeeps())
            co_return;
        m_surroundings.retireFollowerTalk();
    }
    m_surroundings.stopMeetingDetector();
    if (m_core.companions.saveHub->isControllingGameplay())
        m_core.companions.saveHub->retire();

    const std::uint64_t generation = m_surroundings.advanceLifecycle();
    const auto current = [&] { return self && m_core.lifecycleGeneration == generation; };
    // An automatic save holding the game keeps it until it ends; one that can no longer run is stopped.
    if (!m_core.sceneActive || m_stage.audioInterruptionPending || m_stage.importerPresented)
        m_surroundings.cancelAutosaveReservation();
    const bool autosaveHolds = m_surroundings.autosaveHoldsGame();
    // A holdings check plays the game on itself once it ends; a policy being prepared is a step of the
    // reconciliation that plays it on.
    const bool shouldPlay = !m_surroundings.meetingOpen() && !m_surroundings.battlePresented()
        && !m_stage.showingLibrary() && !m_stage.menuPresented() && m_core.sceneActive
        && m_stage.wantsPlayback && !m_stage.audioInterruptionPending && m_stage.loaded() && !m_stage.busy()
        && !m_stage.importerPresented && !autosaveHolds && !m_surroundings.adminRecoveryPending()
        && !m_core.companions.ferry->checksRegionalInventory();

    m_surroundings.withdrawKeys();
    m_stage.setPaused(true);
    m_stage.saveAdmissionAllowed = false;
    stopCompanions();
    // Online, a game standing still under a menu, a meeting or its ferry source keeps its place among the
    // other players; otherwise presence goes down with its connection. The admitted save goes down with it,
    // and a ferry source is proven against that save.
    const bool ferrySourceHolds
        = m_core.companions.ferry->ferrySourcePreparing() || m_core.companions.ferry->ferryDepartureHeld();
    if (m_core.sceneActive && m_stage.loaded() && (!m_stage.busy() || ferrySourceHolds)
        && !m_stage.showingLibrary()
        && m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online)
        m_core.companions.worldPresence->holdSampling();
    else
        m_core.companions.worldPresence->stop();

    if (!shouldPlay) {
        try {
            co_await m_core.session->pause();
        } catch (const std::exception& error) {
            if (current())
                m_stage.setMessage(
                    QStringLiteral("Could not pause. ") + QString::fromStdString(error.what()));
            co_return;
        }
        if (self)
            co_await m_surroundings.storePendingSave();
        co_return;
    }

    if (!co_await m_surroundings.storePendingSave() || !current())
        co_return;
    try {
        co_await m_core.session->pause();
        if (!current())
            co_return;
        co_await reloadMissingNativeCartridge();
        if (!current())
            co_return;
        if (!co_await m_core.companions.saveHub->prepareForPlayback() || !current())
            co_return;
        m_core.companions.saveHub->invalidatePreparedTrade();
        co_await m_core.companions.ferry->prepareRegionalPolicy();
        if (!current())
            co_return;
        const auto identity = co_await m_core.session->cartridgeIdentity();
        if (!current())
            co_return;
        if (const auto owner = m_surroundings.nuzlockeOwner(); owner && m_core.ownedCartridge) {
            co_await owner->prepareNative(m_core.session, identity, m_core.ownedCartridge->rom);
            if (!current())
                co_return;
        }
        if (m_core.ownedCartridge)
            co_await m_surroundings.startMeetingDetector(
                m_core.ownedCartridge->rom, identity.generation, m_core.ownedCartridge->romID);
        if (!current())
            co_return;
        co_await m_core.session->resume();
        if (!current())
            co_return;
        m_stage.saveAdmissionAllowed = true;
        m_stage.setPaused(false);
        m_stage.setEnteringAdventure(false);
        if (m_surroundings.nuzlockeOwner())
            m_surroundings.nuzlockeOwner()->startPolling();
        m_core.companions.audio->start();
        m_core.companions.readAloud->resume();
        m_core.companions.worldPresence->resume();
        m_core.companions.worldOverlay->resume(identity.generation);
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        m_surroundings.stopMeetingDetector();
        if (m_core.companions.ferry->requiresRegionalPolicy()) {
            m_core.companions.ferry->deferRegionalRetry();
            // The status names no cause: the cause is told here.
            qCWarning(playbackLog).noquote()
                << "The game could not start under its regional policy:" << QString::fromUtf8(error.what());
            m_stage.setSaveStatus(QStringLiteral("Server synchronization pending · reconnecting…"));
            co_return;
        }
        m_stage.wantsPlayback = false;
        m_stage.setMessage(QStringLiteral("Could not start. ") + QString::fromStdString(error.what()));
    }
}

QCoro::Task<> PlayerPlayback::setMenuPresented(bool presented)
{
    // A private edit runs from the menu, which stays open until it ends.
    if (presented == m_stage.menuPresented() || (!presented && m_surroundings.adminEditing()))
        co_return;
    m_stage.setMenuPresented(presented);
    if (presented) {
        m_surroundings.collapseChat();
        m_surroundings.refreshTradePeers();
    }
    // A meeting menu holds the game, paused, for the trade or exchange it shows, whose steps may be driving
    // the game: a page over it changes nothing of that, and the meeting gives the game back as it closes.
    if (m_surroundings.meetingOpen())
        co_return;
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerPlayback::setImporterPresented(bool presented)
{
    if (presented == m_stage.importerPresented)
        co_return;
    m_stage.importerPresented = presented;
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerPlayback::prepareToQuit()
{
    if (m_stage.quitting)
        co_return;
    m_stage.quitting = true;
    QPointer<PlayerPlayback> self(this);
    co_await m_surroundings.waitForBackgroundSave();
    if (!self)
        co_return;
    co_await m_surroundings.saveBeforeLeaving();
    if (!self)
        co_return;
    closeSaveAdmission(true);
    // Whatever the leaving save decided, a save the session still holds is stored before it stops.
    try {
        co_await m_core.session->pause();
    } catch (const std::exception&) {
        // A session that cannot pause runs no frames that could write.
    }
    if (!self)
        co_return;
    co_await m_surroundings.storePendingSave();
    if (!self)
        co_return;
    co_await m_core.session->stop();
    if (!self)
        co_return;
    m_stage.setReadyToQuit(true);
}

void PlayerPlayback::closeSaveAdmission(bool advanceLifecycle)
{
    m_surroundings.stopMeetingDetection();
    if (advanceLifecycle) {
        m_surroundings.advanceLifecycle();
        m_surroundings.lifecycleEnded();
    }
    m_surroundings.closeAdminAdmission();
    m_stage.saveAdmissionAllowed = false;
    m_surroundings.withdrawKeys();
    m_stage.setPaused(true);
    stopCompanions();
}

void PlayerPlayback::stopCompanions()
{
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldOverlay->stop();
}

} // namespace quorhost
