// One frame's memory reading by read-aloud's session on the world cartridge showing its sign (the page, the
// menu, the area and the screen's state), against its floor: the copy of the frame every reading is handed,
// the two in alternation.
// At 60 frames a second, reading one frame must take at most 2% of the frame.
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/world/tests/RunningWorldCartridge.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QCoreApplication>

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

namespace game = veskcore::worldcartridge;
using prylcore::FrameSnapshot;

constexpr double frameSeconds = 1.0 / 60.0;

// The frame the sign's first page shows on.
const FrameSnapshot& signFrame()
{
    static const FrameSnapshot shared = [] {
        worldcartridgetest::RunningWorldCartridge cartridge;
        // From the start, facing south: turn north, walk to the top row, read the sign.
        for (int press = 0; press <= game::startY; ++press)
            cartridge.press(prylcore::GBAKeys::up);
        cartridge.press(prylcore::GBAKeys::a);
        const auto frame = cartridge.frameWhere(
            [](const FrameSnapshot& shown) { return shown.memory().read8(game::signMessage) == 1; });
        if (!frame)
            throw std::runtime_error("the world cartridge never showed its sign");
        return *frame;
    }();
    return shared;
}

// The sign's frame shown `later` frames on, as the player hands each displayed frame over: a copy.
FrameSnapshot shownLater(std::uint64_t later)
{
    const auto& frame = signFrame();
    return FrameSnapshot(frame.generation(), frame.sequence() + later,
        static_cast<std::uint32_t>(frame.emulatorFrame() + later), frame.rgbx(), frame.memory(),
        frame.occlusion(), std::nullopt, std::nullopt);
}

// Readings and copies of the frame in alternation, a turn of frames each: the reading's median time and
// the median of the pairs' ratios of reading over copy.
void ReadingAgainstCopy(benchmark::State& state)
{
    constexpr int framesPerTurn = 200;
    constexpr int pairs = 25;
    const auto session = prylfeatures::GameReadingSession::build(worldprofile::cartridgeROM(), "World", {});
    if (!session) {
        state.SkipWithError("the world cartridge has no reading session");
        return;
    }
    // The cartridge runs to its sign before the timing.
    signFrame();
    std::uint64_t later = 0;
    bool read = true;
    const auto readings = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame) {
                // Read-aloud switched on: each page is taken and acknowledged, as the controller does.
                const auto observation = session->observe(shownLater(++later), true, true);
                read = read && observation;
                if (observation && observation->dialogueAcknowledgement)
                    session->acknowledgeDialogue(
                        observation->generation, *observation->dialogueAcknowledgement);
                benchmark::DoNotOptimize(observation);
            }
        });
    };
    const auto copies = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame)
                benchmark::DoNotOptimize(shownLater(++later));
        });
    };
    for (auto _ : state) {
        const auto times = benchverdict::timeInPairs(pairs, readings, copies);
        if (!read) {
            state.SkipWithError("a frame was not read");
            break;
        }
        benchverdict::countPairs(state, "reading_over_copy", times);
        state.counters["frame_percent"] = 100 * times.medianMeasured() / framesPerTurn / frameSeconds;
    }
}

} // namespace

BENCHMARK(ReadingAgainstCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit("share of a frame at 60 Hz one frame's reading takes, percent",
            "ReadingAgainstCopy", "frame_percent", benchverdict::Bound::atMost, 2.0) });
}
