#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveHandoff.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeLease.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylsavecoordinator {

// The most frames one still batch runs.
inline constexpr std::uint32_t neutralBatchLimit = 8;

// `count` frames (1 to 8) with no key held, from the lease's boundary, expecting at each anchor's span the
// bytes the boundary holds there now. Throws the snapshot's, the key script's and the batch's errors.
prylruntime::GuardedInputBatch neutral(const ControlledTradeLease& lease, std::uint32_t count);

// Every logical section of a validated save, in section order, each of the profile's length.
std::vector<std::vector<std::uint8_t>> savedSections(
    const prylruntime::GameSaveProfile& profile, const prylruntime::ValidatedSaveImage& image);

// `proof` when it is the held game's next save, written after the handoff began, holding the expected
// party and every save patch of the handoff's trade evolution; none without a proof. Throws
// ControlledGameplayError (invalidSaveProof) and the save readers' errors.
std::optional<prylruntime::CompletedGameSave> validProof(
    const std::optional<prylruntime::CompletedGameSave>& proof, const ControlledTradeLease& held,
    const ControlledSaveHandoff& recovery);

} // namespace prylsavecoordinator
