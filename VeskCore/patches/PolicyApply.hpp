#pragma once

#include "VeskCore/VeskCore.h"
#include "VeskCore/internal/Patches.hpp"
#include "VeskCore/patches/GuardedPatches.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>

namespace veskcore {

// True when every code span a row names (`address`, `length`, `digest`) hashes in the loaded image to its
// digest.
template <typename CodeChecks> bool codeChecksMatch(const VeskCore& handle, const CodeChecks& checks)
{
    return std::ranges::all_of(checks, [&handle](const auto& check) {
        return regional_hash(handle, check.address, check.length, check.digest);
    });
}

// The row step of a policy proven by its row's code checks alone.
inline auto rowCodeChecks(const VeskCore& handle)
{
    return [&handle](const auto& row) {
        return codeChecksMatch(handle, row.checks) ? VESK_RESULT_OK : VESK_RESULT_INVALID_STATE;
    };
}

// The fill step of a policy that keeps its handle and the value it was applied with.
inline auto keepHandleAndValue(VeskCore& handle, std::uint64_t value)
{
    return [&handle, value](auto& policy) {
        policy.handle = &handle;
        policy.value = value;
    };
}

// Installs one cartridge policy into `slot`, which must be empty. The policy brings its own steps:
// `findRow` looks up the loaded image's row by its SHA-1, `checkRow` proves the running cartridge is the
// one the row describes, `fill` sets the policy's own fields after its row and generation, and `install`
// hooks or patches the cartridge. A failed install releases what it did; nothing is kept.
template <typename Policy, typename FindRow, typename CheckRow, typename Fill, typename Install>
VeskResult applyCartridgePolicy(VeskCore& handle, std::uint64_t generation,
    std::unique_ptr<PolicyRecord>& slot, FindRow findRow, CheckRow checkRow, Fill fill, Install install)
{
    if (const VeskResult state = policyApplyState(handle, generation); state != VESK_RESULT_OK) {
        return state;
    }
    if (slot) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto row = findRow(loadedRomDigest(handle));
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (const VeskResult checked = checkRow(*row); checked != VESK_RESULT_OK) {
        return checked;
    }
    auto policy = std::unique_ptr<Policy>(new (std::nothrow) Policy);
    if (!policy) {
        return VESK_RESULT_OUT_OF_MEMORY;
    }
    policy->row = std::move(*row);
    policy->generation = generation;
    fill(*policy);
    if (const VeskResult installed = install(*policy); installed != VESK_RESULT_OK) {
        policy->release(handle);
        return installed;
    }
    policy->installed = 1;
    slot = std::move(policy);
    return VESK_RESULT_OK;
}

// Writes a policy's guarded patches and keeps their count in `policy.written`; 2 (invalid state) when a
// span fails its check.
template <typename Policy>
VeskResult writeGuardedPatches(VeskCore& handle, Policy& policy, std::span<const std::uint8_t> data)
{
    const std::optional<GuardedPatchCount> written
        = applyGuardedPatches(handle, policy.row.patches, data, policy);
    if (!written) {
        return VESK_RESULT_INVALID_STATE;
    }
    policy.written = *written;
    return VESK_RESULT_OK;
}

} // namespace veskcore
