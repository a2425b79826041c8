/*
 * Installs the native policies that suit the loaded ROM, chosen by its hash through a table row.
 * Each policy's status is read first for the generation its apply call must carry, and any failure
 * throws out to loadPreparedCartridge, which destroys the half-prepared cartridge.
 */
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorOwner.hpp"
#include "PrylRuntime/session/policies/CartridgePolicyRows.hpp"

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
    // A ROM without a row gets a default-constructed one, so the flags can be read without a test.
    // The clock policy below is looked up by hash instead and does not depend on the row.
    const auto row = cartridgePolicyRow(m_romSHA1).value_or(CartridgePolicyRow {});
    if (row.reduxGeography) {
        const auto generation = generationOf(vesk_core_redux_geography_policy_status);
        const auto& catalog = GameSaveProfile::reduxGeographyCatalog();
        check(vesk_core_apply_redux_geography_policy(
            core, generation, policyEnabled, catalog.data(), catalog.size()));
        check(vesk_core_apply_redux_level_cap(core, generation, policyEnabled));
    }
    if (row.radicalRed)
        check(vesk_core_apply_radical_red_policy(
            core, generationOf(vesk_core_radical_red_policy_status), policyEnabled));
    if (row.legendary)
        check(vesk_core_apply_legendary_policy(
            core, generationOf(vesk_core_legendary_policy_status), policyEnabled));
    if (row.gen4)
        check(vesk_core_apply_gen4_policy(core, generationOf(vesk_core_gen4_policy_status), policyEnabled));
    if (row.difficulty)
        check(vesk_core_apply_difficulty_policy(
            core, generationOf(vesk_core_difficulty_policy_status), policyEnabled));
    // The policy must be in place before the record: installSharedDex reads the status again and
    // throws notLoaded if it is not installed.
    if (row.dex) {
        check(vesk_core_apply_dex_policy(core, generationOf(vesk_core_dex_policy_status), policyEnabled));
        if (m_sharedDexRecord)
            installSharedDex();
    }
    // Zero means no clock policy for this ROM; any other value is itself passed on, where the
    // other policies pass policyEnabled.
    if (const auto clockPolicy = prylcore::QuorClock::policy(m_romSHA1); clockPolicy != 0)
        check(vesk_core_apply_clock_policy(core, generationOf(vesk_core_clock_policy_status), clockPolicy));
    // Needs both a seed and a row that allows it; the seed itself was given to the core before the
    // image was loaded.
    if (m_randomizerSeed && row.nuzlockeRandomizer)
        check(vesk_core_apply_nuzlocke_randomizer(core));
}

} // namespace prylruntime
