#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/LiquidCrystalWarpContext.hpp"

// The Liquid Crystal warp policy on the fly screen: choosing a place that leads into a blocked map takes
// the branch that stays on the screen instead of the one that flies there.
namespace veskcore {

namespace {

using runrules::readGame;

// The game's pointers to the fly screen's allocations and the sizes the game gives them.
struct FlyData {
    std::uint32_t pointer = 0;
    std::uint32_t size = 0;
};
constexpr FlyData flyMapData { 0x020399FC, 3 }; // its step at offset 0
constexpr FlyData mapCursorData { 0x020399E4, 0x124 }; // x, y (s16), input handler (0x10), section (0x14)
constexpr FlyData regionMapData { 0x020399D4, 0x47C0 }; // the region shown at 0x479B

constexpr std::uint8_t flyMapChoosing = 4; // the step in which the open map takes the player's choice
constexpr std::uint32_t cursorInputHandlerOffset = 0x10;
constexpr std::uint32_t cursorWaitingForInput = 0x080C31C1; // the handler while the cursor stands still
constexpr std::uint32_t cursorSectionOffset = 0x14; // the section the game selected at the cursor
constexpr std::uint32_t shownRegionOffset = 0x479B;
constexpr std::uint8_t regionCount = 4;
constexpr std::int16_t gridColumns = 22;
constexpr std::int16_t gridRows = 15;
constexpr std::uint8_t firstFlySection = 88; // the lower sections have no fly destination
constexpr std::uint8_t healLocationCount = 37;
constexpr std::uint32_t healRecordSize = 8;

constexpr std::uint32_t flightChosen = 0x080C50F8; // the branch that flies to the chosen place
constexpr std::uint32_t flightCancelled = 0x080C5060; // the branch that stays on the screen

// Where the game's pointer leads, when the whole allocation lies in on-board RAM on a word boundary.
std::optional<std::uint32_t> flyDataAt(VeskCore& handle, const FlyData& data)
{
    const std::optional<std::uint32_t> address = readGame<std::uint32_t>(handle, data.pointer);
    if (!address || *address % 4 != 0 || *address < ewramBase || *address > runrules::ewramEnd - data.size) {
        return std::nullopt;
    }
    return address;
}

// What the fly screen holds when the player chooses a place.
struct FlyScreen {
    std::uint8_t step = 0;
    std::uint32_t inputHandler = 0;
    std::uint8_t region = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t selectedSection = 0;
};

// The fly screen as the game's pointers lead to it; none when one does not lead to its allocation.
std::optional<FlyScreen> readFlyScreen(VeskCore& handle)
{
    const std::optional<std::uint32_t> flyMap = flyDataAt(handle, flyMapData);
    const std::optional<std::uint32_t> cursor = flyDataAt(handle, mapCursorData);
    const std::optional<std::uint32_t> regionMap = flyDataAt(handle, regionMapData);
    if (!flyMap || !cursor || !regionMap) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> step = readGame<std::uint8_t>(handle, *flyMap);
    const std::optional<std::array<std::int16_t, 2>> position
        = readGame<std::array<std::int16_t, 2>>(handle, *cursor);
    const std::optional<std::uint32_t> inputHandler
        = readGame<std::uint32_t>(handle, *cursor + cursorInputHandlerOffset);
    const std::optional<std::uint16_t> selected
        = readGame<std::uint16_t>(handle, *cursor + cursorSectionOffset);
    const std::optional<std::uint8_t> region = readGame<std::uint8_t>(handle, *regionMap + shownRegionOffset);
    if (!step || !position || !inputHandler || !selected || !region) {
        return std::nullopt;
    }
    return FlyScreen { *step, *inputHandler, *region, (*position)[0], (*position)[1], *selected };
}

// The map a section's fly destination leads to, through its heal location when it names one; none when
// the heal location is not one of the game's.
std::optional<MapKey> flightTarget(VeskCore& handle, const FlightSite& site, std::uint8_t section)
{
    const std::optional<std::array<std::uint8_t, 3>> destination
        = readGame<std::array<std::uint8_t, 3>>(handle, site.destinations + 3u * section);
    if (!destination || (*destination)[2] > healLocationCount) {
        return std::nullopt;
    }
    const std::uint8_t healLocation = (*destination)[2];
    if (healLocation == 0) {
        return MapKey { (*destination)[0], (*destination)[1] };
    }
    const std::optional<std::array<std::uint8_t, 2>> record = readGame<std::array<std::uint8_t, 2>>(
        handle, site.healRecords + healRecordSize * (healLocation - 1u));
    if (!record) {
        return std::nullopt;
    }
    return MapKey { (*record)[0], (*record)[1] };
}

} // namespace

std::optional<std::uint32_t> lc_fly_cancel(VeskCore& handle, const LcWarpContext& context, const ARMCore& cpu,
    std::uint32_t address, std::uint32_t value)
{
    const FlightSite& site = context.row->flight;
    if (accessingInstruction(cpu) != site.load || reg(cpu, 0) != address || value != flightChosen) {
        return value;
    }
    const std::optional<MapKey> location = currentMap(handle);
    const std::optional<FlyScreen> screen = readFlyScreen(handle);
    if (!lcActiveAndIdentified(handle, context) || !location || !screen) {
        return std::nullopt;
    }
    if (screen->step != flyMapChoosing || screen->inputHandler != cursorWaitingForInput
        || screen->region >= regionCount) {
        return value;
    }
    const std::int16_t x = screen->x;
    const std::int16_t y = screen->y;
    if (x < 0 || x >= gridColumns || y < 0 || y >= gridRows) {
        return value;
    }
    const std::optional<std::uint8_t> section = readGame<std::uint8_t>(
        handle, site.sectionGrids[screen->region] + static_cast<std::uint32_t>(gridColumns * y + x));
    if (!section) {
        return std::nullopt;
    }
    if (*section < firstFlySection) {
        return value;
    }
    const std::optional<MapKey> target = flightTarget(handle, site, *section);
    if (!target) {
        return std::nullopt;
    }
    if (!lc_blocked_target(target->group, target->number)) {
        return value;
    }
    if (screen->selectedSection != *section) {
        return std::nullopt;
    }
    lcRecordBlocked(handle, *location, flightTransition, *target);
    return flightCancelled;
}

} // namespace veskcore
