// The world renderer drawing 32 remote players with followers and name tags into the overlay, against one
// bridge frame of the test cartridge, and their ratio: the overlay is drawn once for every presented frame.
#include "PrylWorld/tests/GoldenScene.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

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

void renderOverlay(benchmark::State& state)
{
    WorldRenderer renderer = scene().renderer(WorldRenderer::VisibilityPolicy::persistentActors);
    WorldRenderer::Input input = scene().crowd(players, 10.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.render(input));
        input.at += frameSeconds;
    }
    state.SetItemsProcessed(state.iterations());
}

void bridgeFrame(benchmark::State& state)
{
    for (auto _ : state)
        scene().runFrame();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(renderOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(bridgeFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv,
        { benchverdict::timeRatioLimit(
            "time of one overlay of " + std::to_string(players) + " players / time of one bridge frame",
            "renderOverlay", "bridgeFrame", benchverdict::Bound::atMost, 0.25) });
}
