/*
 * Finishes a scripted encounter from a checkpoint image by putting back what its script depends on
 * and then running it to the end. nr_static_resume loads the source map's header, calls two game
 * routines, works out the battle outcome and restores the script variables. It then runs the map's
 * type 5 script, if there is one, and finally the encounter's script with its saved call stack.
 * Any failed step returns false at once, leaving the handle partly changed.
 */
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/patches/GameCall.hpp"
#include "VeskCore/patches/ScriptRunner.hpp"

#include <cstring>

namespace veskcore {

namespace {

constexpr std::size_t imageSourceScript = 52;
constexpr std::size_t imageSourceMapGroup = 59;
constexpr std::size_t imageSourceMapNumber = 60;
constexpr std::size_t imageOutcome = 63;
// Within this block the depth is at byte 0, the comparison at byte 2 and the return stack at byte
// 12.
constexpr std::size_t imageScriptContext = 190764;
constexpr std::size_t imageScriptVariables = 190880;
constexpr std::size_t mapHeaderSize = 28;
constexpr std::uint32_t mapScriptEntries = 32;
constexpr std::uint8_t resumeMapScriptType = 5;
constexpr std::uint32_t resumeBudget = 100000;

// FireRed and Liquid Crystal, then Emerald.
struct ResumeAddresses {
    std::uint32_t mapGroups, currentMapHeader, scriptVariables, scriptVariablesSize, clearRoutine,
        setUpRoutine;
};
constexpr ResumeAddresses fireRedResume { 0x083526A8, 0x02036DFC, 0x020370B8, 56, 0x08002B80, 0x08099E44 };
constexpr ResumeAddresses emeraldResume { 0x08486578, 0x02037318, 0x020375D8, 52, 0x08000B1C, 0x080D65F0 };

// Copies the bytes, so the offset need not be aligned for Value. The caller must make sure that
// the image is long enough.
template <typename Value> Value imageValue(const std::uint8_t* image, std::size_t offset)
{
    Value value {};
    std::memcpy(&value, image + offset, sizeof value);
    return value;
}

// Reads a ROM pointer from the cartridge as loaded; false unless both it and its target are inside.
bool romPointer(VeskCore& handle, std::uint32_t address, std::uint32_t& pointer)
{
    // The lower bound comes before the subtraction, which would wrap for a pointer below the ROM.
    return vesk_core_read_memory(&handle, address, &pointer, sizeof pointer) == VESK_RESULT_OK
        && pointer >= romBase && pointer - romBase < handle.rom_size;
}

// The map's script of this type; 0 when it has none.
bool mapScript(VeskCore& handle, const std::array<std::uint8_t, mapHeaderSize>& header, std::uint32_t& script)
{
    script = 0;
    std::uint32_t table = 0;
    std::memcpy(&table, header.data() + 8, sizeof table);
    if (table == 0) {
        return true;
    }
    // Entries are five bytes, a type followed by an unaligned pointer, and type 0 ends the table.
    // A type above 7 is taken as a malformed table, and the entry cap stops a table without an
    // end.
    for (std::uint32_t entry = 0; entry < mapScriptEntries; ++entry) {
        std::array<std::uint8_t, 5> bytes {};
        if (vesk_core_read_memory(&handle, table + 5 * entry, bytes.data(), bytes.size()) != VESK_RESULT_OK
            || bytes[0] > 7) {
            return false;
        }
        if (bytes[0] == 0) {
            return true;
        }
        if (bytes[0] == resumeMapScriptType) {
            std::memcpy(&script, bytes.data() + 1, sizeof script);
            return true;
        }
    }
    return true;
}

} // namespace

// Expects an image that is not null and a handle that already holds the checkpoint's state.
bool nr_static_resume(VeskCore& handle, const std::uint8_t* image)
{
    const auto gameKind = imageValue<std::uint32_t>(image, checkpointGameKind);
    const ResumeAddresses& at = gameKind == 2 ? emeraldResume : fireRedResume;
    ScriptContext context { .handle = handle, .gameKind = gameKind };
    context.image = image;
    context.sourceScript = imageValue<std::uint32_t>(image, imageSourceScript);
    context.sourceMapGroup = image[imageSourceMapGroup];
    context.sourceMapNumber = image[imageSourceMapNumber];

    std::uint32_t group = 0;
    std::uint32_t headerAddress = 0;
    std::array<std::uint8_t, mapHeaderSize> header {};
    // Two lookups lead to the header: for group 1, map 93, the group pointer is read at mapGroups
    // + 4 and the header pointer 372 bytes into that group. The header is then copied to RAM,
    // where ns_metatile looks for the map layout.
    if (!romPointer(handle, at.mapGroups + 4U * context.sourceMapGroup, group)
        || !romPointer(handle, group + 4U * context.sourceMapNumber, headerAddress)
        || vesk_core_read_memory(&handle, headerAddress, header.data(), header.size()) != VESK_RESULT_OK
        || vesk_core_write_memory(&handle, at.currentMapHeader, header.data(), header.size())
            != VESK_RESULT_OK) {
        return false;
    }
    if (!nr_call_values(handle, at.clearRoutine, { 0x02000000, 0x10000, 0 }, resumeBudget)
        || !nr_call_values(handle, at.setUpRoutine, { 0, 0, 0 }, resumeBudget)) {
        return false;
    }
    std::uint32_t typeFiveScript = 0;
    if (!mapScript(handle, header, typeFiveScript)) {
        return false;
    }
    const auto eventKind = imageValue<std::uint32_t>(image, checkpointEventKind);
    const bool caught = eventKind == VESK_NUZLOCKE_CAUGHT || eventKind == VESK_NUZLOCKE_CAPTURE_DELIVERED
        || image[checkpointDelivered] == 1;
    // A catch counts as 7 whatever the image says; otherwise a stored 0 becomes 4 and other values
    // are kept, so 1 stays 1.
    context.outcome = caught ? 7 : image[imageOutcome] == 0 ? 4 : image[imageOutcome];
    // Follows the two routine calls, so the scripts start from the saved values and not from
    // anything those calls leave behind.
    if (vesk_core_write_memory(
            &handle, at.scriptVariables, image + imageScriptVariables, at.scriptVariablesSize)
        != VESK_RESULT_OK) {
        return false;
    }
    // For this one FireRed encounter 0x800D is 0 when the outcome is 1, and 1 otherwise.
    if (gameKind == 0 && context.sourceScript == 0x081634DA && context.sourceMapGroup == 1
        && context.sourceMapNumber == 93 && !ns_setvar(context, 0x800D, context.outcome == 1 ? 0 : 1)) {
        return false;
    }
    // Runs with an empty stack, before the saved depth is loaded, so that its final return ends it
    // instead of continuing in the encounter's script.
    if (typeFiveScript != 0) {
        context.script = typeFiveScript;
        if (!ns_run(context)) {
            return false;
        }
    }
    // Script, depth and comparison are all replaced, so nothing the type 5 script left in them
    // carries over.
    context.script = context.sourceScript;
    context.depth = image[imageScriptContext];
    context.comparison = image[imageScriptContext + 2];
    // A depth of 20 is valid and means a full stack; a larger one would make a return read past
    // the array.
    if (context.depth > context.stack.size()) {
        return false;
    }
    std::memcpy(context.stack.data(), image + imageScriptContext + 12, sizeof context.stack);
    return ns_run(context);
}

} // namespace veskcore
