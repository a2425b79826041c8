// The world renderer drawing 32 remote players with followers and name tags into the overlay, against one
// bridge frame of the test cartridge, and their ratio: the overlay is drawn once for every presented frame.
#include "PrylWorld/tests/GoldenScene.hpp"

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

// Keeps each benchmark's seconds per item so that the ratio can be printed after both ran.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (const auto items = run.counters.find("items_per_second"); items != run.counters.end())
                perSecond[run.benchmark_name()] = items->second.value;
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> perSecond;
};

} // namespace

BENCHMARK(renderOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(bridgeFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double overlays = reporter.perSecond["renderOverlay"];
    const double frames = reporter.perSecond["bridgeFrame"];
    if (overlays > 0 && frames > 0)
        std::printf(
            "time of one overlay of %zu players / time of one bridge frame: %.3f (aim: at most 0.25)\n",
            players, frames / overlays);
    return 0;
}
