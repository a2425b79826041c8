// The world cartridge's new game draws its partners from the frame its introduction ends on and the date and
// time its clock chip reads then, so that two characters started on the same frame still differ.

#include "VeskCore/internal/CartridgeClock.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <optional>
#include <set>

namespace veskcore::testing {
namespace {

namespace world = veskcore::worldcartridge;

using Personalities = std::array<std::uint32_t, 2>;

constexpr int keyFrame = 40;
constexpr std::int64_t someMoment = 1'798'761'599; // 2026-12-31 23:59:59 UTC

const std::vector<std::uint8_t>& clockedImage()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> rom = testcartridge::readImage(world::imagePath);
        addCartridgeClock(platform::sha1(rom));
        return rom;
    }();
    return image;
}

// The same game with one unused byte changed at its end, so that no clock is added for it.
const std::vector<std::uint8_t>& unclockedImage()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> rom = testcartridge::readImage(world::imagePath);
        rom.back() ^= 0x5A;
        return rom;
    }();
    return image;
}

struct NewGame {
    Personalities personalities;
    std::array<std::uint8_t, 6> port; // the ROM's bytes at the clock's port afterwards
};

// A new game whose introduction A ends on `keyFrame`, its clock (if it has one) reading `moment`.
NewGame newGame(const std::vector<std::uint8_t>& rom, std::int64_t moment = someMoment)
{
    Handle handle = createHandle();
    const std::vector<std::uint8_t> flash(world::saveSize, 0xFF);
    EXPECT_EQ(
        vesk_core_load(handle.get(), rom.data(), rom.size(), flash.data(), flash.size()), VESK_RESULT_OK);
    handle->core->rtc.override = RTC_FIXED;
    handle->core->rtc.value = moment * 1000; // milliseconds
    runFrames(handle.get(), keyFrame);
    EXPECT_EQ(vesk_core_set_keys(handle.get(), 1), VESK_RESULT_OK); // A
    runFrames(handle.get(), 2);
    NewGame made {};
    for (std::size_t slot = 0; slot < 2; ++slot)
        made.personalities[slot]
            = readWord(handle.get(), world::party + static_cast<std::uint32_t>(100 * slot));
    for (std::size_t at = 0; at < made.port.size(); ++at)
        made.port[at] = liveByte(handle.get(), 0xC4 + static_cast<std::uint32_t>(at));
    return made;
}

std::uint32_t step(std::uint32_t state)
{
    return state * 1'103'515'245u + 12'345u;
}

Personalities drawnFrom(std::uint32_t state)
{
    const std::uint32_t first = step(state);
    return { (first >> 5) * 24, (step(first) >> 5) * 24 };
}

// The chip's seven bytes of date and time in binary-coded decimal, folded as each byte steps the state.
std::uint32_t foldedClock(std::int64_t moment)
{
    const auto seconds = static_cast<std::time_t>(moment);
    std::tm date {};
    localtime_r(&seconds, &date);
    const auto bcd = [](int value) { return static_cast<std::uint32_t>(value / 10 % 10 << 4 | value % 10); };
    std::uint32_t fold = 0;
    for (const int value : { date.tm_year - 100, date.tm_mon + 1, date.tm_mday, date.tm_wday, date.tm_hour,
             date.tm_min, date.tm_sec })
        fold = (fold + bcd(value)) * 1'103'515'245u;
    return fold;
}

// Without a clock the draw is the key's frame alone: the frame counter the state starts from.
std::optional<std::uint32_t> keyFrameCounter(const Personalities& unclocked)
{
    for (std::uint32_t counter = 0; counter < 4 * keyFrame; ++counter)
        if (drawnFrom(counter) == unclocked)
            return counter;
    return std::nullopt;
}

TEST(WorldCartridgeClock, TheDrawReadsTheChipsDateAndTimeBitForBit)
{
    const auto counter = keyFrameCounter(newGame(unclockedImage()).personalities);
    ASSERT_TRUE(counter) << "a draw without a clock is not the frame's alone";
    for (const std::int64_t moment : { someMoment, someMoment + 1, std::int64_t { 951'782'400 } })
        EXPECT_EQ(newGame(clockedImage(), moment).personalities, drawnFrom(*counter + foldedClock(moment)))
            << moment;
}

TEST(WorldCartridgeClock, GamesStartedOnOneFrameDifferByEachPartOfTheirClock)
{
    std::set<Personalities> drawn { newGame(unclockedImage()).personalities };
    for (const std::int64_t later : { 0, 1, 60, 3'600, 86'400, 31 * 86'400, 365 * 86'400 }) {
        const NewGame made = newGame(clockedImage(), someMoment + later);
        EXPECT_TRUE(drawn.insert(made.personalities).second) << "a clock " << later << " s later drew alike";
        EXPECT_EQ(made.port, (std::array<std::uint8_t, 6> {})) << "the port did not read as the ROM again";
    }
    EXPECT_EQ(newGame(clockedImage()).personalities, newGame(clockedImage()).personalities);
}

} // namespace
} // namespace veskcore::testing
