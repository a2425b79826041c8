// Frames per second of the bridge running a randomized nuzlocke game (the randomizer applied at load and
// the run-rules layer attached with its hooks, so every frame runs in slices that could stop inside it)
// against the plain bridge on the same cartridge, and their ratio (aim: at least 0.9).
#include "VeskCore/VeskCore.h"
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::array<std::uint8_t, 32> benchmarkSeed { 0x5E, 0xED, 1, 2, 3, 4, 5, 6, 7, 8, 9 };

// The test cartridge, known to the randomizer by its tables and to the run rules by its hook sites.
const std::vector<std::uint8_t>& profiledCartridge()
{
    static const std::vector<std::uint8_t> rom = [] {
        std::vector<std::uint8_t> image
            = veskcore::testcartridge::readImage(veskcore::testcartridge::imagePath);
        veskcore::addRandomizerProfile(veskcore::testcartridge::randomProfileOf(platform::sha1(image)));
        veskcore::addRunRulesRow(veskcore::testcartridge::runRulesRowOf(image));
        return image;
    }();
    return rom;
}

VeskCore* loadedCore(bool nuzlocke)
{
    const std::vector<std::uint8_t>& rom = profiledCartridge();
    VeskCore* handle = vesk_core_create();
    if (!handle) {
        return nullptr;
    }
    if (nuzlocke && vesk_core_configure_randomizer(handle, benchmarkSeed.data(), benchmarkSeed.size()) != 0) {
        vesk_core_destroy(&handle);
        return nullptr;
    }
    if (vesk_core_load(handle, rom.data(), rom.size(), nullptr, 0) != VESK_RESULT_OK
        || (nuzlocke
            && (handle->randomizer.applied != 1
                || vesk_core_nuzlocke_attach(handle, handle->packet.generation) != VESK_RESULT_OK))) {
        vesk_core_destroy(&handle);
        return nullptr;
    }
    return handle;
}

void runFrames(benchmark::State& state, bool nuzlocke)
{
    VeskCore* handle = loadedCore(nuzlocke);
    if (!handle) {
        state.SkipWithError("the cartridge does not load");
        return;
    }
    auto packet = std::make_unique<VeskFramePacket>();
    for (auto _ : state) {
        if (vesk_core_run_frame(handle) != VESK_RESULT_OK) {
            state.SkipWithError("a frame failed");
            break;
        }
        vesk_core_copy_frame(handle, packet.get());
        benchmark::DoNotOptimize(packet->sequence);
    }
    state.SetItemsProcessed(state.iterations());
    vesk_core_destroy(&handle);
}

void plainBridgeFrames(benchmark::State& state)
{
    runFrames(state, false);
}

void randomizedNuzlockeFrames(benchmark::State& state)
{
    runFrames(state, true);
}

} // namespace

BENCHMARK(plainBridgeFrames)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);
BENCHMARK(randomizedNuzlockeFrames)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);

// Repeated and interleaved, so that a busy machine slows both alike; the ratio is of the medians.
int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv,
        { benchverdict::timeRatioLimit("randomized nuzlocke bridge / plain bridge frames per second",
            "plainBridgeFrames", "randomizedNuzlockeFrames", benchverdict::Bound::atLeast, 0.9) },
        { .rounds = 9 });
}
