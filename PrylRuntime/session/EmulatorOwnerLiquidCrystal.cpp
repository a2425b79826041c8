#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "VeskCore/VeskLiquidCrystalWarp.h"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

using LiquidCrystalEntry = VeskResult (*)(VeskCore*, std::uint64_t, const std::uint8_t*, std::uint64_t,
    const std::uint8_t*, std::uint64_t, std::uint64_t, const std::uint8_t*, std::uint64_t, std::uint8_t,
    const std::uint8_t*, std::uint64_t);

// The warp policy and the continue policy take the same request: the scope, the catalog, the revision and
// the character's identity.
VeskResult installLiquidCrystalPolicy(LiquidCrystalEntry entry, VeskCore* core,
    std::uint64_t nativeGeneration, const RegionalBattlePolicy& policy)
{
    const auto& catalog = RegionalBattlePolicy::liquidCrystalGeographyCatalog();
    const auto& identity = policy.identity();
    return entry(core, nativeGeneration, policy.scopeDigest().data(), policy.scopeDigest().size(),
        catalog.data(), catalog.size(), policy.revision(), identity.nativeName().data(),
        identity.nativeName().size(), identity.gender(), identity.trainerID().data(),
        identity.trainerID().size());
}

} // namespace

// After the regional policy itself: the routes into Kanto closed, then Mt. Silver opened or not.
void EmulatorOwner::applyLiquidCrystalGeography(
    const RegionalBattlePolicy& policy, std::uint64_t nativeGeneration)
{
    check(installLiquidCrystalPolicy(
        vesk_core_apply_lc_static_warp_policy, m_core.get(), nativeGeneration, policy));
    check(vesk_core_set_lc_mt_silver_permission(m_core.get(), nativeGeneration, policy.revision(),
        policy.scopeDigest().data(), policy.scopeDigest().size(),
        policy.allowLiquidCrystalMtSilver() ? 1 : 0));
}

void EmulatorOwner::retireLiquidCrystalGeography(
    const RegionalBattlePolicy& policy, std::uint64_t nativeGeneration)
{
    check(vesk_core_retire_lc_static_warp_policy(m_core.get(), nativeGeneration, policy.revision(),
        policy.scopeDigest().data(), policy.scopeDigest().size()));
}

// Only between the load of a save and its first frame: the game's continue step, run by that frame or a
// later one, is where a save standing in Kanto is moved out. Nothing is recorded here; the regional policy
// applied later carries the restriction on.
SessionOperationResult EmulatorOwner::perform(op::ArmLiquidCrystalContinue& operation)
{
    const auto& policy = operation.policy;
    if (!m_loaded || !policy.restrictLiquidCrystalKanto() || policy.generation() != m_generation
        || policy.romID() != m_romSHA1 || m_lastFrameSequence || !m_pacer.isPaused() || m_inputReservation
        || m_mailbox->hasPendingSave())
        throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::ownerChanged);
    VeskLcWarpPolicyStatus status {};
    check(vesk_core_lc_static_warp_policy_status(m_core.get(), &status));
    check(installLiquidCrystalPolicy(
        vesk_core_arm_lc_continue_policy, m_core.get(), status.generation, policy));
    return sessionresult::Completed {};
}

// No loaded check: without a cartridge the native layer refuses the empty handle, and that is the answer.
SessionOperationResult EmulatorOwner::perform(op::LiquidCrystalStatus&)
{
    VeskLcWarpPolicyStatus status {};
    check(vesk_core_lc_static_warp_policy_status(m_core.get(), &status));
    using Phase = LiquidCrystalGeographyStatus::Phase;
    using ContinuePhase = LiquidCrystalGeographyStatus::ContinuePhase;
    return LiquidCrystalGeographyStatus { m_generation, m_romSHA1, status.revision,
        status.state <= 2 ? static_cast<Phase>(status.state) : Phase::failed,
        status.continue_phase <= 3 ? static_cast<ContinuePhase>(status.continue_phase) : ContinuePhase::none,
        status.silver_wing_rewards, status.silver_wing_bag_full, status.mt_silver_allowed != 0,
        status.blocked_lookups, status.source_group, status.source_number, status.destination_group,
        status.destination_number, status.transition };
}

} // namespace prylruntime
