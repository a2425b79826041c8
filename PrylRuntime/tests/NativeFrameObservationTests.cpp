/*
 * Publishes hand-numbered captures to an observation of one cartridge generation and compares the
 * events it drains with the expected ones. Every new observation starts with a pending reset, and
 * a break in the stream replaces both that reset and the queued frames, so a drain gives one
 * reset, then the frames that still follow on. The last test covers the history, which pairs a
 * capture with the one before it.
 */
#include "PrylRuntime/session/NativeFrameObservation.hpp"

#include <gtest/gtest.h>

namespace {

using namespace prylruntime;
using Reset = NativeFrameObservationReset;
using Event = NativeFrameObservationEvent;

prylcore::NativeMemoryCapture capture(
    std::uint64_t sequence, std::uint32_t emulatorFrame, std::uint64_t generation = 1)
{
    // Shared by all captures and built once, because the tests tell captures apart by their
    // numbers alone.
    static const prylcore::MemorySnapshot memory(std::vector<std::uint8_t>(262'144),
        std::vector<std::uint8_t>(32'768), std::make_shared<const std::vector<std::uint8_t>>(), {});
    // The generation comes first here but last among the parameters, where it can default to 1.
    return { generation, sequence, emulatorFrame, memory, false };
}

// Events written compactly: a reset, or a frame by its sequence.
std::vector<std::variant<Reset, std::uint64_t>> summary(const std::vector<Event>& events)
{
    std::vector<std::variant<Reset, std::uint64_t>> compact;
    for (const auto& event : events) {
        if (const auto* reset = std::get_if<Reset>(&event.value))
            compact.emplace_back(*reset);
        else
            compact.emplace_back(std::get<Event::Frame>(event.value).capture.sequence);
    }
    return compact;
}

using Summary = std::vector<std::variant<Reset, std::uint64_t>>;

TEST(NativeFrameObservation, reportsEveryBreakInTheStreamAsOneReset)
{
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> published; // sequence, emulator frame
        Summary drained;
    };
    // In the gap row, 13 does not follow 11, so the undrained start and frames 10 and 11 give way
    // to one reset and 13 begins anew. A repeated frame is itself dropped, leaving the reset
    // alone. The emulator frame may wrap from 0xFFFFFFFF to 0, but a step from 7 to 9 is a break
    // even when the sequences are consecutive.
    const std::vector<Row> rows {
        { "nothing yet", {}, { Reset::started } },
        { "consecutive", { { 10, 5 }, { 11, 6 } }, { Reset::started, 10u, 11u } },
        { "a gap", { { 10, 5 }, { 11, 6 }, { 13, 8 } }, { Reset::sequenceDiscontinuity, 13u } },
        { "a repeat", { { 10, 5 }, { 10, 5 } }, { Reset::sequenceDiscontinuity } },
        { "a wrapping counter", { { 1, 0xFFFFFFFF }, { 2, 0 } }, { Reset::started, 1u, 2u } },
        { "an emulator frame jump", { { 1, 7 }, { 2, 9 } }, { Reset::sequenceDiscontinuity, 2u } },
        { "nine undrained",
            { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 9, 9 } },
            { Reset::queueOverflow, 9u } },
    };
    for (const auto& row : rows) {
        NativeFrameObservation observation(1, "rom");
        // Publishing succeeds across a break too: it restarts the stream without ending the
        // observation.
        for (auto [sequence, frame] : row.published)
            EXPECT_TRUE(observation.publish(capture(sequence, frame), NativeFrameProgression::autonomous));
        EXPECT_EQ(summary(observation.drain()), row.drained) << row.name;
    }
}

TEST(NativeFrameObservation, countsWhatItDeliversAndDiscards)
{
    NativeFrameObservation observation(1, "rom");
    // The ninth frame finds eight waiting and displaces them, so the drain delivers one frame and
    // eight count as discarded.
    for (std::uint64_t sequence = 1; sequence <= 9; ++sequence)
        observation.publish(capture(sequence, std::uint32_t(sequence)), NativeFrameProgression::reserved);
    observation.drain();
    EXPECT_EQ(observation.statistics(), (NativeFrameObservationStatistics { 9, 1, 8, 1, 8 }));
}

TEST(NativeFrameObservation, endsForAnotherGenerationAndOnCancel)
{
    NativeFrameObservation replaced(1, "rom");
    replaced.reset(Reset::memoryMutation);
    EXPECT_EQ(summary(replaced.drain()), Summary { Reset::memoryMutation });
    // A capture of generation 2 ends an observation of generation 1, which still hands out one
    // last reset.
    EXPECT_FALSE(replaced.publish(capture(1, 1, 2), NativeFrameProgression::autonomous));
    EXPECT_FALSE(replaced.isActive());
    EXPECT_EQ(summary(replaced.drain()), Summary { Reset::cartridgeChanged });

    NativeFrameObservation cancelled(1, "rom");
    cancelled.cancel();
    EXPECT_EQ(summary(cancelled.drain()), Summary { Reset::cancelled });
    EXPECT_TRUE(cancelled.drain().empty());
    EXPECT_FALSE(cancelled.publish(capture(1, 1), NativeFrameProgression::autonomous));
    // Retiring after a cancel adds no second closing event.
    cancelled.retire(Reset::stopped);
    EXPECT_TRUE(cancelled.drain().empty());
}

TEST(NativeMemoryHistory, returnsThePreviousCaptureOnlyForConsecutiveFramesOfOneCore)
{
    NativeMemoryHistory history;
    EXPECT_FALSE(history.observe(capture(1, 1), 1));
    auto previous = history.observe(capture(2, 2), 1);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->sequence, 1u);
    history.invalidate();
    // Capture 3 has no predecessor after the invalidation, yet it is remembered, so 4 finds it.
    EXPECT_FALSE(history.observe(capture(3, 3), 1));
    EXPECT_TRUE(history.observe(capture(4, 4), 1));
    EXPECT_FALSE(history.observe(capture(6, 6), 1)) << "a gap";
    EXPECT_FALSE(history.observe(capture(7, 7), 2)) << "the core restarted";
    // Although 8 follows 7 on the same core, pairing resumes only with generation 2.
    EXPECT_FALSE(history.observe(capture(8, 8), 2)) << "until the next cartridge generation";
    EXPECT_FALSE(history.observe(capture(1, 1, 2), 3));
    EXPECT_TRUE(history.observe(capture(2, 2, 2), 3));
}

} // namespace
