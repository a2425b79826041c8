/*
 * Builds a ROM image in memory by writing Thumb routines, pointer tables and script bytes over a
 * copy of the test cartridge. All writes end in putRomBytes, which turns a game address into an
 * offset, while the operand helpers supply the byte order. resumeCartridge puts the pieces
 * together and has to enlarge the image before it writes to the upper addresses.
 */
#include "VeskCore/tests/GameRoutineCartridge.hpp"

#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"

#include <algorithm>

namespace veskcore::testing {

// Each ends with its literal, the variables' or flags' base.
const std::vector<StandIn> runnerStandIns = {
    { 0x0806E568, { 0x0600, 0x0DC0, 0x4901, 0x5A08, 0x4770, 0x0000, 0x0000, 0x0203 } }, // read a variable
    { 0x0806E584, { 0x0600, 0x0DC0, 0x4A01, 0x5211, 0x4770, 0x0000, 0x0000, 0x0203 } }, // write a variable
    { 0x0806E680, { 0x0600, 0x0E00, 0x4901, 0x2201, 0x540A, 0x4770, 0x0200, 0x0203 } }, // set a flag
    { 0x0806E6A8, { 0x0600, 0x0E00, 0x4901, 0x2200, 0x540A, 0x4770, 0x0200, 0x0203 } }, // clear a flag
    { 0x0806E6D0, { 0x0600, 0x0E00, 0x4901, 0x5C08, 0x4770, 0x0000, 0x0200, 0x0203 } }, // read a flag
};

std::vector<std::uint8_t> operand16(std::uint16_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8) };
}

// For example, 0x08300680 becomes 80 06 30 08.
std::vector<std::uint8_t> operand32(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> script;
    for (const auto& part : parts) {
        script.insert(script.end(), part.begin(), part.end());
    }
    return script;
}

// Overwrites in place and never grows the image: the address must be at least romBase and the
// whole run must fit.
void putRomBytes(
    std::vector<std::uint8_t>& rom, std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::ranges::copy(bytes, rom.begin() + (address - romBase));
}

void putRomWord(std::vector<std::uint8_t>& rom, std::uint32_t address, std::uint32_t value)
{
    putRomBytes(rom, address, operand32(value));
}

void putStandIn(std::vector<std::uint8_t>& rom, const StandIn& standIn)
{
    for (std::size_t i = 0; i < standIn.code.size(); ++i) {
        putRomBytes(rom, standIn.address + 2 * static_cast<std::uint32_t>(i), operand16(standIn.code[i]));
    }
}

// The address must be a multiple of 4 because the load reads from the aligned program counter,
// which is then address + 4, just where the literal sits. A target with bit 0 clear makes bx
// switch to ARM state. The link register is untouched, so the target returns directly to the
// veneer's caller, but r3 is lost.
StandIn armVeneer(std::uint32_t address, std::uint32_t target)
{
    // ldr r3, [pc, #0]; bx r3; the target as the literal after them.
    return { address,
        { 0x4B00, 0x4718, static_cast<std::uint16_t>(target), static_cast<std::uint16_t>(target >> 16) } };
}

std::vector<std::uint8_t> resumeCartridge(const std::vector<std::uint8_t>& typeFive)
{
    std::vector<std::uint8_t> rom = cartridgeImage();
    rom.resize(0x400000, 0xFF);
    for (const StandIn& standIn : runnerStandIns) {
        putStandIn(rom, standIn);
    }
    putRomBytes(rom, 0x08002B80, operand16(0x4770));
    putRomBytes(rom, 0x08099E44, operand16(0x4770));
    // The lookup goes from group entry 1 to the map table at 0x08300000, from its entry 93 to the
    // header, and from the header's offset 8 to the script list at 0x08300500. That list holds a
    // type byte and a pointer per script and ends with 0.
    putRomWord(rom, 0x083526A8 + 4, 0x08300000);
    putRomWord(rom, 0x08300000 + 4 * 93, resumeHeader);
    putRomWord(rom, resumeHeader + 8, 0x08300500);
    putRomBytes(rom, 0x08300500,
        joined({ { 2 }, operand32(0x08300680), { 5 }, operand32(resumeTypeFiveScript), { 0 } }));
    // The script has 0x100 bytes of room, since the encounter script written next would overwrite
    // anything longer.
    putRomBytes(rom, resumeTypeFiveScript, typeFive);
    // The rest of the encounter: the battle's outcome into 0x8004, then back to its caller.
    putRomBytes(
        rom, resumeEncounterScript, joined({ { 0x26 }, operand16(0x8004), operand16(180), { 0x03 } }));
    putRomBytes(rom, resumeAfterReturn, joined({ { 0x16 }, operand16(0x4003), operand16(3), { 0x02 } }));
    return rom;
}

} // namespace veskcore::testing
