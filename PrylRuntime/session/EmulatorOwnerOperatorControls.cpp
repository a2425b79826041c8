/*
 * Arms, renews, cancels and reports the one-shot battle and wild encounter controls, and runs each
 * native frame under the permits that back them. A control exists twice, as native state and as a
 * permit held here, and the code keeps the two in step. Arming needs a paused game and a current
 * reservation; afterwards the frame functions nest one permit scope in the next and run the frame
 * innermost. A lapsed permit is retired along with its native control, while a consumed control
 * just loses its permit.
 */
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include <utility>

namespace prylruntime {

namespace op = sessionoperation;

namespace {

constexpr std::uint32_t nativeControlConsumed = 2;

// The enum value is the index, so m_battlePermits needs a slot for every kind.
std::size_t battleSlot(BattleAdminKind kind)
{
    return static_cast<std::size_t>(kind);
}

// Runs `inner` inside the permit's scope. A permit that expired or was revoked is retired first and `inner`
// runs without it; the answer says whether it ran inside the scope.
template <typename Permit, typename Retire, typename Inner>
bool runInsideLease(const std::shared_ptr<Permit>& permit, Retire retire, Inner inner)
{
    using Refusal = decltype(Permit::Lease::inactive());
    // Tells a refusal by the permit from the same exception type thrown by inner. Without it, an
    // error from inside the frame would look like a lapsed permit and the frame would run a second
    // time.
    bool ran = false;
    try {
        permit->whileActive([&] {
            ran = true;
            inner();
        });
        return true;
    } catch (const Refusal&) {
        if (ran)
            throw;
    }
    // Retiring comes first, so inner does not run with the lapsed control still armed.
    retire();
    inner();
    return false;
}

// A permit that expired or was revoked is retired with its control.
template <typename Permit, typename Retire> void retireIfLapsed(std::shared_ptr<Permit> permit, Retire retire)
{
    using Refusal = decltype(Permit::Lease::inactive());
    if (!permit)
        return;
    // An empty scope is enough to learn whether the permit still holds. The permit was taken by
    // value, so it outlives the slot that retire clears.
    try {
        permit->whileActive([] {});
    } catch (const Refusal&) {
        retire();
    }
}

} // namespace

VeskBattleAdminStatus EmulatorOwner::nativeBattleAdminStatus(BattleAdminKind kind)
{
    VeskBattleAdminStatus status {};
    check(vesk_core_battle_admin_status(m_core.get(), nativeCode(kind), &status));
    return status;
}

VeskWildStatus EmulatorOwner::nativeWildStatus()
{
    VeskWildStatus status {};
    check(vesk_core_wild_status(m_core.get(), &status));
    return status;
}

BattleAdminStatus EmulatorOwner::battleAdminStatusOf(BattleAdminKind kind)
{
    const auto status = nativeBattleAdminStatus(kind);
    return { m_generation, status.revision, status.applications, operatorControlPhaseOf(status.state) };
}

NextWildEncounterStatus EmulatorOwner::wildStatusOf()
{
    const auto status = nativeWildStatus();
    return { m_generation, status.revision, operatorControlPhaseOf(status.state) };
}

// Battle controls.

SessionOperationResult EmulatorOwner::perform(op::ArmBattleAdmin& operation)
{
    const auto kind = operation.kind;
    const auto& permit = operation.permit;
    requireCurrent(operation.reservation);
    if (!m_pacer.isPaused() || !permit)
        throw BattleAdminError(BattleAdminError::Case::invalidOwner);
    // The permit must have been issued for this generation, ROM and kind of control.
    permit->requireBinding(m_generation, m_romSHA1, authorizationDigest(kind));
    requireQuietSave();
    operation.reservation->whileActive([&] {
        permit->arm([&] {
            const auto status = nativeBattleAdminStatus(kind);
            // Raised before the native call, so a refused attempt uses up its number and the next
            // one gets a new number.
            m_battleRevision += 1;
            check(vesk_core_arm_battle_admin(m_core.get(), nativeCode(kind), status.generation,
                m_battleRevision, operation.trainerID.data(), operation.trainerID.size()));
        });
    });
    // The swap follows the native arming; if that throws, the earlier permit keeps its slot.
    if (auto replaced = std::exchange(m_battlePermits[battleSlot(kind)], permit))
        replaced->revoke();
    return battleAdminStatusOf(kind);
}

SessionOperationResult EmulatorOwner::perform(op::CancelBattleAdmin& operation)
{
    requireCurrent(operation.reservation);
    operation.reservation->whileActive([&] { retireBattleAdmin(operation.kind); });
    return sessionresult::Completed {};
}

SessionOperationResult EmulatorOwner::perform(op::BattleAdminStatus& operation)
{
    requireLoaded();
    // Asking for the status can change it: a lapsed permit is retired before the answer is read.
    retireIfLapsed(m_battlePermits[battleSlot(operation.kind)], [&] { retireBattleAdmin(operation.kind); });
    return battleAdminStatusOf(operation.kind);
}

// The new permit takes over the running control: nothing is armed natively a second time.
SessionOperationResult EmulatorOwner::perform(op::RenewBattleXP5& operation)
{
    constexpr auto kind = BattleAdminKind::battleXP5;
    const auto& renewal = operation.permit;
    auto& slot = m_battlePermits[battleSlot(kind)];
    const auto stored = slot;
    // There must be a stored permit to take over from, and a permit cannot renew itself.
    if (!m_loaded || !renewal || !stored || stored == renewal)
        throw BattleAdminError(BattleAdminError::Case::invalidOwner);
    renewal->requireBinding(m_generation, m_romSHA1, authorizationDigest(kind));
    try {
        // The old permit stays active while the new one is armed, and the control must still be
        // pending. One that was consumed or cleared cannot be renewed.
        stored->whileActive([&] {
            renewal->arm([&] {
                if (operatorControlPhaseOf(nativeBattleAdminStatus(kind).state)
                    != OperatorControlPhase::pending)
                    throw BattleAdminError(BattleAdminError::Case::invalidOwner);
            });
        });
    } catch (const BattleAdminError& error) {
        // Expiry ends the control along with its permit. After any other error the stored permit
        // keeps its slot.
        if (error.errorCase() == BattleAdminError::Case::permitExpired)
            retireBattleAdmin(kind);
        throw;
    }
    slot = renewal;
    stored->revoke();
    return sessionresult::Completed {};
}

// The native control is cleared even when no permit is stored. The slot is emptied before the
// native calls, so a failure there does not bring the permit back.
void EmulatorOwner::retireBattleAdmin(BattleAdminKind kind)
{
    if (auto permit = std::exchange(m_battlePermits[battleSlot(kind)], nullptr))
        permit->revoke();
    const auto status = nativeBattleAdminStatus(kind);
    check(vesk_core_clear_battle_admin(m_core.get(), nativeCode(kind), status.generation));
}

// The next wild encounter.

SessionOperationResult EmulatorOwner::perform(op::ArmWild& operation)
{
    const auto& request = operation.request;
    const auto& permit = operation.permit;
    requireCurrent(operation.reservation);
    if (!m_pacer.isPaused() || !permit)
        throw NextWildEncounterError(NextWildEncounterError::Case::invalidOwner);
    permit->requireBinding(m_generation, m_romSHA1, request.authorizationDigest());
    requireQuietSave();
    operation.reservation->whileActive([&] {
        permit->arm([&] {
            const auto status = nativeWildStatus();
            m_wildRevision += 1;
            // In range by construction of the request.
            check(vesk_core_arm_wild(m_core.get(), status.generation, m_wildRevision,
                static_cast<std::uint16_t>(request.species()), static_cast<std::uint8_t>(request.level()),
                request.shiny() ? 1 : 0, request.personalityEntropy(), operation.trainerID.data(),
                operation.trainerID.size()));
        });
    });
    // As with the battle controls, the earlier permit is revoked after the new encounter was
    // armed.
    if (auto replaced = std::exchange(m_wildPermit, permit))
        replaced->revoke();
    return wildStatusOf();
}

SessionOperationResult EmulatorOwner::perform(op::CancelWild& operation)
{
    requireCurrent(operation.reservation);
    operation.reservation->whileActive([this] { retireWildEncounter(); });
    return sessionresult::Completed {};
}

SessionOperationResult EmulatorOwner::perform(op::WildStatus&)
{
    requireLoaded();
    retireIfLapsed(m_wildPermit, [this] { retireWildEncounter(); });
    return wildStatusOf();
}

void EmulatorOwner::retireWildEncounter()
{
    if (auto permit = std::exchange(m_wildPermit, nullptr))
        permit->revoke();
    const auto status = nativeWildStatus();
    check(vesk_core_clear_wild(m_core.get(), status.generation));
}

// Per-frame scopes: wild outside, then the battle controls in their order. A consumed control's permit is
// dropped, not revoked: its holder may still look at it.

void EmulatorOwner::runNativeFrameWithWildPermit()
{
    // A local copy keeps the permit alive while retireWildEncounter empties the member during the
    // frame.
    const auto permit = m_wildPermit;
    if (!permit)
        return runNativeFrameWithBattlePermits(0);
    const bool scoped = runInsideLease(
        permit, [this] { retireWildEncounter(); }, [this] { runNativeFrameWithBattlePermits(0); });
    // If the permit had lapsed, scoped is false and the encounter is already retired, so there is
    // nothing left to drop.
    if (scoped && nativeWildStatus().state == nativeControlConsumed)
        m_wildPermit.reset();
}

void EmulatorOwner::runNativeFrameWithBattlePermits(std::size_t depth)
{
    // Each depth handles one kind and the last call runs the frame. With two kinds, depths 0 and 1
    // would open scopes and depth 2 would run it; a kind without a permit is passed over.
    if (depth == allBattleAdminKinds.size())
        return runNativeFrameUnderControls();
    const auto kind = allBattleAdminKinds[depth];
    const auto permit = m_battlePermits[battleSlot(kind)];
    if (!permit)
        return runNativeFrameWithBattlePermits(depth + 1);
    const bool scoped = runInsideLease(
        permit, [&] { retireBattleAdmin(kind); }, [&] { runNativeFrameWithBattlePermits(depth + 1); });
    // Checked on the way back out, after the frame has run, so the innermost control is looked at
    // first.
    if (scoped && nativeBattleAdminStatus(kind).state == nativeControlConsumed)
        m_battlePermits[battleSlot(kind)].reset();
}

// Empties each member before revoking its permit. It makes no native call of its own, so native
// controls are not cleared here as they are by the retire functions.
void EmulatorOwner::dropLeasedControls()
{
    if (auto permit = std::exchange(m_cheatPermit, nullptr))
        permit->revoke();
    if (auto permit = std::exchange(m_regionalPolicyPermit, nullptr))
        permit->revoke();
    if (auto permit = std::exchange(m_wildPermit, nullptr))
        permit->revoke();
    for (auto& slot : m_battlePermits) {
        if (auto permit = std::exchange(slot, nullptr))
            permit->revoke();
    }
}

} // namespace prylruntime
