#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/character/PlayerCharacterSettings.hpp"
#include "QuorHost/player/chat/PlayerChat.hpp"
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"
#include "QuorHost/player/menu/PlayerGameMenu.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/presentation/PlayerPresentation.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/ferry/FerryTicketFlow.hpp"

#include "QuorHost/world/PrylInteractionController.hpp"

#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QLoggingCategory>

namespace quorhost {

namespace {

// Why the game could not start where the player's status names no cause ("tellurim.playback").
Q_LOGGING_CATEGORY(playbackLog, "tellurim.playback")

} // namespace

bool PlayerModel::acceptsInput() const
{
    return !m_stage.nuzlockeFailure && !m_meetings->menuOpen() && !m_followerTalk->talking()
        && m_stage.saveAdmissionAllowed && !m_stage.showingLibrary() && !m_stage.menuPresented()
        && m_core.sceneActive && !m_stage.audioInterruptionPending && m_stage.loaded() && !m_stage.paused()
        && !m_stage.busy() && !m_stage.importerPresented
        && (!m_stage.saving() || m_saves->savingWhilePlaying()) && !m_core.session->pendingCompletedSave()
        && !m_core.session->pendingBatterySave() && m_core.companions.ferry->admitsInput();
}

QCoro::Task<> PlayerModel::setPlaying(bool playing)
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

QCoro::Task<> PlayerModel::reconcilePlayback()
{
    QPointer<PlayerModel> self(this);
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
    if (m_admin->editing()) {
        if (!m_core.sceneActive || m_stage.audioInterruptionPending || m_stage.importerPresented)
            m_admin->revokeEdit();
        co_return;
    }
    // A save started on leaving the foreground owns the game until it ends.
    if (m_saves->backgroundSaveRunning())
        co_return;
    // So does an open ferry ticket menu, while it still belongs to the running game.
    if (auto* tickets = m_core.companions.ferry->ferryTickets(); tickets && tickets->request()) {
        if (m_core.sceneActive && !m_stage.audioInterruptionPending && !m_stage.importerPresented
            && !m_stage.menuPresented() && tickets->holdsOpenMenu())
            co_return;
        tickets->retire();
    }
    // The follower's message holds the game until it is closed, unless the scene or a sheet takes over.
    if (m_followerTalk->talking()) {
        if (m_followerTalk->keeps())
            co_return;
        m_followerTalk->retire();
    }
    m_meetings->detector().stop();
    if (m_core.companions.saveHub->isControllingGameplay())
        m_core.companions.saveHub->retire();

    const std::uint64_t generation = ++m_core.lifecycleGeneration;
    const auto current = [&] { return self && m_core.lifecycleGeneration == generation; };
    // An automatic save holding the game keeps it until it ends; one that can no longer run is stopped.
    if (!m_core.sceneActive || m_stage.audioInterruptionPending || m_stage.importerPresented)
        m_saves->cancelAutosaveReservation();
    const bool autosaveHolds = m_saves->autosaveHoldsGame();
    // A holdings check plays the game on itself once it ends; a policy being prepared is a step of the
    // reconciliation that plays it on.
    const bool shouldPlay = !m_meetings->menuOpen() && !m_meetings->battlePresented()
        && !m_stage.showingLibrary() && !m_stage.menuPresented() && m_core.sceneActive
        && m_stage.wantsPlayback && !m_stage.audioInterruptionPending && m_stage.loaded() && !m_stage.busy()
        && !m_stage.importerPresented && !autosaveHolds && !m_admin->recoveryPending()
        && !m_core.companions.ferry->checksRegionalInventory();

    m_input->abandonSubmission();
    m_input->takeFromGame(PlayerInput::Keyboard::kept);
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
                setMessage(QStringLiteral("Could not pause. ") + QString::fromStdString(error.what()));
            co_return;
        }
        if (self)
            co_await m_saves->persistPendingSave(false);
        co_return;
    }

    if (!co_await m_saves->persistPendingSave(false) || !current())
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
        if (const auto owner = m_nuzlocke->owner(); owner && m_core.ownedCartridge) {
            co_await owner->prepareNative(m_core.session, identity, m_core.ownedCartridge->rom);
            if (!current())
                co_return;
        }
        if (m_core.ownedCartridge)
            co_await m_meetings->detector().start(*m_core.session, m_core.ownedCartridge->rom,
                identity.generation, m_core.ownedCartridge->romID);
        if (!current())
            co_return;
        co_await m_core.session->resume();
        if (!current())
            co_return;
        m_stage.saveAdmissionAllowed = true;
        m_stage.setPaused(false);
        m_stage.setEnteringAdventure(false);
        if (m_nuzlocke->owner())
            m_nuzlocke->owner()->startPolling();
        m_core.companions.audio->start();
        m_core.companions.readAloud->resume();
        m_core.companions.worldPresence->resume();
        m_core.companions.worldOverlay->resume(identity.generation);
    } catch (const std::exception& error) {
        if (!current())
            co_return;
        m_meetings->detector().stop();
        if (m_core.companions.ferry->requiresRegionalPolicy()) {
            m_core.companions.ferry->deferRegionalRetry();
            // The status names no cause: the cause is told here.
            qCWarning(playbackLog).noquote()
                << "The game could not start under its regional policy:" << QString::fromUtf8(error.what());
            m_stage.setSaveStatus(QStringLiteral("Server synchronization pending · reconnecting…"));
            co_return;
        }
        m_stage.wantsPlayback = false;
        setMessage(QStringLiteral("Could not start. ") + QString::fromStdString(error.what()));
    }
}

QCoro::Task<> PlayerModel::reloadMissingNativeCartridge()
{
    try {
        co_await m_core.session->cartridgeIdentity();
        co_return;
    } catch (const prylruntime::EmulatorError& error) {
        if (error.errorCase() != prylruntime::EmulatorError::Case::notLoaded || !m_core.ownedCartridge)
            throw;
    }
    // Another load or switch owns the model. (The save coordinator's own errors stand in as the session's.)
    if (m_stage.busy())
        throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::notLoaded);
    QPointer<PlayerModel> self(this);
    m_stage.setBusy(true);
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    // A newer lifecycle or another cartridge took over while this reload waited.
    const auto ensureCurrent = [&](std::optional<std::string> loadedROM = std::nullopt) {
        if (!self)
            throw prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
        const bool current = m_core.lifecycleGeneration == lifecycle && m_core.ownedCartridge
            && m_core.ownedCartridge->token == cartridge.token
            && (!loadedROM || *loadedROM == cartridge.romID);
        if (!current) {
            m_stage.setBusy(false);
            throw prylruntime::EmulatorError::generationMismatch(lifecycle, m_core.lifecycleGeneration);
        }
    };
    try {
        auto store = m_batterySaveStore;
        const auto battery
            = co_await offThread([store, romID = cartridge.romID] { return store->load(romID); });
        ensureCurrent();
        std::optional<Bytes> save;
        std::optional<prylruntime::CartridgeRTCState> rtc;
        if (battery) {
            if (!battery->image.bytes().empty())
                save = battery->image.bytes();
            rtc = battery->image.rtc();
        }
        auto seed = co_await m_nuzlocke->prepareBeforeLoad(cartridge.rom, cartridge.romID);
        ensureCurrent();
        co_await m_core.session->load(cartridge.rom, save, rtc, std::move(seed));
        if (self)
            m_presentation->installExtendedViewPainter(cartridge.rom);
        ensureCurrent();
        const auto loaded = co_await m_core.session->cartridgeIdentity();
        ensureCurrent(loaded.romSHA1);
        bindCartridgePresentation(cartridge, save);
    } catch (...) {
        if (self)
            m_stage.setBusy(false);
        throw;
    }
    co_await m_characterSettings->applyMigrationObedience();
    if (self)
        m_stage.setBusy(false);
}

void PlayerModel::bindCartridgePresentation(const OwnedCartridge& cartridge, const std::optional<Bytes>& save)
{
    // A new character's first save belongs to the load it was scripted in.
    m_controlledGameplay->keepFirstSaveOnlyFor(cartridge.token);
    // Nothing of the previous cartridge stays on screen; the next packet fills it again.
    m_core.companions.readAloud->unload();
    m_core.companions.worldOverlay->unload();
    m_core.companions.worldPresence->unload();
    setFrame(std::nullopt);
    m_displayFrames.setPresentationPacket(std::nullopt);
    m_core.companions.readAloud->loadCartridge(cartridge.rom, m_stage.title().toStdString());
    m_worldPresenceCartridge = m_core.companions.worldPresence->loadCartridge(cartridge.rom, cartridge.romID);
    m_core.companions.worldOverlay->loadCartridge(cartridge.rom, *m_worldPresenceCartridge);
    proveSavedWorld(*m_worldPresenceCartridge, save);
}

QCoro::Task<> PlayerModel::proveSavedWorld(WorldPresenceCartridge loaded, std::optional<Bytes> save)
{
    QPointer<PlayerModel> self(this);
    const auto identity = co_await ProvenSavedWorldIdentity::validate(loaded.romID, std::move(save));
    // The publisher and the overlay ignore an identity for a load they no longer hold.
    if (!self)
        co_return;
    m_core.companions.worldPresence->setProvenSavedIdentity(identity, loaded, std::nullopt, false);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, loaded, std::nullopt);
}

QCoro::Task<> PlayerModel::setMenuPresented(bool presented)
{
    // A private edit runs from the menu, which stays open until it ends.
    if (presented == m_stage.menuPresented() || (!presented && m_admin->editing()))
        co_return;
    m_stage.setMenuPresented(presented);
    if (presented) {
        setChatExpanded(false);
        m_menu->refreshCrossRegionTradePeers();
    }
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerModel::setImporterPresented(bool presented)
{
    if (presented == m_stage.importerPresented)
        co_return;
    m_stage.importerPresented = presented;
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerModel::prepareToQuit()
{
    if (m_stage.quitting)
        co_return;
    m_stage.quitting = true;
    QPointer<PlayerModel> self(this);
    co_await m_saves->waitForBackgroundSave();
    if (!self)
        co_return;
    co_await m_saves->saveBeforeLeavingGame(true);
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
    co_await m_saves->persistPendingSave(false);
    if (!self)
        co_return;
    co_await m_core.session->stop();
    if (!self)
        co_return;
    m_stage.setReadyToQuit(true);
}

} // namespace quorhost
