// One frame's memory reading by read-aloud's session on the world cartridge showing its sign (the page, the
// menu, the area and the screen's state), against its floor: the copy of the frame every reading is handed.
// At 60 frames a second, reading one frame must take at most 2% of the frame.
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/world/tests/RunningWorldCartridge.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QCoreApplication>

#include "bench/verdict/BenchmarkVerdict.hpp"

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

void frameCopy(benchmark::State& state)
{
    // The cartridge runs to its sign before the timing.
    signFrame();
    std::uint64_t later = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(shownLater(++later));
    state.SetItemsProcessed(state.iterations());
}

void memoryReading(benchmark::State& state)
{
    const auto session = prylfeatures::GameReadingSession::build(worldprofile::cartridgeROM(), "World", {});
    if (!session) {
        state.SkipWithError("the world cartridge has no reading session");
        return;
    }
    signFrame();
    std::uint64_t later = 0;
    for (auto _ : state) {
        // Read-aloud switched on: each page is taken and acknowledged, as the controller does.
        const auto observation = session->observe(shownLater(++later), true, true);
        if (!observation) {
            state.SkipWithError("the frame was not read");
            return;
        }
        if (observation->dialogueAcknowledgement)
            session->acknowledgeDialogue(observation->generation, *observation->dialogueAcknowledgement);
        benchmark::DoNotOptimize(observation);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(frameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(memoryReading)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto report = [](const benchverdict::Figures& figures) {
        if (const auto ratio
            = benchverdict::ratio(figures.seconds("memoryReading"), figures.seconds("frameCopy")))
            std::printf("time of one frame's reading / time of its copy: %.2f\n", *ratio);
    };
    return benchverdict::run(argc, argv,
        { { "share of a frame at 60 Hz one frame's reading takes, percent",
            [](const benchverdict::Figures& figures) -> std::optional<double> {
                const auto seconds = figures.seconds("memoryReading");
                return seconds ? std::optional(100 * *seconds / frameSeconds) : std::nullopt;
            },
            benchverdict::Bound::atMost, 2.0 } },
        { .report = report });
}
