#pragma once

// A 4 MiB copy of the test cartridge with stand-ins written at FireRed's addresses, so that code calling
// the game's own routines and reading its tables runs in real mGBA. Shared by the script runner and save
// recovery tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace veskcore::testing {

// The variable and flag stand-ins keep variable id & 0xFF as a u16 at runnerVariables + 2 × index and
// flag & 0xFF as a byte at runnerFlags + index.
constexpr std::uint32_t runnerVariables = 0x02030000;
constexpr std::uint32_t runnerFlags = 0x02030200;

// Map 1.93's header, its type-5 map script, and a scripted encounter that stores the battle's outcome in
// variable 0x8004 and returns to afterReturn, which sets variable 0x4003 to 3.
constexpr std::uint32_t resumeHeader = 0x08300400;
constexpr std::uint32_t resumeTypeFiveScript = 0x08300600;
constexpr std::uint32_t resumeEncounterScript = 0x08300700;
constexpr std::uint32_t resumeAfterReturn = 0x08300710;

struct StandIn {
    std::uint32_t address;
    std::vector<std::uint16_t> code; // Thumb halfwords
};

// FireRed's variable and flag routines.
extern const std::vector<StandIn> runnerStandIns;

// Little-endian operand bytes, and script pieces joined.
std::vector<std::uint8_t> operand16(std::uint16_t value);
std::vector<std::uint8_t> operand32(std::uint32_t value);
std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts);

void putRomBytes(
    std::vector<std::uint8_t>& rom, std::uint32_t address, const std::vector<std::uint8_t>& bytes);
void putRomWord(std::vector<std::uint8_t>& rom, std::uint32_t address, std::uint32_t value);
void putStandIn(std::vector<std::uint8_t>& rom, const StandIn& standIn);
// A Thumb routine at `address` (a multiple of 4) that branches to the cartridge's ARM routine `target`.
StandIn armVeneer(std::uint32_t address, std::uint32_t target);

// The test cartridge at 4 MiB with the variable and flag stand-ins, map-loading routines that return at
// once, FireRed's map group table naming map 1.93 and that map's scripts, whose type-5 script is `typeFive`.
std::vector<std::uint8_t> resumeCartridge(const std::vector<std::uint8_t>& typeFive);

} // namespace veskcore::testing
