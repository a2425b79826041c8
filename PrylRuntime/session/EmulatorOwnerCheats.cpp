/*
 * Swaps or clears the native cheat program, only while paused and under the current reservation.
 * Replacing checks that the permit is bound to this generation, ROM and program before the native
 * install; both paths change m_cheatPermit only after the native call has succeeded.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

CheatCodeError cheatOwnerMismatch()
{
    return CheatCodeError(CheatCodeError::Case::invalidOwner);
}

} // namespace

SessionOperationResult EmulatorOwner::perform(op::ReplaceCheats& operation)
{
    requireCurrent(operation.reservation);
    const auto& program = operation.program;
    if (!m_pacer.isPaused() || !operation.permit)
        throw cheatOwnerMismatch();
    operation.permit->requireBinding(m_generation, m_romSHA1, program.authorizationDigest());
    requireQuietSave();
    VeskCheatReceipt receipt {};
    operation.reservation->whileActive([&] {
        operation.permit->whileActive([&] {
            // The native layer takes only the core's current frame generation as binding.
            auto generation = latestFrame().generation;
            const auto& bytes = program.bytes();
            CheatCodeError::check(
                vesk_core_replace_cheats(m_core.get(), generation, nativeCode(program.format()),
                    reinterpret_cast<const char*>(bytes.data()), bytes.size(), &receipt),
                receipt);
        });
    });
    // A failed install throws before this point and leaves the old permit in force. Reinstalling
    // under the same permit must not revoke it, hence the comparison.
    if (m_cheatPermit && m_cheatPermit != operation.permit)
        m_cheatPermit->revoke();
    m_cheatPermit = operation.permit;
    memoryChanged();
    return CheatInstallationReceipt { m_generation, m_romSHA1, static_cast<int>(receipt.lines),
        static_cast<int>(receipt.writes) };
}

SessionOperationResult EmulatorOwner::perform(op::ClearCheats& operation)
{
    requireCurrent(operation.reservation);
    if (!m_pacer.isPaused())
        throw cheatOwnerMismatch();
    operation.reservation->whileActive([this] { clearInstalledCheats(); });
    return sessionresult::Completed {};
}

void EmulatorOwner::clearInstalledCheats()
{
    // The native frame generation goes in here, not m_generation, which counts loads. If the call
    // fails, the permit stays, matching a program that was not cleared.
    CheatCodeError::check(vesk_core_clear_cheats(m_core.get(), latestFrame().generation));
    if (m_cheatPermit) {
        m_cheatPermit->revoke();
        m_cheatPermit.reset();
    }
}

} // namespace prylruntime
