// The world renderer drawing 32 remote players with followers and name tags into the overlay, against one
// bridge frame of the test cartridge, and their ratio: the overlay is drawn once for every presented frame.
#include "PrylWorld/tests/GoldenScene.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using prylworld::WorldRenderer;
using prylworld::testing::GoldenScene;

constexpr std::size_t players = 32;
constexpr double frameSeconds = 1.0 / 60.0;

GoldenScene& scene()
{
    static GoldenScene shared;
    return shared;
}

// Overlays and bridge frames in alternation, a turn of frames each: the ratio of their times.
void OverlayAgainstFrame(benchmark::State& state)
{
    constexpr int framesPerTurn = 60;
    constexpr int pairs = 25;
    WorldRenderer renderer = scene().renderer(WorldRenderer::VisibilityPolicy::persistentActors);
    WorldRenderer::Input input = scene().crowd(players, 10.0);
    const auto overlays = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame) {
                benchmark::DoNotOptimize(renderer.render(input));
                input.at += frameSeconds;
            }
        });
    };
    const auto frames = [] {
        return benchverdict::secondsOf([] {
            for (int frame = 0; frame < framesPerTurn; ++frame)
                scene().runFrame();
        });
    };
    for (auto _ : state)
        benchverdict::countPairs(state, "ratio", benchverdict::timeInPairs(pairs, overlays, frames));
}

} // namespace

BENCHMARK(OverlayAgainstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit("time of one overlay of " + std::to_string(players)
                + " players / time of one bridge frame, median of the pairs",
            "OverlayAgainstFrame", "ratio", benchverdict::Bound::atMost, 0.25) });
}
