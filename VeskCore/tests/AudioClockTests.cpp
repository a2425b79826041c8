/*
 * Drives a small test cartridge through the C bridge and checks its sound output, real-time clock
 * and save watch. A test loads a handle, runs whole frames with runFrames, then compares what the
 * vesk_core calls return with the handle's own fields or with the emulated board's memory. The
 * cartridge has no clock by itself, so the clock tests give it one, through a known game code or a
 * known digest. Order matters for the clock: a restore is accepted only before the first frame has
 * run.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/internal/RomDigest.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace veskcore::testing {
namespace {

// Clock cycles per second over clock cycles per video frame, about 59.73. Sixty frames therefore
// last slightly longer than one second.
constexpr double framesPerSecond = 16777216.0 / 280896.0;

// The test cartridge under a game code that the library knows to carry a real-time clock.
const std::vector<std::uint8_t>& clockImage()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // for every caller.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> rom = cartridgeImage();
        // The cartridge header keeps its game code in the four bytes at 0xAC. Copying exactly 4
        // leaves out the literal's terminating zero, which would overwrite the next header byte.
        std::copy_n("BPEE", 4, rom.begin() + 0xAC);
        return rom;
    }();
    return image;
}

TEST(BridgeAudio, SamplesArriveAtTheReportedRateAndResetDropsThem)
{
    Handle handle = loadedHandle();
    const std::uint32_t rate = vesk_core_audio_rate(handle.get());
    ASSERT_GT(rate, 0u);
    // Sound is stereo: the bridge counts in pairs of left and right, so 2,048 pairs need 4,096
    // values, and a return value of read covers 2 * read entries.
    std::vector<std::int16_t> samples(2 * 2048);
    std::uint64_t total = 0;
    std::int16_t loudest = 0;
    constexpr int frames = 60;
    for (int i = 0; i < frames; ++i) {
        runFrames(handle.get(), 1);
        const std::uint64_t read = vesk_core_read_audio(handle.get(), samples.data(), 2048);
        total += read;
        for (std::uint64_t s = 0; s < 2 * read; ++s) {
            loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(samples[s])));
        }
    }
    // Were the rate 32,768, sixty frames would give 60 * 32768 / 59.73, about 32,917 pairs, and
    // the 2 percent margin would allow some 658 either way.
    EXPECT_NEAR(
        static_cast<double>(total), frames * rate / framesPerSecond, 0.02 * frames * rate / framesPerSecond);
    EXPECT_GT(loudest, 1000); // the cartridge plays a square wave at full volume

    // This frame's sound is left unread on purpose. Without it the zero after the reset would only
    // show that the loop had already drained the queue.
    runFrames(handle.get(), 1);
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_read_audio(handle.get(), samples.data(), 2048), 0u);
}

TEST(BridgeAudio, ReadsNothingWithoutACartridgeOrAPlaceForIt)
{
    std::int16_t sample[2];
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_read_audio(handle.get(), sample, 1), 0u);
    EXPECT_EQ(vesk_core_audio_rate(handle.get()), 0u);
    Handle loaded = loadedHandle();
    runFrames(loaded.get(), 2);
    // Frames have run by now, so the zeros that follow come from the bad arguments and not from an
    // empty queue; the last read, which returns one pair, proves it.
    EXPECT_EQ(vesk_core_read_audio(loaded.get(), nullptr, 1), 0u);
    // 2^62 pairs of 4 bytes make 2^64 bytes, which wraps to 0 in 64-bit arithmetic, so a size
    // check that multiplies first would let this count through.
    EXPECT_EQ(vesk_core_read_audio(loaded.get(), sample, std::uint64_t { 1 } << 62), 0u);
    EXPECT_EQ(vesk_core_read_audio(loaded.get(), sample, 1), 1u);
}

TEST(BridgeClock, ACartridgeWithoutClockHasNone)
{
    Handle handle = loadedHandle();
    // Starts with values other than zero so that the checks below prove the failed copy cleared
    // the record.
    VeskRTCState clock { 7, 9, 3 };
    EXPECT_FALSE(vesk_core_has_rtc(handle.get()));
    EXPECT_EQ(vesk_core_copy_rtc(handle.get(), &clock), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(clock.offset_seconds, 0);
    EXPECT_EQ(clock.version, 0u);
    const VeskRTCState wanted { 0, 1, 0 };
    EXPECT_EQ(vesk_core_restore_rtc(handle.get(), &wanted), VESK_RESULT_INVALID_STATE);
    // The cartridge still has no clock here, yet the answer is INVALID_ARGUMENT: a null pointer is
    // reported ahead of the missing clock.
    EXPECT_EQ(vesk_core_copy_rtc(handle.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_restore_rtc(nullptr, &wanted), VESK_RESULT_INVALID_ARGUMENT);
}

// A loader that holds the image's digest hands it over and the image is not hashed again: the digest given
// is the one that keys the cartridge's tables (here, the cartridges given a clock).
TEST(BridgeClock, TheDigestALoaderHandsOverKeysTheCartridge)
{
    const std::vector<std::uint8_t> rom = cartridgeImage();
    const RomDigest own = platform::sha1(rom);
    // The image stays the clockless test cartridge in each row, so a clock in the last row can
    // come only from this digest.
    const RomDigest clockGame = romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce");
    const struct {
        const char* name;
        const RomDigest* digest;
        bool clock;
    } rows[] = { { "own digest", &own, false }, { "no digest", nullptr, false },
        { "a clock game's digest", &clockGame, true } };
    for (const auto& row : rows) {
        Handle handle = createHandle();
        // A null digest makes the load compute its own, which is why the second row expects the
        // same value as the first. The callback frees nothing because rom owns the bytes and
        // outlives the handle.
        ASSERT_EQ(vesk_core_load_shared(
                      handle.get(), rom.data(), rom.size(), row.digest ? row.digest->data() : nullptr,
                      nullptr, 0, [](void*) {}, nullptr),
            VESK_RESULT_OK)
            << row.name;
        EXPECT_EQ(handle->rom_sha1, row.digest ? *row.digest : own) << row.name;
        EXPECT_EQ(vesk_core_has_rtc(handle.get()), row.clock) << row.name;
    }
}

// The expected result also decides which clock the test looks for afterwards: the given state on
// success, the earlier one on refusal.
struct RestoreCase {
    const char* name;
    VeskRTCState state;
    VeskResult expected;
};

class BridgeClockRestore : public ::testing::TestWithParam<RestoreCase> { };

TEST_P(BridgeClockRestore, TakesOnlyAWellFormedRecordBeforeTheFirstFrame)
{
    const RestoreCase& c = GetParam();
    Handle handle = loadedHandle(clockImage());
    ASSERT_TRUE(vesk_core_has_rtc(handle.get()));
    VeskRTCState before {};
    ASSERT_EQ(vesk_core_copy_rtc(handle.get(), &before), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_restore_rtc(handle.get(), &c.state), c.expected);
    VeskRTCState after {};
    ASSERT_EQ(vesk_core_copy_rtc(handle.get(), &after), VESK_RESULT_OK);
    // A refused record must leave the clock untouched, so the state read before the attempt
    // becomes the one to compare with.
    const VeskRTCState& wanted = c.expected == VESK_RESULT_OK ? c.state : before;
    EXPECT_EQ(after.version, 1u);
    EXPECT_EQ(after.offset_seconds, wanted.offset_seconds);
    EXPECT_EQ(after.control, wanted.control);
}

// 3,155,760,000 seconds are 100 years of 365.25 days. The limit itself is accepted in both
// directions and one second more is refused. The names have no spaces because they become part of
// the test names, which must be alphanumeric.
INSTANTIATE_TEST_SUITE_P(Table, BridgeClockRestore,
    ::testing::Values(RestoreCase { "HundredYearsAhead", { 3155760000, 1, 0x40 }, VESK_RESULT_OK },
        RestoreCase { "HundredYearsBehind", { -3155760000, 1, 0x40 }, VESK_RESULT_OK },
        RestoreCase { "PastHundredYears", { 3155760001, 1, 0x40 }, VESK_RESULT_INVALID_ARGUMENT },
        RestoreCase { "UnknownVersion", { 60, 2, 0x40 }, VESK_RESULT_INVALID_ARGUMENT }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeClock, RestoreIsRefusedOnceAFrameRanAndResetKeepsTheClock)
{
    Handle handle = loadedHandle(clockImage());
    const VeskRTCState set { -86400, 1, 0x40 };
    ASSERT_EQ(vesk_core_restore_rtc(handle.get(), &set), VESK_RESULT_OK);
    // Read after the restore, then compared after a frame, so that the watch has had a frame in
    // which it could notice the changed clock.
    const std::uint64_t activity = vesk_core_save_activity(handle.get());
    runFrames(handle.get(), 1);
    EXPECT_EQ(vesk_core_save_activity(handle.get()), activity); // the restore itself is no save activity
    EXPECT_EQ(vesk_core_restore_rtc(handle.get(), &set), VESK_RESULT_INVALID_STATE);

    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    VeskRTCState after {};
    ASSERT_EQ(vesk_core_copy_rtc(handle.get(), &after), VESK_RESULT_OK);
    EXPECT_EQ(after.offset_seconds, set.offset_seconds);
    EXPECT_EQ(after.control, set.control);
}

TEST(BridgeSaveWatch, AClockChangeCountsAsActivityButNotAsAWrittenSave)
{
    Handle handle = loadedHandle(clockImage());
    runFrames(handle.get(), 2);
    const std::uint64_t activity = vesk_core_save_activity(handle.get());
    // Changes the clock's control byte directly in the emulated hardware, bypassing the restore
    // call. The count rises by one for the change and stays there on the next frame, so an altered
    // state is not counted again.
    board(*handle).memory.hw.rtc.control = 0x00;
    runFrames(handle.get(), 1);
    EXPECT_EQ(vesk_core_save_activity(handle.get()), activity + 1);
    EXPECT_EQ(handle->save_written, 0);
    runFrames(handle.get(), 1);
    EXPECT_EQ(vesk_core_save_activity(handle.get()), activity + 1);
}

TEST(BridgeSaveWatch, TheGamesFlashSaveIsSeenWhileBusyCountedAndNotified)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 2);
    ASSERT_EQ(vesk_core_save_activity(handle.get()), 0u);
    ASSERT_EQ(vesk_core_set_keys(handle.get(), cartridge::keyStart), VESK_RESULT_OK);
    bool sawBusy = false;
    int frames = 0;
    // Steps one frame at a time because the busy state passes and could be missed between longer
    // runs. The limit of 600 frames, about ten seconds of game time, ends the loop if the
    // cartridge never saves.
    while (readWord(handle.get(), cartridge::savesWrittenAddress) == 0 && frames++ < 600) {
        runFrames(handle.get(), 1);
        sawBusy = sawBusy || vesk_core_flash_busy(handle.get());
    }
    ASSERT_EQ(readWord(handle.get(), cartridge::savesWrittenAddress), 1u);
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(handle->save_written, 1);
    // A lower bound only: the activity count need not equal the number of finished saves, whereas
    // save_written must be exactly 1.
    EXPECT_GE(vesk_core_save_activity(handle.get()), 1u);

    ASSERT_EQ(vesk_core_set_keys(handle.get(), 0), VESK_RESULT_OK);
    // The notification may come some frames after the save has been written, so the loop allows it
    // up to 60 more.
    for (int i = 0; i < 60 && vesk_core_save_notifications(handle.get()) == 0; ++i) {
        runFrames(handle.get(), 1);
    }
    EXPECT_EQ(vesk_core_save_notifications(handle.get()), 1u);
    EXPECT_FALSE(vesk_core_flash_busy(handle.get()));

    // Both counts belong to the handle and survive a reset, so a caller comparing with an earlier
    // reading sees no backward jump.
    const std::uint64_t activity = vesk_core_save_activity(handle.get());
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_save_activity(handle.get()), activity);
    EXPECT_EQ(vesk_core_save_notifications(handle.get()), 1u);
}

TEST(BridgeSaveWatch, ReadingsOfNoHandleAreZero)
{
    EXPECT_EQ(vesk_core_save_activity(nullptr), 0u);
    EXPECT_EQ(vesk_core_save_notifications(nullptr), 0u);
    EXPECT_FALSE(vesk_core_flash_busy(nullptr));
    EXPECT_FALSE(vesk_core_has_rtc(nullptr));
}

} // namespace
} // namespace veskcore::testing
