#pragma once

#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/policies/AdminProfiles.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct VeskCore;

// What the operator tools share.
namespace veskcore {

// Loaded, running, in the generation the caller read, and no script, held keys or flash write under way.
bool ownerMayUseTools(const VeskCore& handle, std::uint64_t generation);

// Both save blocks where the game puts them, shifted alike, and the operator's trainer ID in the second.
bool admin_save_blocks(VeskCore& handle, const AdminProfile& row, std::span<const std::uint8_t, 4> trainerId);

// A hook at `address` that runs before the other sets there; null when it cannot be made.
std::unique_ptr<CheatHook> admin_hook_for(
    VeskCore& handle, const char* name, std::uint32_t address, CheatHook::Step step, void* context);

std::optional<std::array<std::uint8_t, 4>> operatorTrainerId(
    const std::uint8_t* trainerId, std::uint64_t length);

} // namespace veskcore
