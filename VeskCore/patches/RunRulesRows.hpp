#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/patches/RunRules.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace veskcore {

// Where the run-rules hooks of one cartridge sit: per hook index its Thumb instruction (0: no hook) and
// the instruction word expected there, which guards the install and goes back into the code on removal.
struct RunRulesRow {
    RomDigest romSHA1 {};
    RunRulesGame game = RunRulesGame::fireRed;
    std::array<std::uint32_t, runRuleHookCount> hooks {};
    std::array<std::uint16_t, runRuleHookCount> expected {};
    std::uint32_t textSpace = runRulesTextSpace; // blank bytes for the texts and scripts
};

// The row of the cartridge with this SHA-1, if the run rules cover it.
std::optional<RunRulesRow> runRulesRow(const RomDigest& romSHA1);
// Adds a cartridge to those the run rules cover. Thread-safe; it stays for the life of the process.
void addRunRulesRow(const RunRulesRow& row);

} // namespace veskcore
