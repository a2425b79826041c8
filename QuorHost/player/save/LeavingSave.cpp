#include "QuorHost/player/save/PlayerSaves.hpp"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <stdexcept>

namespace quorhost {

namespace {

using Clock = std::chrono::steady_clock;

// How long the game has to start its save once it runs again, and how often that is checked.
constexpr auto saveStartLimit = std::chrono::seconds(4);
constexpr auto saveStartPoll = std::chrono::milliseconds(20);

// The game, the scene or the hub moved on while the leaving save was being prepared or awaited.
class LeavingSaveWithdrawn : public std::runtime_error {
public:
    LeavingSaveWithdrawn()
        : std::runtime_error("The save before leaving was withdrawn.")
    {
    }
};

} // namespace

void PlayerSaves::refuseLeaving(const QString& status, const QString& message)
{
    m_surroundings.setSaveStatus(status);
    m_surroundings.setMessage(message);
    setSaveExitNotice(message);
}

QCoro::Task<bool> PlayerSaves::saveBeforeLeavingGame(bool forceSave)
{
    // A game that stopped responding can be neither read nor saved; what it saved before stays as it is.
    if (m_surroundings.screen().gameUnresponsive)
        co_return true;
    // A held ferry source is the save the journey leaves from: nothing may be saved over it.
    if (m_surroundings.hasHeldFerrySource())
        co_return false;
    QPointer<PlayerSaves> self(this);
    setSaveExitNotice(std::nullopt);

    // An automatic save already running is waited for; one that let the game play on left progress behind.
    if (m_autoSaveTask) {
        const bool playedThrough = m_autoSavePlaysThrough;
        const auto running = m_autoSaveTask;
        m_autoSaveLeaving = true;
        QFuture<bool> finished = running->future();
        const bool saved = co_await finished;
        if (!self)
            co_return false;
        m_autoSaveLeaving = false;
        setAutosaving(false);
        if (!playedThrough || !saved)
            co_return saved;
        if (m_autoSaveTask)
            co_return true;
    }

    if (!m_surroundings.screen().loaded || !(m_core.sceneActive || permitsBackgroundSave())
        || !m_core.ownedCartridge)
        co_return true;
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    // A save the session still holds is stored before anything else, whatever the cartridge: leaving must not
    // take it away.
    if (m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave()) {
        const bool stored = co_await persistPendingSave(false);
        if (!self)
            co_return false;
        if (!stored) {
            refuseLeaving(QString::fromUtf8(progressStillOpenText), QString::fromUtf8(unfinishedSaveText));
            co_return false;
        }
    }
    if (!supportsBackgroundSave(cartridge.romID) || !m_autoSaveSession || m_surroundings.screen().meetingOpen
        || m_core.companions.saveHub->isControllingGameplay()
        || m_core.companions.saveHub->hasTradePreparation())
        co_return true;

    // The game stands where the trade left it, on a save the service holds: there is nothing to save.
    if (m_core.companions.saveHub->holdsUndeliverableTrade())
        co_return true;
    if (!m_core.companions.saveHub->canStartOrdinaryAutosave(cartridge.token, cartridge.romID)) {
        if (m_core.companions.saveHub->needsFirstReplacementSave(cartridge.token, cartridge.romID)) {
            const QString reminder
                = QStringLiteral("Save your new game using the game’s SAVE menu before leaving.");
            m_surroundings.setSaveStatus(reminder);
            m_surroundings.setMessage(reminder);
        } else {
            m_surroundings.setMessage(
                QStringLiteral("Return to the current game and let saving finish before switching games."));
        }
        co_return false;
    }
    co_return co_await requestLeavingSave(forceSave, cartridge);
}

bool PlayerSaves::leavingSaveMayWait(const QUuid& token) const
{
    return (m_core.sceneActive || permitsBackgroundSave()) && m_core.ownedCartridge
        && m_core.ownedCartridge->token == token
        && m_core.companions.saveHub->canStartOrdinaryAutosave(token, m_core.ownedCartridge->romID);
}

void PlayerSaves::withdrawLeaveRequest()
{
    m_autoSaveLeaving = false;
    setAutosaving(false);
    m_autoSaveLeaveRequested = false;
    m_autoSaveForceBeforeLeave = false;
    m_autoSaveScheduler.cancelBeforeLeaving();
}

QCoro::Task<bool> PlayerSaves::requestLeavingSave(bool forceSave, OwnedCartridge cartridge)
{
    QPointer<PlayerSaves> self(this);
    m_autoSaveLeaving = true;
    m_autoSaveLeaveRequested = false;
    m_autoSaveLeaveDone = false;
    m_autoSaveLeaveResult.reset();
    m_autoSaveForceBeforeLeave = forceSave;
    setAutosaving(true);
    m_surroundings.withholdSaveAdmission();
    m_surroundings.setPaused(true);
    m_surroundings.withdrawKeys(false);
    quietCompanions();
    m_core.companions.worldPresence->holdSampling();

    std::optional<bool> result;
    try {
        const auto check = [&] {
            if (!self || !leavingSaveMayWait(cartridge.token))
                throw LeavingSaveWithdrawn();
        };
        const auto identity = co_await m_core.session->cartridgeIdentity();
        if (!self)
            co_return false;
        co_await m_core.session->cancelScriptAndReleaseKeys();
        check();
        m_autoSaveSession->reset();
        co_await m_surroundings.startObservation(cartridge.rom, identity.generation, cartridge.romID);
        check();
        // Frames run again; the autosave observation answers the request on them.
        co_await m_core.session->resume();
        if (!self)
            co_return false;

        const auto deadline = Clock::now() + saveStartLimit;
        while (!m_autoSaveLeaveDone && !m_autoSaveTask && leavingSaveMayWait(cartridge.token)
            && Clock::now() < deadline) {
            QTimer wait;
            wait.setTimerType(Qt::PreciseTimer);
            wait.setSingleShot(true);
            wait.start(saveStartPoll);
            co_await wait;
            if (!self)
                co_return false;
        }
        if (m_autoSaveTask) {
            QFuture<bool> finished = m_autoSaveTask->future();
            result = co_await finished;
            if (!self)
                co_return false;
            if (!*result) {
                const QString notice
                    = QStringLiteral("The game could not save yet. Return to a safe place and try again.");
                m_surroundings.setMessage(notice);
                setSaveExitNotice(notice);
            }
        } else {
            m_surroundings.stopObservation();
            co_await m_core.session->pause();
            if (!self)
                co_return false;
            const bool persisted = co_await persistPendingSave(false);
            if (!self)
                co_return false;
            result = prylfeatures::GameAutoSaveLeavingPolicy::permitsExitWithoutSaveAttempt(
                forceSave, m_autoSaveLeaveResult == true, persisted);
            if (!*result) {
                m_saveReadinessWarning = SaveReadinessWarning { cartridge.token };
                refuseLeaving(
                    QString::fromUtf8(progressStillOpenText), QString::fromUtf8(notReadyToSaveText));
            }
        }
    } catch (const std::exception&) {
        // What failed is not the player's concern; the game is held and what it wrote is stored.
    }
    if (!self)
        co_return false;
    if (!result) {
        m_surroundings.stopObservation();
        try {
            co_await m_core.session->pause();
        } catch (const std::exception&) {
            // The game may have stopped already; what it wrote is stored below either way.
        }
        if (!self)
            co_return false;
        co_await persistPendingSave(false);
        if (!self)
            co_return false;
        refuseLeaving(QString::fromUtf8(progressStillOpenText), QString::fromUtf8(unfinishedSaveText));
        result = false;
    }
    withdrawLeaveRequest();
    co_return *result;
}

void PlayerSaves::setSaveExitNotice(std::optional<QString> notice)
{
    if (m_saveExitNotice == notice)
        return;
    m_saveExitNotice = std::move(notice);
    m_surroundings.saveExitNoticeChanged();
}

void PlayerSaves::unloadCartridge()
{
    setSaveExitNotice(std::nullopt);
    m_saveReadinessWarning.reset();
}

} // namespace quorhost
