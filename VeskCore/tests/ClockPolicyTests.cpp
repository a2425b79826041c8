/*
 * Tests the three parts of the clock policy: a night tint on the game's colours, encounters that
 * follow the time of day, and a game clock set to the device's time. `clockCartridge` builds an
 * image and registers a row under its digest, which has to happen before the policy is applied.
 * `putScene` then writes a scene and a time into memory, frames are run, and the status, the frame
 * packet or game memory shows the result. Applying needs the handle's current generation, so the
 * tests read that first. The last tests hold the built-in rows against expected values and ranges.
 */
#include "VeskCore/VeskClockPolicy.h"
#include "VeskCore/internal/CartridgeClock.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/ClockPolicy.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

namespace veskcore::testing {
namespace {

// The game state the clock reads, in free work RAM of the test cartridge.
constexpr std::uint32_t clockMainState = 0x03000300;
// Kept without the Thumb bit; `putScene` writes it to memory with bit 0 set, as 0x08001235.
constexpr std::uint32_t clockOverworld = 0x08001234;
constexpr std::uint32_t clockMapHeader = 0x02031000;
constexpr std::uint32_t clockLocalTime = 0x02031100;
constexpr std::uint32_t clockSaveBlock1Pointer = 0x03000280;
constexpr std::uint32_t clockSaveBlock2Pointer = 0x03000284;
constexpr std::uint32_t clockSaveBlock1 = 0x02032000;
constexpr std::uint32_t clockSaveBlock2 = 0x02034000;
// The skip span and the encounter slots after it lie in the cartridge, not in RAM, so what the
// policy changes there has to be put back on a reset.
constexpr std::uint32_t clockSkipSpan = 0x0806E200;
constexpr std::uint32_t clockSlots = 0x0806E300;
// `secondTime` counts from save block 2, `flagsByte` and `clearedHalf` from save block 1. The last
// number is a bit within the flags byte, 1 << 5 = 0x20.
constexpr ClockSaveRecords clockRecords { 0x98, 0xA0, 0x1A0A, 0x1AA4, 5 };

// In the first slot 11 is the species for hours 4 to 9, 12 the one for 20 to 3, and 10 both the
// one for the hours between and the one the cartridge is loaded with. Slots are 16 bits wide, so
// the second is 2 bytes on.
const std::vector<ClockEncounterRow> clockEncounterRows {
    { clockSlots, 10, 11, 12, 10 },
    { clockSlots + 2, 20, 21, 22, 20 },
};

template <typename Value> void putClock(VeskCore* handle, std::uint32_t address, Value value)
{
    // A failure leaves just this helper; the calling test goes on.
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

template <typename Value> Value getClock(VeskCore* handle, std::uint32_t address)
{
    // Initialized, so a failed read does not hand back an unset variable.
    Value value {};
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

std::uint16_t clockSlot(VeskCore* handle, std::uint32_t address)
{
    // Reads the cartridge through mGBA's raw access, where -1 asks for no particular segment, so
    // the check sees the slot as it stands in the loaded image.
    return static_cast<std::uint16_t>(handle->core->rawRead16(handle->core, address, -1));
}

// A cartridge of its own whose clock row covers it: its encounter slots hold their day species; the
// row's code check and `allowed` flags as given; `change` edits the image after the row is made.
std::vector<std::uint8_t> clockCartridge(
    std::uint32_t allowed = 0, const std::function<void(std::vector<std::uint8_t>&)>& change = {})
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FF20);
    for (const ClockEncounterRow& encounter : clockEncounterRows) {
        // The slot is little-endian: the species goes in the low byte and the high byte is 0,
        // which holds for species below 256. Species 10 becomes 0A 00.
        rom[encounter.address - romBase] = static_cast<std::uint8_t>(encounter.original);
        rom[encounter.address - romBase + 1] = 0;
    }
    ClockRow row;
    // Taken before `change` runs, so a test that edits one of these four bytes gets a cartridge
    // whose code no longer matches its row.
    row.checks = { { 0x0805F100, 4, platform::sha1(std::span(rom).subspan(0x5F100, 4)) } };
    if (change) {
        change(rom);
    }
    // Taken after `change`, so the row is still found for the edited image and the refusal comes
    // from the code check, not from a missing row.
    row.romSHA1 = platform::sha1(rom);
    row.mainState = clockMainState;
    row.overworldCallback = clockOverworld;
    row.mapHeader = clockMapHeader;
    row.localTime = clockLocalTime;
    row.saveBlock1Pointer = clockSaveBlock1Pointer;
    row.saveBlock2Pointer = clockSaveBlock2Pointer;
    row.saveRecords = clockRecords;
    row.skipSpan = clockSkipSpan;
    row.skipLength = 13;
    row.encounters = clockEncounterRows;
    // The same byte that `putScene` writes the hours to.
    row.hoursAddress = clockLocalTime + 2;
    // 0 leaves every part open. Another value limits the row to those flags: with 4, encounters
    // can be applied and flag 1 is refused.
    row.allowedFlags = allowed;
    // Both registrations go by digest, so they come last, once the image is final.
    addClockRow(row);
    addCartridgeClock(row.romSHA1);
    return rom;
}

std::uint64_t clockGeneration(VeskCore* handle)
{
    // Applying refuses a generation other than the current one, so callers ask for it right before
    // they apply.
    VeskClockPolicyStatus status {};
    EXPECT_EQ(vesk_core_clock_policy_status(handle, &status), VESK_RESULT_OK);
    return status.generation;
}

VeskClockPolicyStatus clockStatus(VeskCore* handle)
{
    VeskClockPolicyStatus status {};
    EXPECT_EQ(vesk_core_clock_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// The game on the overworld (map type 1), in battle, or elsewhere, at a time of day.
void putScene(VeskCore* handle, bool overworld, bool inBattle, std::uint8_t hours, std::uint8_t minutes)
{
    // The other callback value is simply one that is not the overworld's, which stands for a menu
    // when no battle is on either.
    putClock<std::uint32_t>(handle, clockMainState + 4, overworld ? clockOverworld | 1 : 0x08000001);
    // A battle is bit 1 of this byte, hence 2 and not 1.
    putClock<std::uint8_t>(handle, clockMainState + 1081, inBattle ? 2 : 0);
    putClock<std::uint8_t>(handle, clockMapHeader + 23, 1);
    // The local time starts with a 16-bit day, then the hours at +2 and the minutes at +3.
    putClock<std::uint8_t>(handle, clockLocalTime + 2, hours);
    putClock<std::uint8_t>(handle, clockLocalTime + 3, minutes);
}

// Colours have 5 bits each for red, green and blue, red lowest. Bit 15 belongs to none of them and
// is carried through unchanged.
struct NightColourCase {
    std::uint16_t colour;
    std::uint16_t tint;
    std::uint8_t intensity;
    std::uint16_t expected;
};

TEST(ClockPolicyNight, ColoursMoveTheirShareOfTheWayToTheTint)
{
    // Each channel moves `intensity` sixteenths of the way, rounded down. For white towards 0x4401
    // (red 1, green 0, blue 17) at 6, red changes by -30 * 6 / 16 = -11.25, taken as -12, which
    // gives 19; blue changes by -14 * 6 / 16 = -5.25, taken as -6, which gives 25.
    const NightColourCase cases[] {
        { 0x7FFF, 0x4401, 6, 0x6673 }, // white at 02:00: 31 -> 19, 19, 25
        { 0xFFFF, 0x4401, 6, 0xE673 }, // bit 15 kept
        { 0x001F, 0x4401, 6, 0x1813 }, // red: 31 -> 19, blue 0 -> 6
        { 0x03E0, 0x5405, 3, 0x0F20 }, // green at 20:00: 31 -> 25, blue 0 -> 3
        { 0x0000, 0x4401, 6, 0x0000 }, // black stays
        { 0x8000, 0x4401, 6, 0x8000 },
        { 0x1234, 0x4401, 0, 0x1234 },
    };
    // Black is an exception: by the arithmetic its blue would rise to 6, yet 0x0000 and 0x8000
    // come back as they are. Intensity 0 changes nothing either.
    for (const NightColourCase& tinted : cases) {
        EXPECT_EQ(night_colour(tinted.colour, tinted.tint, tinted.intensity), tinted.expected)
            << std::hex << tinted.colour << " towards " << tinted.tint;
    }
}

struct NightStateCase {
    const char* name;
    std::uint8_t mapType;
    bool overworld;
    bool inBattle;
    std::uint8_t hours;
    std::uint8_t minutes;
    // One bit for each bank of 16 colours, backgrounds in bits 0 to 15 and objects in 16 to 31.
    // 0xFFFF1FFF leaves out background banks 13 to 15, and 0x1C is background banks 2, 3 and 4.
    std::uint32_t mask;
    std::uint16_t colour;
    std::uint8_t intensity;
};

TEST(ClockPolicyNight, TheSceneAndTheTimeOfDayChooseTheTint)
{
    // Being outside is not enough by itself: map types 0 and 8 get no tint, nor does a menu. An
    // hour of 24 or a minute of 60 counts as no valid time and is not wrapped round to 0.
    const NightStateCase cases[] {
        { "noon outside", 1, true, false, 12, 0, 0, 0, 0 },
        { "two at night outside", 1, true, false, 2, 0, 0xFFFF1FFF, 0x4401, 6 },
        { "two at night indoors", 8, true, false, 2, 0, 0, 0, 0 },
        { "two at night in battle", 1, false, true, 2, 0, 0x1C, 0x4401, 6 },
        { "two at night in a menu", 1, false, false, 2, 0, 0, 0, 0 },
        { "dawn, second ten minutes", 1, true, false, 4, 10, 0xFFFF1FFF, 0x40E0, 4 },
        { "dusk", 1, true, false, 17, 0, 0xFFFF1FFF, 0x2813, 1 },
        { "the last minutes before ten", 1, true, false, 21, 59, 0xFFFF1FFF, 0x5004, 4 },
        { "map type 0", 0, true, false, 2, 0, 0, 0, 0 },
        { "hour 24", 1, true, false, 24, 0, 0, 0, 0 },
        { "minute 60", 1, true, false, 1, 60, 0, 0, 0 },
    };
    for (const NightStateCase& scene : cases) {
        SCOPED_TRACE(scene.name);
        const NightState state
            = night_state(scene.mapType, scene.overworld, scene.inBattle, scene.hours, scene.minutes);
        // A scene without a tint must give zero in all three fields, not just in the intensity.
        EXPECT_EQ(state.mask, scene.mask);
        EXPECT_EQ(state.colour, scene.colour);
        EXPECT_EQ(state.intensity, scene.intensity);
    }
}

std::array<std::uint8_t, 3> clockPixel(const VeskFramePacket& packet, int x, int y)
{
    // A pixel takes 4 bytes, red, green and blue first; the fourth is not compared.
    const std::uint8_t* p = packet.pixels + 4 * (y * VESK_SCREEN_WIDTH + x);
    return { p[0], p[1], p[2] };
}

std::uint16_t packetColour(const VeskFramePacket& packet, std::uint32_t index)
{
    // The palette holds 256 background colours and then the object colours, so index 1 is colour 1
    // of background bank 0 and 257 is colour 1 of object bank 0.
    std::uint16_t colour = 0;
    std::memcpy(&colour, packet.palette + 2 * index, sizeof colour);
    return colour;
}

TEST(ClockPolicy, TheNightTintReachesTheFramesPaletteAndPicture)
{
    Handle handle = loadedHandle(clockCartridge());
    VeskCore* core = handle.get();
    putScene(core, true, false, 2, 0);
    ASSERT_EQ(
        vesk_core_apply_clock_policy(core, clockGeneration(core), VESK_CLOCK_NIGHT_TINT), VESK_RESULT_OK);
    runFrames(core, 2);
    // A reference, so the checks after each later `runFrames` read the newest frame and not this
    // one.
    const VeskFramePacket& packet = core->packet;
    // The same results as in the colour test for red and for white, at intensity 6 towards 0x4401.
    EXPECT_EQ(packetColour(packet, 1), 0x1813) << "background bank 0";
    EXPECT_EQ(packetColour(packet, 256 + 1), 0x6673) << "object bank 0";
    // 5-bit channels widen to 8 bits as c << 3 | c >> 2.
    EXPECT_EQ(clockPixel(packet, testcartridge::bg0Block.left, testcartridge::bg0Block.top),
        (std::array<std::uint8_t, 3> { 156, 0, 49 }));
    VeskClockPolicyStatus status = clockStatus(core);
    EXPECT_EQ(status.tint_colour, 0x4401);
    EXPECT_EQ(status.intensity, 6);
    EXPECT_EQ(status.tint_kind, 1);
    EXPECT_EQ(status.hours, 2);
    EXPECT_EQ(status.installed, 1);
    EXPECT_EQ(status.encounter_rows, 0u);

    // It is still two at night, but the battle mask 0x1C leaves out bank 0, so colour 1 has to
    // return to the cartridge's own value.
    putScene(core, false, true, 2, 0);
    runFrames(core, 2);
    EXPECT_EQ(packetColour(packet, 1), testcartridge::bg0Colour) << "in battle only banks 2 to 4";
    EXPECT_EQ(clockPixel(packet, testcartridge::bg0Block.left, testcartridge::bg0Block.top),
        (std::array<std::uint8_t, 3> { 0xFF, 0, 0 }));
    EXPECT_EQ(clockStatus(core).tint_kind, 2);

    // The picture is tinted again first, so that clearing has something to undo.
    putScene(core, true, false, 2, 0);
    runFrames(core, 2);
    ASSERT_EQ(packetColour(packet, 1), 0x1813);
    clock_policy_clear(*core);
    runFrames(core, 2);
    EXPECT_EQ(packetColour(packet, 1), testcartridge::bg0Colour);
    EXPECT_EQ(clockPixel(packet, testcartridge::bg0Block.left, testcartridge::bg0Block.top),
        (std::array<std::uint8_t, 3> { 0xFF, 0, 0 }))
        << "clearing gives the renderer its own colours back";
    EXPECT_EQ(clockStatus(core).installed, 0);
}

struct PeriodCase {
    std::uint8_t hours;
    std::uint8_t period;
    std::uint16_t first;
    std::uint16_t second;
};

TEST(ClockPolicy, EncountersFollowTheTimeOfDayAndGoBackWhenCleared)
{
    Handle handle = loadedHandle(clockCartridge());
    VeskCore* core = handle.get();
    putScene(core, true, false, 12, 0);
    ASSERT_EQ(vesk_core_apply_clock_policy(core, clockGeneration(core), VESK_CLOCK_TIME_ENCOUNTERS),
        VESK_RESULT_OK);
    // The first and last hour of each period. Period 3 runs across midnight, from 20 to 3.
    const PeriodCase cases[] { { 4, 1, 11, 21 }, { 9, 1, 11, 21 }, { 10, 2, 10, 20 }, { 19, 2, 10, 20 },
        { 20, 3, 12, 22 }, { 3, 3, 12, 22 } };
    for (const PeriodCase& period : cases) {
        putScene(core, true, false, period.hours, 0);
        // One frame is enough for a new hour to reach the slots.
        runFrames(core, 1);
        EXPECT_EQ(clockStatus(core).encounter_period, period.period) << int { period.hours };
        EXPECT_EQ(clockSlot(core, clockSlots), period.first) << int { period.hours };
        EXPECT_EQ(clockSlot(core, clockSlots + 2), period.second) << int { period.hours };
    }
    EXPECT_EQ(clockStatus(core).encounter_rows, 2u);
    // The last case left 12 and 22 in the slots, so finding 10 and 20 shows that the reset put the
    // loaded species back.
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(clockSlot(core, clockSlots), 10);
    EXPECT_EQ(clockSlot(core, clockSlots + 2), 20);
}

TEST(ClockPolicy, ARandomizedGameKeepsItsEncounters)
{
    Handle handle = loadedHandle(clockCartridge());
    VeskCore* core = handle.get();
    core->randomizer.randomized = 1; // as a nuzlocke randomizer leaves a hack
    putScene(core, true, false, 5, 0);
    ASSERT_EQ(vesk_core_apply_clock_policy(core, clockGeneration(core), VESK_CLOCK_TIME_ENCOUNTERS),
        VESK_RESULT_OK);
    // Applying is accepted all the same. At hour 5 the slot would otherwise hold 11, but here the
    // period stays 0 and the slot keeps 10.
    runFrames(core, 2);
    EXPECT_EQ(clockStatus(core).encounter_period, 0);
    EXPECT_EQ(clockSlot(core, clockSlots), 10);
}

TEST(ClockPolicy, RealTimeSetsAFreshSavesClockToTheDevicesTime)
{
    Handle handle = loadedHandle(clockCartridge());
    VeskCore* core = handle.get();
    // The saved clock is reached through these two pointers, so they must be in place before the
    // frame that sets it.
    putClock<std::uint32_t>(core, clockSaveBlock1Pointer, clockSaveBlock1);
    putClock<std::uint32_t>(core, clockSaveBlock2Pointer, clockSaveBlock2);
    // Not zero beforehand, so that the clearing can be seen.
    putClock<std::uint16_t>(core, clockSaveBlock1 + clockRecords.clearedHalf, 0xBEEF);
    putScene(core, true, false, 0, 0);
    ASSERT_EQ(
        vesk_core_apply_clock_policy(core, clockGeneration(core), VESK_CLOCK_REAL_TIME), VESK_RESULT_OK);
    // The span is zeroed by applying the policy; no frame has run since.
    for (std::uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(core->core->rawRead8(core->core, clockSkipSpan + i, -1), 0) << "skip byte " << i;
    }
    // The minute can turn while the frame runs, so the time before it and the time after it are
    // both accepted.
    const std::time_t before = std::time(nullptr);
    runFrames(core, 1);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(clockStatus(core).syncs, 1u);
    // The sync sets bit 5, so the whole byte reads 0x20.
    EXPECT_EQ(getClock<std::uint8_t>(core, clockSaveBlock1 + clockRecords.flagsByte), 1 << 5);
    EXPECT_EQ(getClock<std::uint16_t>(core, clockSaveBlock1 + clockRecords.clearedHalf), 0);
    EXPECT_EQ(getClock<std::uint16_t>(core, clockLocalTime), 0) << "day 0";
    const auto hours = getClock<std::uint8_t>(core, clockLocalTime + 2);
    const auto minutes = getClock<std::uint8_t>(core, clockLocalTime + 3);
    auto shows = [&](std::time_t at) {
        std::tm local {};
        // Local time and not UTC, since the game is to show the same hour as the device.
        // localtime_r fills the caller's own struct instead of a shared one.
        localtime_r(&at, &local);
        return local.tm_hour == hours && local.tm_min == minutes;
    };
    EXPECT_TRUE(shows(before) || shows(after)) << int { hours } << ":" << int { minutes };
    // The second time is laid out like the local time, with its hours 2 bytes in.
    EXPECT_EQ(getClock<std::uint8_t>(core, clockSaveBlock2 + clockRecords.secondTime + 2), hours);

    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(core->core->rawRead8(core->core, clockSkipSpan, -1), 0xFF) << "the skipped code comes back";
}

// The expected results fall into two groups. INVALID_ARGUMENT is for a request that the
// cartridge's row, or the lack of one, rules out; INVALID_STATE is for a request that would be
// allowed but meets a stale generation or bytes that are not as expected.
struct ClockRefusal {
    const char* name;
    // A function and not an image, so each case builds its cartridge and registers its row just
    // before loading it.
    std::function<std::vector<std::uint8_t>()> cartridge;
    // Changes the loaded cartridge before the policy is applied. The two cases that use it alter
    // what their flag would overwrite: a slot for 4, a skip byte for 2.
    std::function<void(VeskCore*)> before;
    std::uint32_t flags;
    bool staleGeneration;
    VeskResult result;
};

TEST(ClockPolicy, RefusalsLeaveTheGameAlone)
{
    const ClockRefusal cases[] {
        { "no row", [] { return cartridgeImage(); }, {}, 1, false, VESK_RESULT_INVALID_ARGUMENT },
        { "flags 0", [] { return clockCartridge(); }, {}, 0, false, VESK_RESULT_INVALID_ARGUMENT },
        { "flags 8", [] { return clockCartridge(); }, {}, 8, false, VESK_RESULT_INVALID_ARGUMENT },
        { "a row that allows only encounters", [] { return clockCartridge(4); }, {}, 1, false,
            VESK_RESULT_INVALID_ARGUMENT },
        { "a stale generation", [] { return clockCartridge(); }, {}, 1, true, VESK_RESULT_INVALID_STATE },
        { "checked code that differs", [] { return clockCartridge(0, [](auto& rom) { rom[0x5F101] ^= 1; }); },
            {}, 1, false, VESK_RESULT_INVALID_STATE },
        { "an encounter slot not as loaded", [] { return clockCartridge(); },
            [](VeskCore* core) { core->core->rawWrite16(core->core, clockSlots + 2, -1, 99); }, 4, false,
            VESK_RESULT_INVALID_STATE },
        { "a skip span someone changed", [] { return clockCartridge(); },
            [](VeskCore* core) { core->core->rawWrite8(core->core, clockSkipSpan + 4, -1, 7); }, 2, false,
            VESK_RESULT_INVALID_STATE },
    };
    for (const ClockRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Handle handle = loadedHandle(refusal.cartridge());
        VeskCore* core = handle.get();
        // Most cases leave this empty, and calling an empty std::function would throw.
        if (refusal.before) {
            refusal.before(core);
        }
        const std::uint64_t generation = clockGeneration(core) + (refusal.staleGeneration ? 1 : 0);
        EXPECT_EQ(vesk_core_apply_clock_policy(core, generation, refusal.flags), refusal.result);
        // A refusal must not leave a policy installed, not even one for part of the flags.
        EXPECT_EQ(core->policies.clock, nullptr);
        EXPECT_EQ(clockStatus(core).installed, 0);
    }
    Handle handle = loadedHandle(clockCartridge(4));
    EXPECT_EQ(vesk_core_apply_clock_policy(handle.get(), clockGeneration(handle.get()), 4), VESK_RESULT_OK);
    // The generation is read again, so this refusal comes from the policy already in place and not
    // from a stale number.
    EXPECT_EQ(vesk_core_apply_clock_policy(handle.get(), clockGeneration(handle.get()), 4),
        VESK_RESULT_INVALID_STATE)
        << "applied already";
    EXPECT_EQ(vesk_core_apply_clock_policy(nullptr, 1, 1), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_clock_policy_status(handle.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
}

// The two cartridges the clock serves, as their rows must describe them.
struct RealClockRow {
    const char* name;
    RomDigest romSHA1;
    std::uint32_t mainState;
    std::uint32_t overworldCallback;
    std::uint32_t mapHeader;
    std::uint32_t localTime;
    std::uint32_t saveBlock1Pointer;
    std::uint32_t saveBlock2Pointer;
    // Empty for a row that does not offer real time, the part that needs the saved clock.
    std::optional<ClockSaveRecords> saveRecords;
    std::uint32_t skipSpan;
    std::uint32_t skipLength;
    // Address and length of each checked stretch of code; the digests themselves are not compared.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> checks;
    // A value of its own because its distance from `localTime` differs: 2 bytes in the first row,
    // 0x03005542 - 0x0300553C = 6 in the second.
    std::uint32_t hoursAddress;
    std::uint32_t allowedFlags;
};

const RealClockRow realClockRows[] {
    { "Inclement Emerald", romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1"), 0x03002C00, 0x0809F854,
        0x02038220, 0x03004AC8, 0x03004B6C, 0x03004B70, ClockSaveRecords { 0x98, 0xA0, 0x1A0A, 0x1AA4, 5 },
        0x082D4BC3, 13,
        { { 0x0802F510, 132 }, { 0x0802F594, 44 }, { 0x0802F160, 140 }, { 0x0835C6F4, 48 },
            { 0x080B836C, 112 }, { 0x0809F854, 44 }, { 0x080B723C, 76 }, { 0x080B72E0, 84 },
            { 0x082D4BBA, 56 } },
        0x03004AC8 + 2, 0 },
    { "Crystal Advance Redux", romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce"), 0x030030F0, 0x080565B4,
        0x02036DFC, 0x0300553C, 0x03005008, 0x0300500C, std::nullopt, 0, 0,
        { { 0x0840E500, 32 }, { 0x0840E5E8, 4 } }, 0x03005542, VESK_CLOCK_TIME_ENCOUNTERS },
};

bool inWorkRam(std::uint32_t address, std::uint32_t length)
{
    // The GBA's 256 KiB and 32 KiB of work RAM. The end is exclusive, so 2 bytes at 0x0203FFFE
    // still fit and 2 bytes at 0x0203FFFF do not.
    return (address >= 0x02000000 && address + length <= 0x02040000)
        || (address >= 0x03000000 && address + length <= 0x03008000);
}

TEST(ClockPolicyRows, TheRealCartridgesHaveTheirRows)
{
    // 32 MiB above the cartridge's base address, as an exclusive end.
    constexpr std::uint32_t romEnd = 0x0A000000;
    for (const RealClockRow& expected : realClockRows) {
        SCOPED_TRACE(expected.name);
        const std::optional<ClockRow> row = clockRow(expected.romSHA1);
        // ASSERT, because the checks below dereference the row.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->mainState, expected.mainState);
        EXPECT_EQ(row->overworldCallback, expected.overworldCallback);
        EXPECT_EQ(row->mapHeader, expected.mapHeader);
        EXPECT_EQ(row->localTime, expected.localTime);
        EXPECT_EQ(row->saveBlock1Pointer, expected.saveBlock1Pointer);
        EXPECT_EQ(row->saveBlock2Pointer, expected.saveBlock2Pointer);
        // Both must be present or both absent before the fields behind them may be read.
        ASSERT_EQ(row->saveRecords.has_value(), expected.saveRecords.has_value());
        if (expected.saveRecords) {
            EXPECT_EQ(row->saveRecords->baseTime, expected.saveRecords->baseTime);
            EXPECT_EQ(row->saveRecords->secondTime, expected.saveRecords->secondTime);
            EXPECT_EQ(row->saveRecords->flagsByte, expected.saveRecords->flagsByte);
            EXPECT_EQ(row->saveRecords->clearedHalf, expected.saveRecords->clearedHalf);
            EXPECT_EQ(row->saveRecords->clockSetBit, expected.saveRecords->clockSetBit);
            // The number is a bit position within a single byte.
            EXPECT_LT(row->saveRecords->clockSetBit, 8);
        }
        EXPECT_EQ(row->skipSpan, expected.skipSpan);
        EXPECT_EQ(row->skipLength, expected.skipLength);
        EXPECT_EQ(row->hoursAddress, expected.hoursAddress);
        EXPECT_EQ(row->allowedFlags, expected.allowedFlags);
        // The loop below indexes both lists with one counter, so their sizes must agree first.
        ASSERT_EQ(row->checks.size(), expected.checks.size());
        for (std::size_t i = 0; i < row->checks.size(); ++i) {
            const auto& check = row->checks[i];
            EXPECT_EQ(std::pair(check.address, check.length), expected.checks[i]) << "check " << i;
            // The length is compared with the room left, so the sum of address and length is never
            // formed and cannot wrap round.
            EXPECT_TRUE(
                check.address >= romBase && check.length > 0 && check.length <= romEnd - check.address)
                << "check " << i;
        }
        // Everything the policy reads and writes in RAM lies in work RAM.
        for (const auto& [address, length] :
            { std::pair { row->mainState, 1082U }, { row->mapHeader, 24U }, { row->localTime, 5U },
                { row->saveBlock1Pointer, 4U }, { row->saveBlock2Pointer, 4U }, { row->hoursAddress, 2U } }) {
            // Each length ends just past the last byte in use: the battle byte at 1081 makes 1082
            // for the main state, and the map type at 23 makes 24 for the map header.
            EXPECT_TRUE(inWorkRam(address, length)) << std::hex << address;
        }
        // Real time zeroes the skip span, so its bytes must be among the code that the checks prove.
        if (row->skipLength != 0) {
            // One check must hold the whole span. In the first row it starts 9 bytes into the
            // check at 0x082D4BBA and ends 22 bytes in, within its 56.
            EXPECT_TRUE(std::ranges::any_of(row->checks, [&](const auto& check) {
                return row->skipSpan >= check.address
                    && row->skipSpan + row->skipLength <= check.address + check.length;
            }));
        }
        // Flags of 0 open every part, real time included, so such a row has to meet this too.
        if (row->allowedFlags == 0 || (row->allowedFlags & VESK_CLOCK_REAL_TIME)) {
            EXPECT_TRUE(row->saveRecords && row->skipLength != 0)
                << "real time needs the saved clock and the skip";
        }
    }
}

TEST(ClockPolicyRows, ARealCartridgeIsRefusedUntilItsCodeIsProven)
{
    // The handle holds the test cartridge under a real one's digest, so the row is found but the
    // code does not match it, which gives INVALID_STATE. The row's allowed flags are judged before
    // the code: the second row offers just encounters, so tint and real time give INVALID_ARGUMENT
    // although the code differs there too.
    const struct {
        const char* name;
        RomDigest romSHA1;
        std::uint32_t flags;
        VeskResult result;
    } cases[] {
        { "Inclement Emerald, every part", realClockRows[0].romSHA1, 7, VESK_RESULT_INVALID_STATE },
        { "Redux, encounters", realClockRows[1].romSHA1, VESK_CLOCK_TIME_ENCOUNTERS,
            VESK_RESULT_INVALID_STATE },
        { "Redux, night tint", realClockRows[1].romSHA1, VESK_CLOCK_NIGHT_TINT,
            VESK_RESULT_INVALID_ARGUMENT },
        { "Redux, real time", realClockRows[1].romSHA1, VESK_CLOCK_REAL_TIME, VESK_RESULT_INVALID_ARGUMENT },
    };
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Handle handle = loadedHandle();
        VeskCore* core = handle.get();
        // The load-time digest is what the policy looks its row up by.
        core->rom_sha1 = refusal.romSHA1;
        core->rom_sha1_valid = 1;
        EXPECT_EQ(vesk_core_apply_clock_policy(core, clockGeneration(core), refusal.flags), refusal.result);
        EXPECT_EQ(core->policies.clock, nullptr);
    }
}

} // namespace
} // namespace veskcore::testing
