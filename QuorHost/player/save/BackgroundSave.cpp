/*
 * Saves the game after it leaves the foreground, within a limited time. runBackgroundSave opens a
 * scope, runs the leaving save, pauses the game, stores what is pending and then suspends the hub.
 * While the scope holds, permitsBackgroundSave lets other save steps go on without an active
 * scene; a watchdog ends it early. The id tells one run from the next, so a late timer or an older
 * run cannot close a newer scope.
 */
#include "QuorHost/player/save/PlayerSaves.hpp"

#include <QCoro/QCoroFuture>
#include <QTimer>

namespace quorhost {

// A check supplied by the environment replaces the session's own answer entirely.
bool PlayerSaves::supportsBackgroundSave(const std::string& romSHA1) const
{
    if (m_environment.supportsBackgroundSave)
        return m_environment.supportsBackgroundSave(romSHA1);
    return prylfeatures::GameAutoSaveSession::supports(romSHA1);
}

bool PlayerSaves::wantsBackgroundSave() const
{
    // The meeting menu and controlled trade gameplay belong to companions that never hold the game here.
    const Screen screen = m_surroundings.screen();
    return m_core.ownedCartridge
        && m_core.companions.saveHub->canStartOrdinaryAutosave(
            m_core.ownedCartridge->token, m_core.ownedCartridge->romID)
        && screen.loaded && screen.wantsPlayback && !screen.busy && !screen.showingLibrary
        && !screen.importerPresented && !m_core.companions.saveHub->hasTradePreparation()
        && !m_core.companions.saveHub->isControllingGameplay();
}

// False without a scope, and also without an owned cartridge, since an empty optional never equals
// the scope's token.
bool PlayerSaves::permitsBackgroundSave() const
{
    return m_backgroundSaveScope
        && m_backgroundSaveScope->permits(
            m_core.ownedCartridge ? std::optional(m_core.ownedCartridge->token) : std::nullopt,
            m_core.lifecycleGeneration, m_core.services->account()->credentialRevision(), uptime());
}

// Loops because another run may have taken the place of the one just awaited.
QCoro::Task<> PlayerSaves::waitForBackgroundSave()
{
    while (m_backgroundSave) {
        QFuture<void> finished = m_backgroundSave->future();
        co_await finished;
    }
}

// Needs an owned cartridge on entry, as its token is read unchecked.
QCoro::Task<> PlayerSaves::runBackgroundSave()
{
    QPointer<PlayerSaves> self(this);
    const QUuid id = QUuid::createUuid();
    m_backgroundExecution = true;
    // With a limit of 30 s and an uptime of 100 s the deadline is 130: permitted at 129.9, refused
    // at 130, even if the timer has not fired yet.
    m_backgroundSaveScope = BackgroundSaveScope { id, m_core.ownedCartridge->token,
        m_core.lifecycleGeneration, m_core.services->account()->credentialRevision(),
        uptime() + std::chrono::duration<double>(m_environment.backgroundSaveLimit).count() };
    auto running = std::make_shared<QPromise<void>>();
    running->start();
    m_backgroundSave = running;

    m_backgroundSaveWatchdog = std::make_unique<QTimer>();
    m_backgroundSaveWatchdog->setSingleShot(true);
    QObject::connect(
        m_backgroundSaveWatchdog.get(), &QTimer::timeout, this, [this, id] { expireBackgroundSave(id); });
    m_backgroundSaveWatchdog->start(m_environment.backgroundSaveLimit);

    // Passing false lets this step end without a save when nothing is unsaved.
    if (m_backgroundSaveScope && m_backgroundSaveScope->id == id && permitsBackgroundSave())
        co_await saveBeforeLeavingGame(false);
    if (self) {
        try {
            co_await m_core.session->pause();
        } catch (const std::exception&) {
            // The save below commits whatever the game completed; a failed pause changes nothing there.
        }
    }
    if (self)
        co_await persistPendingSave(false);
    // Comes after the saving steps, which ask the hub whether they may go on.
    if (self)
        co_await m_core.companions.saveHub->suspendForBackground();
    if (self) {
        m_core.companions.worldPresence->stop();
        m_surroundings.leaveServicesScene();
        // The scope is already gone if the watchdog expired it.
        if (m_backgroundSaveScope && m_backgroundSaveScope->id == id) {
            m_backgroundSaveScope.reset();
            m_backgroundSaveWatchdog.reset();
        }
        endBackgroundExecution();
        if (m_backgroundSave == running)
            m_backgroundSave.reset();
    }
    running->finish();
}

// Dropping the scope makes permitsBackgroundSave false, so a save that relies on it withdraws at
// its next check.
void PlayerSaves::expireBackgroundSave(const QUuid& id)
{
    if (!m_backgroundSaveScope || m_backgroundSaveScope->id != id)
        return;
    m_backgroundSaveScope.reset();
    m_surroundings.closeSaveAdmission();
    endBackgroundExecution();
    // The save itself still runs its remaining steps; the game is paused unless a newer lifecycle owns it.
    const std::uint64_t lifecycle = m_core.lifecycleGeneration;
    const std::optional<QUuid> cartridge
        = m_core.ownedCartridge ? std::optional(m_core.ownedCartridge->token) : std::nullopt;
    // State is passed as parameters because a coroutine lambda's captures would die with the
    // temporary lambda.
    [](QPointer<PlayerSaves> self, std::uint64_t lifecycle, std::optional<QUuid> cartridge) -> QCoro::Task<> {
        if (!self || !self->m_backgroundSave || self->m_core.lifecycleGeneration != lifecycle)
            co_return;
        const std::optional<QUuid> owned
            = self->m_core.ownedCartridge ? std::optional(self->m_core.ownedCartridge->token) : std::nullopt;
        if (owned != cartridge)
            co_return;
        try {
            co_await self->m_core.session->pause();
        } catch (const std::exception&) {
            // A game that cannot pause has stopped already.
        }
    }(this, lifecycle, cartridge);
}

void PlayerSaves::endBackgroundExecution()
{
    m_backgroundExecution = false;
}

} // namespace quorhost
