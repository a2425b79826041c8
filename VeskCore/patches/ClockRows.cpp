/*
 * Finds the clock settings for a cartridge by the SHA-1 of its ROM. A lookup draws on two sources
 * at once: a built-in table of two cartridges and the rows registered while the program runs. Each
 * row gathers one cartridge's addresses with the code spans to check.
 */
#include "VeskCore/VeskClockPolicy.h"
#include "VeskCore/patches/ClockPolicy.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"

namespace veskcore {

namespace {

CartridgeRows<ClockRow> clockRows;

// The code digests, the encounter slots and their original species are not taken from the cartridges yet;
// a code check without its digest never matches, so the policy stays off there.
const std::array<ClockRow, 2>& clockRetailRows()
{
    // Built on the first call and then shared, so the returned reference stays valid until the
    // program ends. Fields a row leaves out keep their defaults, as the second row does with its
    // save records and skipped span. The hours address follows the start of the local time in both
    // rows: by 2 bytes in the first, and by 0x03005542 - 0x0300553C = 6 bytes in the second.
    static const std::array<ClockRow, 2> rows {
        ClockRow {
            .romSHA1 = romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1"), // Inclement Emerald
            .mainState = 0x03002C00,
            .overworldCallback = 0x0809F854,
            .mapHeader = 0x02038220,
            .localTime = 0x03004AC8,
            .saveBlock1Pointer = 0x03004B6C,
            .saveBlock2Pointer = 0x03004B70,
            .saveRecords = ClockSaveRecords { 0x98, 0xA0, 0x1A0A, 0x1AA4, 5 },
            .skipSpan = 0x082D4BC3,
            .skipLength = 13,
            .checks = { CheckedSpan { 0x0802F510, 132, std::nullopt },
                CheckedSpan { 0x0802F594, 44, std::nullopt }, CheckedSpan { 0x0802F160, 140, std::nullopt },
                CheckedSpan { 0x0835C6F4, 48, std::nullopt }, CheckedSpan { 0x080B836C, 112, std::nullopt },
                CheckedSpan { 0x0809F854, 44, std::nullopt }, CheckedSpan { 0x080B723C, 76, std::nullopt },
                CheckedSpan { 0x080B72E0, 84, std::nullopt }, CheckedSpan { 0x082D4BBA, 56, std::nullopt } },
            .hoursAddress = 0x03004AC8 + 2,
        },
        ClockRow {
            .romSHA1 = romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce"), // Crystal Advance Redux
            .mainState = 0x030030F0,
            .overworldCallback = 0x080565B4,
            .mapHeader = 0x02036DFC,
            .localTime = 0x0300553C,
            .saveBlock1Pointer = 0x03005008,
            .saveBlock2Pointer = 0x0300500C,
            .checks
            = { CheckedSpan { 0x0840E500, 32, std::nullopt }, CheckedSpan { 0x0840E5E8, 4, std::nullopt } },
            .hoursAddress = 0x03005542,
            .allowedFlags = VESK_CLOCK_TIME_ENCOUNTERS,
        },
    };
    return rows;
}

} // namespace

std::optional<ClockRow> clockRow(const RomDigest& romSHA1)
{
    return clockRows.find(romSHA1, clockRetailRows());
}

void addClockRow(const ClockRow& row)
{
    clockRows.add(row);
}

} // namespace veskcore
