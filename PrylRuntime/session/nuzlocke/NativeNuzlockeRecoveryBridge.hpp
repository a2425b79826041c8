#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"

#include "VeskCore/VeskNuzlocke.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace prylruntime {

using NuzlockeNativeEventRecord = std::array<std::uint8_t, VESK_NUZLOCKE_EVENT_SIZE>;

// Turns the native run-rules layer's records into the app's nuzlocke records. Emulator thread only; every
// failed shape or match check and every refusing native call throws NuzlockeNativeEventError `invalid`,
// and nothing is kept from a failed call.
namespace NativeNuzlockeRecoveryBridge {

// The event of a native record, for the session's cartridge generation and ROM SHA-1.
prylcore::NuzlockeNativeEvent event(
    const NuzlockeNativeEventRecord& record, std::uint64_t generation, const std::string& rom);

// The checkpoint of the event the layer holds (`core` may be null: the native call then refuses).
prylcore::NuzlockeNativeCheckpoint capture(VeskCore* core, const prylcore::NuzlockeNativeEvent& event);

// Reads checkpoint bytes back into their record.
prylcore::NuzlockeNativeCheckpoint parse(std::span<const std::uint8_t> data);

// The battery save rebuilt from a checkpoint, with the dead Pokémon (9-byte identities) at 0 HP: the save
// the event's battle left behind.
prylcore::NuzlockeNativeRecoveredSave recover(VeskCore* core,
    const prylcore::NuzlockeNativeCheckpoint& checkpoint, std::span<const std::uint8_t> deadIdentityBytes);
// The save the game would hold had it saved at the start of the held wild battle; wild-start checkpoints
// only.
prylcore::NuzlockeNativeRecoveredSave projectHeld(VeskCore* core,
    const prylcore::NuzlockeNativeCheckpoint& checkpoint, std::span<const std::uint8_t> deadIdentityBytes);

// Makes the accepted projection of a held wild battle's save the run's new baseline: the recovered save must
// belong to the event and its checkpoint, and its SHA-256 (lowercase hexadecimal) be `acceptedDigest`.
void applyBaseline(VeskCore* core, const prylcore::NuzlockeNativeEvent& event,
    const prylcore::NuzlockeNativeCheckpoint& checkpoint,
    const prylcore::NuzlockeNativeRecoveredSave& recovered, const std::string& acceptedDigest);

} // namespace NativeNuzlockeRecoveryBridge

} // namespace prylruntime
