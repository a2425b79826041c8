#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/support/OffThread.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <QCoro/QCoroFuture>
#include <QTimer>

#include <stdexcept>

namespace quorhost {

namespace {

const QString newGameSaveReminder
    = QStringLiteral("Save your new game using the game’s SAVE menu before leaving.");

// A save stored in the battery whose online session ended before its upload was journaled: a later
// synchronization sends it, as any save of the battery the service lacks.
constexpr std::string_view unsentBatterySave
    = "The connection to the server ended before this save reached it; the save is kept on this computer.";

// The hub's admission of a battery save already stored on this computer.
QCoro::Task<SaveAdmission> admitStoredBattery(SaveHubCompanion& hub,
    prylruntime::CompletedBatterySave battery, std::optional<prylruntime::BatterySaveImage> previous,
    std::function<QCoro::Task<>()> whilePlaying)
{
    using Failure = prylsavecoordinator::SaveReconciliationError;
    try {
        co_return co_await hub.admitBattery(
            std::move(battery), QUuid::createUuid(), std::move(previous), std::move(whilePlaying));
    } catch (const Failure& failure) {
        if (failure.errorCase() != Failure::Case::retired)
            throw;
        logShownFailure(saveLog(), unsentBatterySave, std::current_exception());
    }
    throw std::runtime_error(std::string(unsentBatterySave));
}

} // namespace

void PlayerSaves::handOffPendingSave()
{
    // An automatic save proves the save its game writes before it is stored; a trade's controlled gameplay,
    // a game the model drives from its start (which would otherwise lose its reservation to this commit's
    // pause and fail a start whose save was stored) and the save after a geography repair store the saves
    // they make themselves, and a private edit's save is stored by the edit or its retry.
    const Screen screen = m_surroundings.screen();
    if (screen.saving || !screen.wantsPlayback || m_autoSaveTask || m_autoSaveLeaving
        || m_surroundings.othersStoreSaves())
        return;
    if (!m_core.session->pendingCompletedSave() && !m_core.session->pendingBatterySave())
        return;
    persistPendingSave(false);
}

QCoro::Task<bool> PlayerSaves::persistPendingSave(bool playing)
{
    // A trade's controlled gameplay stores the saves it makes the game write; what it left unstored when it
    // was retired is the hub's controlled recovery to finish, once the trade's writer is done.
    if (m_surroundings.controlledGuest()) {
        QPointer<PlayerSaves> self(this);
        // The recovery goes on from whatever the writer left on the device.
        co_await m_surroundings.controlledWriteFinished();
        if (!self)
            co_return false;
        co_return co_await m_core.companions.saveHub->finishControlledRecovery();
    }

    // One commit at a time: a second caller gets the result of the running one.
    if (m_saveTask) {
        QFuture<bool> running = m_saveTask->future();
        co_return co_await running;
    }
    const auto completed = m_core.session->pendingCompletedSave();
    const auto battery = m_core.session->pendingBatterySave();
    if (!completed && !battery)
        co_return true;
    const std::string romID = completed ? completed->image.romSHA1 : battery->image.romSHA1();
    const auto saveROMID = m_surroundings.saveROMID();
    const prylruntime::GameSaveProfile* saveProfile = m_surroundings.saveProfile();
    if (!saveROMID || *saveROMID != romID
        || (completed && (!saveProfile || saveProfile->romSHA1() != romID))) {
        m_surroundings.setMessage(
            QStringLiteral("Saving stopped because the game changed. Keep this game open."));
        m_surroundings.withdrawPlayback();
        m_surroundings.setPaused(true);
        quietCompanions();
        m_core.companions.worldPresence->stop();
        co_return false;
    }

    QPointer<PlayerSaves> self(this);
    m_surroundings.setSaving(true);
    m_surroundings.setSaveStatus(QStringLiteral("Saving on this computer…"));
    const bool online = m_core.services->savePolicy() == prylservices::QuorServices::SavePolicy::online;
    // Online, the game stands still until the service has the save, unless it plays through the upload.
    if (online && !playing) {
        m_surroundings.withholdSaveAdmission();
        m_surroundings.setPaused(true);
        quietCompanions();
        m_core.companions.worldPresence->holdSampling();
    }
    auto task = std::make_shared<QPromise<bool>>();
    task->start();
    m_saveTask = task;
    bool stored = false;
    std::optional<std::string> failure;
    try {
        stored = co_await commitPendingSave(completed, battery, playing);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure && self)
        co_await failPendingSave(*failure);
    const bool result = stored && !failure;
    if (self) {
        m_saveTask.reset();
        m_surroundings.setSaving(false);
        m_savingWhilePlaying = false;
    }
    task->addResult(result);
    task->finish();
    // A new character's scripted first save and a relocation's save are resumed by the start that made them.
    if (!self || playing || !online || !result || m_surroundings.resumesItsOwnSave())
        co_return result;
    // The game stopped for the commit plays again, in a reconciliation of its own.
    const Screen screen = m_surroundings.screen();
    if (screen.wantsPlayback && m_core.sceneActive && !screen.menuPresented && !screen.showingLibrary)
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_surroundings.reconcilePlayback();
        });
    co_return true;
}

QCoro::Task<bool> PlayerSaves::commitPendingSave(std::optional<prylruntime::CompletedGameSave> completed,
    std::optional<prylruntime::CompletedBatterySave> battery, bool playing)
{
    QPointer<PlayerSaves> self(this);
    const auto gone = [] { return std::runtime_error("The player closed before the save was stored."); };
    const std::optional<WorldPresenceCartridge> cartridge = m_surroundings.worldPresenceCartridge();
    const bool clockOnly = battery && battery->image.bytes().empty();
    SaveAdmission admission = SaveAdmission::offline;
    // A nuzlocke run answers the events its game holds before any save of it is kept.
    if (const std::shared_ptr<QuorNuzlockeOwner> owner = m_surroundings.nuzlockeOwner()) {
        co_await owner->beforeLocalSaveCommit();
        if (!self)
            throw gone();
    }
    // A completed game save goes first; a battery save pending beside it waits for the next call.
    if (completed) {
        battery.reset();
        auto store = m_surroundings.localSaves();
        co_await offThread([store, completed, profile = m_surroundings.saveProfile()] {
            store->commit(*completed, *profile);
        });
        if (!self)
            throw gone();
        co_await m_core.session->acknowledgeCompletedSave(
            completed->image.digest, completed->sessionGeneration);
    } else if (battery) {
        completed.reset();
        m_surroundings.captureFirstSave(*battery);
        auto store = m_surroundings.batterySaves();
        const auto loaded
            = co_await offThread([store, romID = battery->image.romSHA1()] { return store->load(romID); });
        if (!self)
            throw gone();
        std::optional<prylruntime::BatterySaveImage> previous;
        if (loaded)
            previous = loaded->image;
        m_core.companions.saveHub->prepareBatteryCommit(*battery, previous);
        co_await offThread([store, battery] { store->commit(*battery); });
        if (!self)
            throw gone();
        const std::string digest = battery->image.digest();
        const std::uint64_t generation = battery->sessionGeneration;
        std::function<QCoro::Task<>()> whilePlaying;
        if (playing)
            whilePlaying
                = [self, digest, generation] { return continueWhilePlaying(self, digest, generation); };
        admission = co_await admitStoredBattery(
            *m_core.companions.saveHub, *battery, previous, std::move(whilePlaying));
        // Acknowledged already when the hub ran the step while playing.
        co_await acknowledgeBatterySave(self, digest, generation);
        if (!self)
            throw gone();
    }

    if (admission != SaveAdmission::held && cartridge && (completed || battery)) {
        const Bytes& bytes = completed ? completed->image.bytes : battery->image.bytes();
        const std::uint64_t generation
            = completed ? completed->sessionGeneration : battery->sessionGeneration;
        co_await proveCommittedWorld(*cartridge, bytes, generation, admission == SaveAdmission::accepted);
        if (!self)
            throw gone();
    }
    if (admission == SaveAdmission::offline)
        m_surroundings.setSaveStatus(clockOnly ? QStringLiteral("Clock settings saved on this computer")
                                               : QStringLiteral("Saved on this computer"));
    if (admission == SaveAdmission::accepted && m_surroundings.message() == newGameSaveReminder)
        m_surroundings.setMessage(QString());
    co_return admission != SaveAdmission::held;
}

QCoro::Task<> PlayerSaves::failPendingSave(std::string reason)
{
    QPointer<PlayerSaves> self(this);
    m_surroundings.withdrawPlayback();
    m_surroundings.setPaused(true);
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldPresence->stop();
    try {
        co_await m_core.session->pause();
    } catch (const std::exception&) {
        // The save stays pending either way; the player retries from the menu.
    }
    if (!self)
        co_return;
    m_surroundings.setSaveStatus(QStringLiteral("Save not stored yet"));
    m_surroundings.setMessage(
        QStringLiteral("Keep this game open. Choose Menu → Return to Game to retry saving. ")
        + QString::fromStdString(reason));
}

QCoro::Task<> PlayerSaves::acknowledgeBatterySave(
    QPointer<PlayerSaves> saves, std::string digest, std::uint64_t generation)
{
    if (!saves)
        co_return;
    const auto pending = saves->m_core.session->pendingBatterySave();
    if (!pending || pending->image.digest() != digest)
        co_return;
    co_await saves->m_core.session->acknowledgeBatterySave(digest, generation);
}

QCoro::Task<> PlayerSaves::continueWhilePlaying(
    QPointer<PlayerSaves> saves, std::string digest, std::uint64_t generation)
{
    co_await acknowledgeBatterySave(saves, digest, generation);
    if (!saves)
        co_return;
    saves->m_savingWhilePlaying = true;
    saves->m_surroundings.handKeysBack();
}

QCoro::Task<> PlayerSaves::proveCommittedWorld(
    WorldPresenceCartridge cartridge, Bytes save, std::uint64_t generation, bool preservingSaveSession)
{
    QPointer<PlayerSaves> self(this);
    const auto identity = co_await ProvenSavedWorldIdentity::validate(cartridge.romID, std::move(save));
    if (!self)
        co_return;
    m_core.companions.worldPresence->setProvenSavedIdentity(
        identity, cartridge, generation, preservingSaveSession);
    m_core.companions.worldOverlay->setProvenSavedIdentity(identity, cartridge, generation);
}

QCoro::Task<> PlayerSaves::retrySaveSynchronizationIfNeeded()
{
    // An automatic save pauses the game while it drives the game's menu; reconciling playback then would
    // withdraw the save, and a game without an admission yet (a new campaign) could never make its first.
    const Screen screen = m_surroundings.screen();
    const bool held = screen.loaded && m_core.sceneActive && screen.wantsPlayback && screen.paused
        && !screen.busy && !screen.saving && !m_autoSaveTask && !screen.menuPresented
        && !screen.showingLibrary && !screen.importerPresented && !screen.audioInterruptionPending
        && !screen.meetingOpen && !m_core.companions.saveHub->isControllingGameplay();
    // A game that needs a regional policy tries its preparation again once its retry is due.
    if (held
        && (m_core.companions.saveHub->automaticRetryDue() || m_core.companions.ferry->regionalRetryDue()))
        co_await m_surroundings.reconcilePlayback();
}

void PlayerSaves::quietCompanions()
{
    m_core.companions.audio->stop();
    m_core.companions.readAloud->stop();
    m_core.companions.worldOverlay->stop();
}

} // namespace quorhost
