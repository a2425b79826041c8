#pragma once

#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/internal/RomDigest.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct VeskCore;

// State of the in-game patches and policies that the bridge's lifecycle and frame loop drive. Each
// policy keeps what it changed in the running core, so that clearing it undoes exactly that.
namespace veskcore {

// Original bytes of the running cartridge that a policy overwrote.
struct PatchedBytes {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> original;
};

// An installed patch or policy: its hooks and its cartridge writes. Policies with more to undo extend it.
struct PolicyRecord {
    virtual ~PolicyRecord() = default;
    // Removes the hooks and writes back the original bytes where the running cartridge differs.
    virtual void release(VeskCore& handle);

    std::vector<std::unique_ptr<CheatHook>> hooks;
    std::vector<PatchedBytes> cartridgeBytes;
};

// Phases of the battle controls and the next wild encounter; clearing a control leaves it cancelled.
enum : std::uint32_t {
    controlOff = 0,
    controlPending = 1,
    controlConsumed = 2,
    controlCancelled = 3,
};

// Phases of the trainer identity writer; a writer ended by its lease or a crash is failed too.
enum : std::uint32_t {
    identityIdle = 0,
    identityArmed = 1,
    identityCompleted = 2,
    identityCancelled = 3,
    identityFailed = 4,
};

// States of the attached regional, Liquid Crystal warp and Redux warp policies.
enum : std::uint32_t {
    attachmentOff = 0,
    attachmentActive = 1,
    attachmentDetached = 2,
    attachmentFailed = 3,
};

struct ControlSlot {
    std::uint32_t phase = controlOff;
    std::uint64_t token = 0;
    std::uint64_t revision = 0;
    std::uint64_t applications = 0;
    std::unique_ptr<PolicyRecord> hook;
};

struct TrainerIdentity {
    std::uint32_t phase = identityIdle;
    std::uint64_t armedSequence = 0;
    std::uint8_t writtenBytes = 0;
    std::unique_ptr<PolicyRecord> hook;
};

// What an attached policy reports outlives its hooks: it stays until the next reset.
struct AttachedPolicy {
    std::uint32_t state = attachmentOff;
    std::uint64_t generation = 0;
    std::unique_ptr<PolicyRecord> record;
    std::uint64_t revision = 0;
    bool applied = false; // applied before in this generation, under `scope`
    std::array<std::uint8_t, 32> scope {};
    std::array<std::uint64_t, 3> counters {}; // each family names its own
    // The last access it turned away: source group and number, transition, destination group and number.
    std::array<std::uint8_t, 5> lastBlocked {};
    // The Liquid Crystal warp policy's continue phase and Mt. Silver permission.
    std::uint32_t continuePhase = 0;
    bool mtSilverAllowed = false;
};

struct PolicyState {
    std::array<ControlSlot, 2> battleControls;
    ControlSlot nextWild;
    std::unique_ptr<PolicyRecord> operatorCheats;
    TrainerIdentity trainerIdentity;
    AttachedPolicy regional;
    AttachedPolicy lcWarp;
    AttachedPolicy reduxWarp;
    std::unique_ptr<PolicyRecord> levelCap;
    std::unique_ptr<PolicyRecord> radicalRed;
    std::unique_ptr<PolicyRecord> legendary;
    std::unique_ptr<PolicyRecord> gen4;
    std::unique_ptr<PolicyRecord> difficulty;
    std::unique_ptr<PolicyRecord> migrationObedience;
    std::unique_ptr<PolicyRecord> dex;
    std::unique_ptr<PolicyRecord> clock;
};

// Lifecycle functions: each does nothing when its policy is not installed.
void clear_battle_hook(VeskCore& handle, unsigned slot);
void redux_level_cap_clear(VeskCore& handle);
void radical_red_block_clear(VeskCore& handle);
void legendary_policy_clear(VeskCore& handle);
void gen4_policy_clear(VeskCore& handle);
void difficulty_policy_clear(VeskCore& handle);
void migration_obedience_clear(VeskCore& handle);
void dex_policy_clear(VeskCore& handle);
void clock_policy_clear(VeskCore& handle);
void clear_wild_hook(VeskCore& handle);
void clear_admin_cheats(VeskCore& handle);
void nuzlocke_free(VeskCore& handle);
void trainer_switch_free(VeskCore& handle);
void regional_detach(VeskCore& handle);
void lc_warp_detach(VeskCore& handle);
void redux_warp_retire(VeskCore& handle);

// Ends an armed trainer identity as failed, its hook removed; the frame loop and the crash callback use it.
void end_trainer_identity(VeskCore& handle);
// Cancels an armed trainer identity: failed when some bytes were written, else cancelled.
void cancel_trainer_identity(VeskCore& handle);

// The clearing that load, reset and destroy share: both battle-control slots and every policy.
void clear_battle_controls(VeskCore& handle);
void clear_policies(VeskCore& handle);

// Whether the bytes of the ROM as loaded at a bus address of the cartridge have the given SHA-1; false for
// a span that is not wholly inside the ROM.
bool regional_hash(
    const VeskCore& handle, std::uint32_t address, std::uint32_t length, const RomDigest& digest);

// Load-time patches, in the order load applies them; each returns true on success.
bool apply_kanto_encounter_policy(VeskCore& handle);
bool apply_randomizer(VeskCore& handle);
bool apply_trainer_difficulty(VeskCore& handle);

// Installs the trainer-strategy hooks for a configured trainer difficulty; returns a result code.
std::int32_t trainer_switch_profiles(VeskCore& handle);

// The nuzlocke run-rules layer's frame, run in slices so that it can stop inside the frame, and its
// after-frame step.
void nuzlocke_run_frame(VeskCore& handle);
void nzr_after_frame(VeskCore& handle);

// The clock policy's work at the end of every frame: tints the frame packet's palette, follows the time.
void clock_policy_frame(VeskCore& handle);

} // namespace veskcore
