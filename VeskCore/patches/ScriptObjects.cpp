/*
 * Carries out the script commands that add or remove map objects and change map cells, working
 * directly on the memory of the scratch handle. The public functions first turn variable operands
 * into values through ns_var, then look up the live object or its template in save block 1, and
 * then write memory or call a game routine. A false result means that the script must be given up,
 * while a zero address with a true result means that nothing was found. The addresses come from
 * worldOf, so Emerald and the FireRed family share the same logic.
 */
#include "VeskCore/patches/GameCall.hpp"
#include "VeskCore/patches/ScriptRunner.hpp"

namespace veskcore {

namespace {

constexpr std::uint32_t scriptObjectEventCount = 16;
constexpr std::uint32_t objectTemplateCount = 64;
constexpr std::uint32_t objectTemplateSize = 24;

// Where the runner finds objects, the map and the saved view: FireRed and Liquid Crystal, then Emerald.
struct ScriptWorld {
    std::uint32_t objectEvents, saveBlock1Pointer, saveBlock2Pointer, currentMapHeader, objectTemplates,
        addObject;
};
constexpr ScriptWorld fireRedWorld { 0x02036E38, 0x03005008, 0x0300500C, 0x02036DFC, 0x8E0, 0x0805E080 };
constexpr ScriptWorld emeraldWorld { 0x02037350, 0x03005D8C, 0x03005D90, 0x02037318, 0xC70, 0x0808D644 };

// Game kinds other than Emerald take the FireRed addresses, so Liquid Crystal needs no table of
// its own.
const ScriptWorld& worldOf(const ScriptContext& context)
{
    return context.emerald() ? emeraldWorld : fireRedWorld;
}

template <typename Value> bool readScratch(VeskCore& handle, std::uint32_t address, Value& value)
{
    return vesk_core_read_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

template <typename Value> bool writeScratch(VeskCore& handle, std::uint32_t address, const Value& value)
{
    return vesk_core_write_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

// Finds the template in save block 1 with this local id; a zero address when there is none.
bool findTemplate(ScriptContext& context, std::uint8_t localId, std::uint32_t& found)
{
    std::uint32_t saveBlock1 = 0;
    if (!readScratch(context.handle, worldOf(context).saveBlock1Pointer, saveBlock1)) {
        return false;
    }
    // Zeroed only once the save block pointer is read; callers start from zero too, and test for
    // zero apart from the return value.
    found = 0;
    for (std::uint32_t index = 0; index < objectTemplateCount; ++index) {
        const std::uint32_t address
            = saveBlock1 + worldOf(context).objectTemplates + objectTemplateSize * index;
        std::uint8_t id = 0;
        if (!readScratch(context.handle, address, id)) {
            return false;
        }
        if (id == localId) {
            found = address;
            return true;
        }
    }
    return true;
}

// The operand goes through ns_var, so a script may pass a plain id such as 5 or a variable that
// holds it. Values above 255 are refused, because the cast would otherwise turn 256 into local id
// 0.
bool localIdOf(ScriptContext& context, std::uint16_t variable, std::uint8_t& localId)
{
    std::uint16_t value = 0;
    if (!ns_var(context, variable, value) || value > 255) {
        return false;
    }
    localId = static_cast<std::uint8_t>(value);
    return true;
}

} // namespace

bool ns_object(ScriptContext& context, std::uint8_t localId, std::uint32_t& address, ObjectEvent& record)
{
    // Cleared before the scan, so a full pass without a match leaves zero, which ns_remove treats
    // as nothing to do.
    address = 0;
    for (std::uint32_t index = 0; index < scriptObjectEventCount; ++index) {
        const std::uint32_t at = worldOf(context).objectEvents + objectEventSize * index;
        ObjectEvent candidate {};
        if (!readScratch(context.handle, at, candidate)) {
            return false;
        }
        // Bit 0 of the first byte marks a slot in use. Free slots are skipped, since they may
        // still hold the ids of an earlier object; ns_remove frees a slot by clearing just this
        // bit.
        if ((candidate[0] & 1) == 0) {
            continue;
        }
        // Id 255 is matched by a flag bit and not by map; other ids must also match the source
        // map, because the same local id can occur on several maps.
        const bool matches = localId == 255 ? (candidate[2] & 1) != 0
                                            : candidate[8] == localId
                && candidate[9] == context.sourceMapNumber && candidate[10] == context.sourceMapGroup;
        if (matches) {
            address = at;
            record = candidate;
            return true;
        }
    }
    return true;
}

bool ns_remove(ScriptContext& context, std::uint16_t localIdVariable)
{
    std::uint8_t localId = 0;
    std::uint32_t address = 0;
    ObjectEvent object {};
    if (!localIdOf(context, localIdVariable, localId) || !ns_object(context, localId, address, object)) {
        return false;
    }
    // An object that is already gone counts as success, whereas an object without a template fails
    // below.
    if (address == 0) {
        return true;
    }
    std::uint32_t objectTemplate = 0;
    std::uint16_t flag = 0;
    // The template's flag at offset 20 is set before the object is freed, so a refused flag leaves
    // the object in place.
    if (!findTemplate(context, localId, objectTemplate) || objectTemplate == 0
        || !readScratch(context.handle, objectTemplate + 20, flag) || !ns_flag(context, 0x29, flag)) {
        return false;
    }
    object[0] = static_cast<std::uint8_t>(object[0] & ~1U);
    return writeScratch(context.handle, address, object);
}

bool ns_add(ScriptContext& context, std::uint16_t localIdVariable)
{
    std::uint8_t localId = 0;
    std::uint32_t objectTemplate = 0;
    std::uint8_t kind = 0;
    // Only templates whose byte at offset 2 is zero are accepted; a missing template is a failure
    // here.
    if (!localIdOf(context, localIdVariable, localId) || !findTemplate(context, localId, objectTemplate)
        || objectTemplate == 0 || !readScratch(context.handle, objectTemplate + 2, kind) || kind != 0) {
        return false;
    }
    const auto result = nr_call_values(context.handle, worldOf(context).addObject,
        { objectTemplate, context.sourceMapNumber, context.sourceMapGroup }, 1000000);
    // Both a call that did not finish and a result above 16 fail the command.
    return result && *result <= 16;
}

bool ns_metatile(ScriptContext& context, const std::array<std::uint16_t, 4>& operands)
{
    std::array<std::uint16_t, 4> values {};
    for (std::size_t i = 0; i < operands.size(); ++i) {
        if (!ns_var(context, operands[i], values[i])) {
            return false;
        }
    }
    const auto [x, y, metatile, impassable] = values;
    const ScriptWorld& world = worldOf(context);
    std::uint32_t layout = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The metatile must fit in ten bits and the flag in one, so that neither spills into other
    // bits of the cell. The size is read from the layout before x and y are compared with it.
    if (metatile >= 1024 || impassable > 1 || !readScratch(context.handle, world.currentMapHeader, layout)
        || layout < romBase || !readScratch(context.handle, layout, width)
        || !readScratch(context.handle, layout + 4, height) || x >= width || y >= height) {
        return false;
    }
    std::uint32_t saveBlock1 = 0;
    std::uint32_t viewBlock = 0;
    std::array<std::uint16_t, 2> player {};
    if (!readScratch(context.handle, world.saveBlock1Pointer, saveBlock1)
        || !readScratch(context.handle, saveBlock1, player)
        || !readScratch(context.handle, context.emerald() ? world.saveBlock1Pointer : world.saveBlock2Pointer,
            viewBlock)) {
        return false;
    }
    // The player stands at column 7, row 7 of the saved view. With the player at x 10, a cell at x
    // 12 falls in column 9.
    const int column = x - player[0] + 7;
    const int row = y - player[1] + 7;
    // A cell outside the 15 by 14 window is a success without a write, as the view has no place
    // for it.
    if (column < 0 || column > 14 || row < 0 || row > 13) {
        return true;
    }
    // Cells are two bytes, stored row by row: column 9 of row 7 is cell 9 + 15 * 7 = 114, at byte
    // 228 of the view.
    const std::uint32_t cell = viewBlock + (context.emerald() ? 0x34U : 0x898U)
        + 2 * static_cast<std::uint32_t>(column + 15 * row);
    std::uint16_t old = 0;
    if (!readScratch(context.handle, cell, old)) {
        return false;
    }
    // The top four bits of the old cell are kept. Metatile 5 made impassable over 0x3001 gives
    // 0x3C05.
    const auto changed = static_cast<std::uint16_t>((old & 0xF000) | metatile | (impassable ? 0x0C00 : 0));
    return writeScratch(context.handle, cell, changed);
}

} // namespace veskcore
