#pragma once

#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/policies/CheckedSpan.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct VeskCore;

namespace veskcore {

// A wild slot whose species follows the time of day; `original` is the species the cartridge holds there.
struct ClockEncounterRow {
    std::uint32_t address = 0; // bus address of the slot's u16 species
    std::uint16_t day = 0;
    std::uint16_t morning = 0;
    std::uint16_t night = 0;
    std::uint16_t original = 0;
};

// Where the game saves its own clock: two time records in save block 2 and the clock-set flag in save
// block 1.
struct ClockSaveRecords {
    std::uint32_t baseTime = 0; // offset in save block 2
    std::uint32_t secondTime = 0;
    std::uint32_t flagsByte = 0; // offset in save block 1
    std::uint32_t clearedHalf = 0; // offset in save block 1, cleared with the flag
    std::uint8_t clockSetBit = 0;
};

struct ClockRow {
    RomDigest romSHA1 {};
    std::uint32_t mainState = 0; // its callback at +4, the in-battle byte at +1,081 (bit 1)
    std::uint32_t overworldCallback = 0;
    std::uint32_t mapHeader = 0; // map type at +23
    std::uint32_t localTime = 0; // the game's 5-byte time record
    std::uint32_t saveBlock1Pointer = 0;
    std::uint32_t saveBlock2Pointer = 0;
    std::optional<ClockSaveRecords> saveRecords;
    std::uint32_t skipSpan = 0; // zeroed when real time is on; 0: none
    std::uint32_t skipLength = 0;
    std::vector<CheckedSpan> checks;
    std::vector<ClockEncounterRow> encounters;
    std::uint32_t hoursAddress = 0; // minutes follow
    std::uint32_t allowedFlags = 0; // 0: all
};

// The row of the cartridge with this SHA-1, if the clock policy covers it.
std::optional<ClockRow> clockRow(const RomDigest& romSHA1);
// Adds a cartridge to those the clock policy covers. Thread-safe; it stays for the life of the process.
void addClockRow(const ClockRow& row);

struct NightEntry {
    std::uint16_t colour = 0; // BGR555
    std::uint8_t intensity = 0; // in sixteenths
};

// One entry per ten minutes of the day (`quor_night_table`).
const std::array<NightEntry, 144>& quor_night_table();

// `colour` moved intensity/16 of the way towards `tint`, channel by channel; bit 15 kept.
std::uint16_t night_colour(std::uint16_t colour, std::uint16_t tint, std::uint8_t intensity);

struct NightState {
    std::uint32_t mask = 0; // one bit per palette bank: backgrounds 0 to 15, objects 16 to 31
    std::uint16_t colour = 0;
    std::uint8_t intensity = 0;
};

NightState night_state(
    std::uint8_t mapType, bool overworld, bool inBattle, std::uint8_t hours, std::uint8_t minutes);

} // namespace veskcore
