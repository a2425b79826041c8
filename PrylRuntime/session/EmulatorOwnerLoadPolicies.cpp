#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorOwner.hpp"

#include "PrylCore/QuorClock.hpp"

#include "VeskCore/VeskClockPolicy.h"
#include "VeskCore/VeskDexPolicy.h"
#include "VeskCore/VeskDifficultyPolicy.h"
#include "VeskCore/VeskGen4Policy.h"
#include "VeskCore/VeskLegendaryPolicy.h"
#include "VeskCore/VeskRadicalRed.h"
#include "VeskCore/VeskRedux.h"

namespace prylruntime {

namespace {

constexpr std::uint64_t policyEnabled = 1;

bool isHackCartridge(const std::string& romSHA1)
{
    return romSHA1 == GameSaveProfile::inclementEmerald().romSHA1()
        || romSHA1 == GameSaveProfile::redux().romSHA1()
        || romSHA1 == GameSaveProfile::radicalRed().romSHA1();
}

} // namespace

// Every ordinary load installs its cartridge's own policies, before the first frame.
void EmulatorOwner::installCartridgePolicies()
{
    VeskCore* core = m_core.get();
    // The core's load generation as a policy's status reports it: the native layer refuses any other.
    const auto generationOf = [&]<typename Status>(VeskResult (*status)(const VeskCore*, Status*)) {
        Status record {};
        check(status(core, &record));
        return record.generation;
    };
    if (m_romSHA1 == GameSaveProfile::redux().romSHA1()) {
        const auto generation = generationOf(vesk_core_redux_geography_policy_status);
        const auto& catalog = GameSaveProfile::reduxGeographyCatalog();
        check(vesk_core_apply_redux_geography_policy(
            core, generation, policyEnabled, catalog.data(), catalog.size()));
        check(vesk_core_apply_redux_level_cap(core, generation, policyEnabled));
    }
    if (m_romSHA1 == GameSaveProfile::radicalRed().romSHA1())
        check(vesk_core_apply_radical_red_policy(
            core, generationOf(vesk_core_radical_red_policy_status), policyEnabled));
    if (isHackCartridge(m_romSHA1)) {
        check(vesk_core_apply_legendary_policy(
            core, generationOf(vesk_core_legendary_policy_status), policyEnabled));
        check(vesk_core_apply_gen4_policy(core, generationOf(vesk_core_gen4_policy_status), policyEnabled));
        check(vesk_core_apply_difficulty_policy(
            core, generationOf(vesk_core_difficulty_policy_status), policyEnabled));
        check(vesk_core_apply_dex_policy(core, generationOf(vesk_core_dex_policy_status), policyEnabled));
    }
    if (const auto clockPolicy = prylcore::QuorClock::policy(m_romSHA1); clockPolicy != 0)
        check(vesk_core_apply_clock_policy(core, generationOf(vesk_core_clock_policy_status), clockPolicy));
    if (m_randomizerSeed && isHackCartridge(m_romSHA1))
        check(vesk_core_apply_nuzlocke_randomizer(core));
}

} // namespace prylruntime
