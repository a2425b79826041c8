#pragma once

#include "VeskCore/VeskCore.h"
#include "VeskCore/internal/CheatHook.hpp"

#include <array>
#include <cstdint>
#include <memory>

struct VeskCore;

namespace veskcore {

// Where and how a game's own save routines can be run in a background copy of the core.
struct VeskDirectSaveProfile {
    struct Call {
        std::uint32_t routine = 0; // Thumb address (bit 0 set)
        std::uint32_t argument = 0;
        std::uint8_t flagArgument = 0; // 1: the argument follows the flag byte
        std::uint32_t codeLength = 0;
        std::array<std::uint8_t, 20> codeDigest {};
    };
    struct Cell {
        std::uint32_t base = 0;
        std::uint8_t size = 0; // at most 4
        std::uint32_t pointer = 0; // non-zero: the cell is at base plus the word stored here
    };

    std::array<std::uint8_t, 20> rom_sha1 {};
    std::uint32_t hook_address = 0;
    std::uint32_t hook_site = 0;
    std::uint32_t hook_site_length = 0;
    std::array<std::uint8_t, 20> hook_site_digest {};
    std::uint32_t callback_address = 0;
    std::uint32_t overworld_callback = 0;
    std::array<std::uint32_t, 5> gate {};
    std::uint32_t flag_address = 0;
    std::uint32_t counter_address = 0;
    std::uint32_t result_address = 0;
    std::uint32_t error_address = 0;
    std::uint32_t busy_address = 0;
    std::uint32_t preserved_address = 0;
    std::uint32_t argument_flag_clear = 0;
    std::uint32_t argument_flag_set = 0;
    std::uint32_t clear_flag = 0;
    std::uint32_t call_count = 0;
    std::array<Call, 5> calls {};
    std::uint32_t cell_count = 0;
    std::array<Cell, 16> cells {};
};

// Adds a profile to those the bridge knows (the tests' own cartridge has one).
void addDirectSaveProfile(const VeskDirectSaveProfile& profile);
const VeskDirectSaveProfile* findDirectSaveProfile(const VeskCore& handle);

enum : std::uint8_t {
    phaseIdle = 0,
    phaseArmed = 1,
    phaseRunning = 2,
    phaseDone = 3,
    phaseRefused = 4,
    phaseFailed = 5,
};

enum : std::uint8_t {
    reasonNone = 0,
    reasonNotSavable = 1,
    reasonHookUnavailable = 2,
    reasonHookNotReached = 3,
    reasonCodeMismatch = 4,
    reasonStackMismatch = 5,
    reasonNoJob = 6,
    reasonTripwire = 7,
    reasonNoSave = 8,
    reasonGameChanged = 9,
    reasonNotInstallable = 10,
};

struct DirectSaveJob;

struct DirectSaveRecord {
    DirectSaveRecord();
    ~DirectSaveRecord();

    const VeskDirectSaveProfile* profile = nullptr;
    std::unique_ptr<CheatHook> hook;
    std::uint32_t hook_original = 0;
    std::uint8_t key_down = 0;
    std::unique_ptr<DirectSaveJob> job;
    std::uint64_t completion_frame = 0;
    VeskDirectSaveStatus status {};
};

// Called by the frame loop around each frame.
void directSaveBeforeFrame(VeskCore& handle, bool pseudoKeyDown);
void directSaveAfterFrame(VeskCore& handle);
// Load, reset and destroy: removes the hook, stops and joins a worker, frees the record.
void clear_direct_save(VeskCore& handle);
// Whether no background copy of the handle is still running (tests wait for this before a frame).
bool directSaveCopyStopped(const VeskCore& handle);

} // namespace veskcore
