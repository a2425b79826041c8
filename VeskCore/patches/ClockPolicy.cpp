/*
 * Ties a running game to the device's clock: it keeps the game's saved time in step, swaps wild
 * species by time of day and tints the palette at night. Applying the policy checks the cartridge
 * row and then installs the byte patch and the palette wrapper; clock_policy_frame does the
 * recurring work, and release puts slots and renderer back. The record in handle.policies.clock
 * carries the state between them. Its tint is set by the frame step and read by the wrapper on
 * each palette write, so a change of tint has to be followed by a full palette rewrite.
 */
#include "VeskCore/patches/ClockPolicy.hpp"
#include "VeskCore/VeskClockPolicy.h"
#include "VeskCore/internal/FrameLoop.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/GuardedPatches.hpp"
#include "VeskCore/patches/PolicyApply.hpp"

#include "Platform/Digest.hpp"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <mutex>

namespace veskcore {

namespace {

using PaletteWrite = void (*)(GBAVideoRenderer*, std::uint32_t, std::uint16_t);

constexpr std::uint32_t paletteColours = 512;
constexpr std::uint32_t inBattleOffset = 1081;
constexpr std::uint32_t secondsPerDay = 86'400;

enum ClockPeriod : std::uint8_t {
    // Also means that no encounter slot has been set yet, so release has none to restore.
    noPeriod = 0,
    morningPeriod = 1,
    dayPeriod = 2,
    nightPeriod = 3,
};

// The renderers' own palette write, the same function for every core of the process.
std::atomic<PaletteWrite> savedPaletteWrite { nullptr };

struct ClockPolicyRecord : PolicyRecord {
    ClockRow row;
    std::uint64_t generation = 0;
    std::uint32_t flags = 0;
    // The tint the renderer's colours currently carry; it stays empty until clock_policy_frame
    // first computes one.
    NightState tint;
    std::uint32_t syncs = 0;
    std::uint8_t tintKind = 0;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t period = noPeriod;
    GBAVideoRenderer* renderer = nullptr; // while the palette wrapper is installed
    std::uint8_t installed = 0;

    void release(VeskCore& handle) override;
};

ClockPolicyRecord* clockPolicy(const VeskCore& handle)
{
    // The cast is unchecked, so this slot must hold no other kind of record. An empty slot gives
    // null, which callers test for.
    return static_cast<ClockPolicyRecord*>(handle.policies.clock.get());
}

template <typename Value> bool clockRead(VeskCore& handle, std::uint32_t address, Value& value)
{
    return vesk_core_read_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

template <typename Value> bool clockWrite(VeskCore& handle, std::uint32_t address, const Value& value)
{
    return vesk_core_write_memory(&handle, address, &value, sizeof value) == VESK_RESULT_OK;
}

std::uint16_t liveSlot(const VeskCore& handle, std::uint32_t address)
{
    return static_cast<std::uint16_t>(handle.core->rawRead16(handle.core, address, -1));
}

void setLiveSlot(const VeskCore& handle, std::uint32_t address, std::uint16_t species)
{
    // A raw write changes the core's own copy of the cartridge, which an ordinary bus store to ROM
    // would not do.
    handle.core->rawWrite16(handle.core, address, -1, static_cast<std::int16_t>(species));
}

bool holdsOneOf(const ClockEncounterRow& row, std::uint16_t species)
{
    return species == row.day || species == row.morning || species == row.night;
}

// Puts `species(row)` into every slot that still holds one of its row's three species.
template <typename Choice> void setEncounterSlots(const VeskCore& handle, const ClockRow& row, Choice species)
{
    for (const ClockEncounterRow& encounter : row.encounters) {
        const std::uint16_t live = liveSlot(handle, encounter.address);
        const std::uint16_t target = species(encounter);
        // A slot holding some other species was changed by something else and is left alone. With
        // day 5, morning 6 and night 7, a live 6 becomes 7 at night, but a live 9 stays 9.
        if (live != target && holdsOneOf(encounter, live)) {
            setLiveSlot(handle, encounter.address, target);
        }
    }
}

void clock_encounters(VeskCore& handle, ClockPolicyRecord& policy, std::uint8_t period)
{
    setEncounterSlots(handle, policy.row, [period](const ClockEncounterRow& row) {
        return period == morningPeriod ? row.morning : period == nightPeriod ? row.night : row.day;
    });
    policy.period = period;
}

// The handle whose core drives `renderer`, found through the bridge's entry in the core's callbacks.
VeskCore* clockHandleOf(GBAVideoRenderer* renderer)
{
    if (!renderer->palette) {
        return nullptr;
    }
    // The renderer's palette pointer refers to the array inside GBAVideo, so subtracting the
    // member's offset yields the enclosing object. This holds only while the pointer is the start
    // of that very array.
    auto* video = reinterpret_cast<GBAVideo*>(
        reinterpret_cast<std::byte*>(renderer->palette) - offsetof(GBAVideo, palette));
    mCoreCallbacksList& list = video->p->coreCallbacks;
    for (std::size_t i = 0; i < mCoreCallbacksListSize(&list); ++i) {
        const mCoreCallbacks* callbacks = mCoreCallbacksListGetPointer(&list, i);
        // The callback's address identifies the bridge's entry, and only that entry's context may
        // be cast to VeskCore. Without such an entry the colour passes through untinted.
        if (callbacks->videoFrameEnded == &frame_ended_callback) {
            return static_cast<VeskCore*>(callbacks->context);
        }
    }
    return nullptr;
}

void clock_write_palette(GBAVideoRenderer* renderer, std::uint32_t address, std::uint16_t value)
{
    if (VeskCore* handle = clockHandleOf(renderer)) {
        // The address is a byte offset into palette memory and a bank is 16 colours of 2 bytes, so
        // address / 32 is the bank: 0x1A0 is bank 13, whose bit is clear in the overworld mask.
        if (const ClockPolicyRecord* policy = clockPolicy(*handle);
            policy && (policy->tint.mask >> (address / 32) & 1)) {
            value = night_colour(value, policy->tint.colour, policy->tint.intensity);
        }
    }
    // Only the value handed on is tinted. Palette memory keeps the game's own colours, so
    // rewritePalette can start from them each time without tints piling up.
    savedPaletteWrite.load()(renderer, address, value);
}

// Gives the renderer every colour of palette memory again, through whatever palette write it has now.
void rewritePalette(GBAVideoRenderer* renderer, const std::uint16_t* palette)
{
    for (std::uint32_t colour = 0; colour < paletteColours; ++colour) {
        renderer->writePalette(renderer, colour * 2, palette[colour]);
    }
}

void ClockPolicyRecord::release(VeskCore& handle)
{
    if (period != noPeriod) {
        setEncounterSlots(handle, row, [](const ClockEncounterRow& encounter) { return encounter.original; });
    }
    if (renderer) {
        // Emptied first, so that if another function has since wrapped ours and still calls it,
        // the wrapper passes colours through unchanged.
        tint = {};
        if (renderer->writePalette == &clock_write_palette) {
            renderer->writePalette = savedPaletteWrite.load();
        }
        GBA& gba = board(handle);
        // The colours are sent again only if this is still the core's renderer; by now they go
        // through the restored write and lose their tint.
        if (gba.video.renderer == renderer) {
            rewritePalette(renderer, gba.video.palette);
        }
        renderer = nullptr;
    }
    PolicyRecord::release(handle);
}

// Splits seconds into the game's 5-byte record: day low byte, day high byte, hours, minutes,
// seconds. 90,061 gives 1, 0, 1, 1, 1. Days beyond 65,535 wrap.
std::array<std::uint8_t, 5> clock_time_from_seconds(std::uint64_t seconds)
{
    const auto days = static_cast<std::uint16_t>(seconds / secondsPerDay);
    return { static_cast<std::uint8_t>(days), static_cast<std::uint8_t>(days >> 8),
        static_cast<std::uint8_t>(seconds % secondsPerDay / 3600),
        static_cast<std::uint8_t>(seconds % 3600 / 60), static_cast<std::uint8_t>(seconds % 60) };
}

// Signed 64-bit fields let this also hold a difference whose parts are negative; total() still
// adds those up correctly.
struct ClockTime {
    std::int64_t days = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;

    std::int64_t total() const { return days * secondsPerDay + hours * 3600 + minutes * 60 + seconds; }
};

bool clock_time_read(VeskCore& handle, std::uint32_t address, ClockTime& time)
{
    std::array<std::uint8_t, 5> record {};
    // A record with an impossible time of day counts as unreadable, and `time` is then left
    // untouched.
    if (!clockRead(handle, address, record) || record[2] >= 24 || record[3] >= 60 || record[4] >= 60) {
        return false;
    }
    time = { record[0] | record[1] << 8, record[2], record[3], record[4] };
    return true;
}

bool clock_time_write(VeskCore& handle, std::uint32_t address, const ClockTime& time)
{
    const auto days = static_cast<std::uint16_t>(time.days);
    const std::array<std::uint8_t, 5> record { static_cast<std::uint8_t>(days),
        static_cast<std::uint8_t>(days >> 8), static_cast<std::uint8_t>(time.hours),
        static_cast<std::uint8_t>(time.minutes), static_cast<std::uint8_t>(time.seconds) };
    return clockWrite(handle, address, record);
}

bool inSaveBlockRange(std::uint32_t pointer)
{
    // A pointer the game has not set yet, such as 0, fails here, which keeps the sync from writing
    // through it. The upper bound stops 8 KiB short of the end of EWRAM.
    return pointer >= ewramBase && pointer <= 0x0203DFFF;
}

// The device's local time as the cartridge clock shows it: day 1 is 1 January 2000.
std::optional<ClockTime> cartridgeLocalTime(const VeskCore& handle)
{
    if (!hasClock(handle)) {
        return std::nullopt;
    }
    const std::time_t now = std::time(nullptr) - board(handle).memory.hw.rtc.offset;
    std::tm local {};
    // Within 2000 to 2099 every fourth year is a leap year, so the plain year % 4 tests below are
    // exact; 2100 would break them.
    if (!localtime_r(&now, &local) || local.tm_year < 100 || local.tm_year > 199) {
        return std::nullopt;
    }
    constexpr std::array<int, 12> monthDays { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const int year = 1900 + local.tm_year;
    std::int64_t day = 1;
    for (int earlier = 2000; earlier < year; ++earlier) {
        day += earlier % 4 == 0 ? 366 : 365;
    }
    for (int month = 0; month < local.tm_mon; ++month) {
        day += monthDays[month];
    }
    if (year % 4 == 0 && local.tm_mon >= 2) {
        ++day;
    }
    // 1 March 2001 gives 1 + 366 + 31 + 28 + 0 = 426.
    day += local.tm_mday - 1;
    // A leap second of 60 is lowered to 59, because clock_time_read rejects 60.
    return ClockTime { day, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59) };
}

void clock_sync(VeskCore& handle, ClockPolicyRecord& policy)
{
    const ClockRow& row = policy.row;
    std::uint32_t saveBlock1 = 0;
    std::uint32_t saveBlock2 = 0;
    std::uint8_t clockFlags = 0;
    if (!row.saveRecords || !clockRead(handle, row.saveBlock1Pointer, saveBlock1)
        || !inSaveBlockRange(saveBlock1) || !clockRead(handle, row.saveBlock2Pointer, saveBlock2)
        || !inSaveBlockRange(saveBlock2)) {
        return;
    }
    const ClockSaveRecords& records = *row.saveRecords;
    const std::optional<ClockTime> now = cartridgeLocalTime(handle);
    if (!clockRead(handle, saveBlock1 + records.flagsByte, clockFlags) || !now) {
        return;
    }
    const std::uint8_t clockSet = static_cast<std::uint8_t>(1u << records.clockSetBit);
    if (!(clockFlags & clockSet)) {
        const ClockTime timeOfDay { 0, now->hours, now->minutes, now->seconds };
        // A clock not yet set starts with today's midnight as its base and the present time of day
        // as its second record. The flag is written after both records, so if one of those writes
        // fails the whole set-up is tried again on a later call.
        if (clock_time_write(handle, saveBlock2 + records.baseTime, { now->days, 0, 0, 0 })
            && clock_time_write(handle, saveBlock2 + records.secondTime, timeOfDay)
            && clockWrite(handle, saveBlock1 + records.clearedHalf, std::uint16_t { 0 })
            && clockWrite(
                handle, saveBlock1 + records.flagsByte, static_cast<std::uint8_t>(clockFlags | clockSet))
            && clock_time_write(handle, row.localTime, timeOfDay)) {
            ++policy.syncs;
        }
        return;
    }
    ClockTime base;
    ClockTime second;
    if (!clock_time_read(handle, saveBlock2 + records.baseTime, base)
        || !clock_time_read(handle, saveBlock2 + records.secondTime, second) || base.total() == 0) {
        return;
    }
    // The game's time is the distance from base to now. Parts may be negative, as with 02:00 minus
    // 20:00, and total() evens them out.
    const std::int64_t elapsed = ClockTime { now->days - base.days, now->hours - base.hours,
        now->minutes - base.minutes, now->seconds - base.seconds }
                                     .total();
    // Rounds down for negative values too: -1 second gives -1 day, where plain division would give
    // 0.
    const std::int64_t wholeDays
        = elapsed >= 0 ? elapsed / secondsPerDay : -((-elapsed + secondsPerDay - 1) / secondsPerDay);
    std::int64_t shown
        = wholeDays * secondsPerDay + ClockTime { 0, now->hours, now->minutes, now->seconds }.total();
    // `shown` becomes the first moment not before `elapsed` whose time of day is the device's.
    // With base day 98 at 20:00 and now day 100 at 02:00, elapsed is 1 day 6 hours; 1 day 2 hours
    // is too early, so shown is 2 days 2 hours.
    if (shown < elapsed) {
        shown += secondsPerDay;
    }
    const std::int64_t newBaseDay = now->days - shown / secondsPerDay;
    // Moving the base back to midnight lengthens the game's time by shown - elapsed, 20 hours in
    // that example. The second record moves by the same amount, so its distance from the game's
    // time is kept. Once the base is at midnight the difference is 0 and later syncs leave both
    // records as they are.
    const std::int64_t secondMoved = second.total() + (shown - elapsed);
    // 0xA8BFFFFF is 32,768 * 86,400 - 1, the last second of day 32,767. Negative values must stop
    // here because asTime converts to unsigned.
    if (shown - elapsed > secondsPerDay - 1 || newBaseDay < INT16_MIN || newBaseDay > INT16_MAX || shown < 0
        || secondMoved < 0 || secondMoved > 0xA8BFFFFF) {
        return;
    }
    const auto asTime = [](std::int64_t seconds) {
        const std::array<std::uint8_t, 5> record
            = clock_time_from_seconds(static_cast<std::uint64_t>(seconds));
        return ClockTime { record[0] | record[1] << 8, record[2], record[3], record[4] };
    };
    if (clock_time_write(handle, saveBlock2 + records.baseTime, { newBaseDay, 0, 0, 0 })
        && clock_time_write(handle, saveBlock2 + records.secondTime, asTime(secondMoved))
        && clock_time_write(handle, row.localTime, asTime(shown))) {
        ++policy.syncs;
    }
}

std::uint8_t periodOfHour(std::uint8_t hours)
{
    if (hours >= 4 && hours <= 9) {
        return morningPeriod;
    }
    // Night wraps round midnight: 20 to 23 and 0 to 3.
    return hours >= 10 && hours <= 19 ? dayPeriod : nightPeriod;
}

VeskResult installClockPolicy(VeskCore& handle, ClockPolicyRecord& policy)
{
    const ClockRow& row = policy.row;
    if (policy.flags & VESK_CLOCK_REAL_TIME) {
        const std::uint8_t* loaded = handle.rom + (row.skipSpan - romBase);
        bool asLoaded = true;
        bool zero = true;
        for (std::uint32_t i = 0; i < row.skipLength; ++i) {
            const auto live
                = static_cast<std::uint8_t>(handle.core->rawRead8(handle.core, row.skipSpan + i, -1));
            asLoaded = asLoaded && live == loaded[i];
            zero = zero && live == 0;
        }
        // The span must be wholly as loaded or wholly zero already. Any other content means
        // something else changed it, and the install fails before writing a byte.
        if (!asLoaded && !zero) {
            return VESK_RESULT_INVALID_STATE;
        }
        // The loaded bytes are recorded before the first write, so the record is complete even if
        // a later write fails.
        policy.cartridgeBytes.push_back({ row.skipSpan, { loaded, loaded + row.skipLength } });
        for (std::uint32_t i = 0; i < row.skipLength; ++i) {
            handle.core->rawWrite8(handle.core, row.skipSpan + i, -1, 0);
            // A raw write reports nothing, so reading the byte back is the only proof that it took
            // effect.
            if (handle.core->rawRead8(handle.core, row.skipSpan + i, -1) != 0) {
                return VESK_RESULT_INVALID_STATE;
            }
        }
    }
    if (policy.flags & VESK_CLOCK_NIGHT_TINT) {
        GBAVideoRenderer* renderer = board(handle).video.renderer;
        // Saving our own wrapper as the original would make it call itself without end.
        if (!renderer || !renderer->writePalette || renderer->writePalette == &clock_write_palette) {
            return VESK_RESULT_INVALID_STATE;
        }
        PaletteWrite expected = nullptr;
        // The first install stores the renderer's function and later ones must find the same. As
        // one pointer serves all cores, a renderer with a different function is refused.
        savedPaletteWrite.compare_exchange_strong(expected, renderer->writePalette);
        if (savedPaletteWrite.load() != renderer->writePalette) {
            return VESK_RESULT_INVALID_STATE;
        }
        policy.renderer = renderer;
        renderer->writePalette = &clock_write_palette;
    }
    return VESK_RESULT_OK;
}

} // namespace

void clock_policy_frame(VeskCore& handle)
{
    ClockPolicyRecord* policy = clockPolicy(handle);
    if (!policy || !policy->installed || policy->generation != handle.packet.generation) {
        return;
    }
    // The packet gets the tint that was in force while its frame was drawn, so this comes before
    // the new tint is worked out below. The colours are changed in place; a second call on the
    // same packet would tint them twice.
    for (std::uint32_t colour = 0; colour < paletteColours; ++colour) {
        if (policy->tint.mask >> (colour / 16) & 1) {
            std::uint16_t value = 0;
            std::memcpy(&value, handle.packet.palette + 2 * colour, 2);
            value = night_colour(value, policy->tint.colour, policy->tint.intensity);
            std::memcpy(handle.packet.palette + 2 * colour, &value, 2);
        }
    }
    const ClockRow& row = policy->row;
    std::uint32_t callback = 0;
    std::uint8_t battleByte = 0;
    std::uint8_t mapType = 0;
    std::array<std::uint8_t, 2> time {};
    if (!clockRead(handle, row.mainState + 4, callback)
        || !clockRead(handle, row.mainState + inBattleOffset, battleByte)
        || !clockRead(handle, row.mapHeader + 23, mapType)) {
        return;
    }
    // Bit 0 of a code pointer marks Thumb code and is not part of the address, so it is dropped
    // before comparing.
    const bool overworld = (callback & ~1u) == row.overworldCallback;
    const bool inBattle = (battleByte & 2) != 0;
    // The sync runs before the hours are read, so a time written in this frame can already decide
    // the encounters and the tint.
    if (overworld && (policy->flags & VESK_CLOCK_REAL_TIME)) {
        clock_sync(handle, *policy);
    }
    if (!clockRead(handle, row.hoursAddress, time)) {
        return;
    }
    policy->hours = time[0];
    policy->minutes = time[1];
    // An hour above 23 would otherwise count as night in periodOfHour.
    if ((policy->flags & VESK_CLOCK_TIME_ENCOUNTERS) && policy->hours <= 23 && !handle.randomizer.randomized
        && !handle.randomizer.seeded()) {
        const std::uint8_t period = periodOfHour(policy->hours);
        // Slots are written only when the period changes, normally at 4, 10 and 20 o'clock.
        if (period != policy->period) {
            clock_encounters(handle, *policy, period);
        }
    }
    const NightState tint = (policy->flags & VESK_CLOCK_NIGHT_TINT)
        ? night_state(mapType, overworld, inBattle, policy->hours, policy->minutes)
        : NightState {};
    if (tint.mask != policy->tint.mask || tint.colour != policy->tint.colour
        || tint.intensity != policy->tint.intensity) {
        // The new tint must be stored before the rewrite, because the wrapper reads it for each
        // colour. Without the rewrite, colours the game does not write again would keep the old
        // tint.
        policy->tint = tint;
        policy->tintKind = tint.mask == 0 ? 0 : overworld ? 1 : 2;
        if (policy->renderer) {
            rewritePalette(policy->renderer, board(handle).video.palette);
        }
    }
}

} // namespace veskcore

using namespace veskcore;

extern "C" VeskResult vesk_core_apply_clock_policy(VeskCore* handle, uint64_t generation, uint32_t flags)
{
    // Three flag bits exist and at least one must be set, hence 1 to 7.
    if (!handle || flags < 1 || flags > 7) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    return applyCartridgePolicy<ClockPolicyRecord>(
        *handle, generation, handle->policies.clock, clockRow,
        [handle, flags](const ClockRow& row) {
            // With allowed flags 4, a request of 5 leaves 5 & ~4 = 1 and is refused.
            if (row.allowedFlags != 0 && (flags & ~row.allowedFlags) != 0) {
                return VESK_RESULT_INVALID_ARGUMENT;
            }
            if (!checkedSpansMatch(*handle, row.checks)) {
                return VESK_RESULT_INVALID_STATE;
            }
            if (flags & VESK_CLOCK_TIME_ENCOUNTERS) {
                for (const ClockEncounterRow& encounter : row.encounters) {
                    // Each slot must still hold the cartridge's species, since that is what
                    // release writes back.
                    if (liveSlot(*handle, encounter.address) != encounter.original) {
                        return VESK_RESULT_INVALID_STATE;
                    }
                }
            }
            if ((flags & VESK_CLOCK_REAL_TIME)
                && (row.skipSpan < romBase || row.skipSpan - romBase > handle->rom_size
                    || row.skipLength > handle->rom_size - (row.skipSpan - romBase))) {
                return VESK_RESULT_INVALID_STATE;
            }
            return VESK_RESULT_OK;
        },
        [flags](ClockPolicyRecord& policy) { policy.flags = flags; },
        [handle](ClockPolicyRecord& policy) { return installClockPolicy(*handle, policy); });
}

extern "C" VeskResult vesk_core_clock_policy_status(const VeskCore* handle, VeskClockPolicyStatus* record)
{
    if (!handle || !record) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Without a policy the caller gets zeros in all fields but the generation, and still an OK
    // result.
    std::memset(record, 0, sizeof *record);
    record->generation = handle->packet.generation;
    const ClockPolicyRecord* policy = clockPolicy(*handle);
    if (!policy) {
        return VESK_RESULT_OK;
    }
    record->flags = policy->flags;
    record->syncs = policy->syncs;
    record->tint_colour = policy->tint.colour;
    record->intensity = policy->tint.intensity;
    record->tint_kind = policy->tintKind;
    record->hours = policy->hours;
    record->minutes = policy->minutes;
    record->encounter_period = policy->period;
    // Counts the rows of the table, not the slots that were actually switched.
    record->encounter_rows = (policy->flags & VESK_CLOCK_TIME_ENCOUNTERS)
        ? static_cast<uint32_t>(policy->row.encounters.size())
        : 0;
    record->installed = policy->installed;
    return VESK_RESULT_OK;
}
