/*
 * Opens and closes the single scope under which private tools may touch the running game, and
 * waits for a moment when the game is idle. requireAdminNative() is the common gate: adminIdle()
 * passes it again on each round, because the scene, cartridge or lifecycle can change while it is
 * suspended. The wait runs under a reservation and moves the game on by idle input between looks.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>

#include <chrono>

namespace quorhost {

namespace {

// The wait ends at whichever limit comes first, the number of looks or the time.
constexpr int idleAttempts = 180;
constexpr std::chrono::seconds idleDeadline { 4 };

} // namespace

std::shared_ptr<AdminNativeScope> PlayerModel::openAdminNativeScope()
{
    if (m_adminNativeScope || !m_ownedCartridge)
        throw prylruntime::EmulatorError::native(adminBusyText);
    auto scope = std::make_shared<AdminNativeScope>(m_ownedCartridge->token, m_lifecycleGeneration);
    m_adminNativeScope = scope;
    requireAdminNative(*scope);
    return scope;
}

void PlayerModel::closeAdminNativeScope(const std::shared_ptr<AdminNativeScope>& scope)
{
    scope->revoke();
    // A scope that is no longer the current one is still revoked, but the current one stays in
    // place.
    if (m_adminNativeScope == scope)
        m_adminNativeScope.reset();
}

void PlayerModel::requireAdminNative(const AdminNativeScope& scope) const
{
    // The scope is matched by address, so an equal copy does not pass. Its token and lifecycle
    // must also still be those of the loaded game, which shuts out a scope kept across a change of
    // cartridge.
    const bool holds = m_adminNativeScope.get() == &scope && m_sceneActive && m_loaded
        && !m_audioInterruptionPending && !m_importerPresented && m_ownedCartridge
        && m_ownedCartridge->token == scope.token && m_lifecycleGeneration == scope.lifecycle
        && !m_prylInteraction && !m_controlledNativeIdentity && !m_companions.saveHub->hasTradePreparation()
        && !m_companions.saveHub->isControllingGameplay();
    if (!holds)
        throw prylruntime::EmulatorError::native(adminBusyText);
}

QCoro::Task<AdminIdleGame> PlayerModel::adminIdle(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    std::optional<prylfeatures::GameAutoSaveSession> autoSave
        = co_await prylfeatures::GameAutoSaveSession::prepare(cartridge.rom);
    if (!autoSave)
        throw prylruntime::EmulatorError::native("This ROM is not supported by private tools.");
    const QPointer<PlayerModel> self(this);
    // An own reference keeps the session alive if the model goes away during the wait.
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_session;
    prylruntime::ReservedEmulatorSnapshot snapshot = co_await session->captureReservedMemory(reservation);
    const auto deadline = std::chrono::steady_clock::now() + idleDeadline;
    for (int attempt = 0; attempt < idleAttempts; ++attempt) {
        // The model may be destroyed during a suspension, so this comes before its members are
        // used.
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
        requireAdminNative(*scope);
        if (!reservation->isActive() || std::chrono::steady_clock::now() > deadline)
            throw prylruntime::EmulatorError::native("Finish the current dialogue or battle first.");
        const prylcore::NativeMemoryCapture capture { snapshot.generation, snapshot.frameSequence,
            snapshot.emulatorFrame, snapshot.memory, false };
        const auto sample = autoSave->observe(capture, true, autosaveUptime(), false, std::nullopt);
        // A ready sample alone is not enough: the same snapshot must also pass the check against
        // the ROM, generation and frame. Only then are the observer and that snapshot handed over
        // together.
        if (sample && sample->readyToSave()
            && autoSave->revalidateReserved(
                snapshot.memory, snapshot.generation, cartridge.romID, snapshot.frameSequence, std::nullopt))
            co_return AdminIdleGame { std::move(*autoSave), std::move(snapshot) };
        snapshot = co_await session->advanceReservedInput(adminIdleFrame(snapshot), reservation);
    }
    throw prylruntime::EmulatorError::native(
        "Stand still outside dialogue and battles before using private tools.");
}

} // namespace quorhost
