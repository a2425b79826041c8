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
#include "bench/verdict/PairedTimes.hpp"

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

// Both games advance in step, a turn of frames each in alternation: the plain game's time over the
// nuzlocke game's is the nuzlocke game's frames per second over the plain game's.
void NuzlockeAgainstPlain(benchmark::State& state)
{
    constexpr int framesPerTurn = 60;
    constexpr int pairs = 25;
    VeskCore* plain = loadedCore(false);
    VeskCore* nuzlocke = loadedCore(true);
    auto packet = std::make_unique<VeskFramePacket>();
    bool failed = !plain || !nuzlocke;
    const auto turn = [&](VeskCore*& handle) {
        return [&] {
            return benchverdict::secondsOf([&] {
                for (int frame = 0; frame < framesPerTurn && !failed; ++frame) {
                    failed = vesk_core_run_frame(handle) != VESK_RESULT_OK;
                    vesk_core_copy_frame(handle, packet.get());
                    benchmark::DoNotOptimize(packet->sequence);
                }
            });
        };
    };
    for (auto _ : state) {
        if (failed)
            break;
        const benchverdict::PairedTimes times = benchverdict::timeInPairs(pairs, turn(plain), turn(nuzlocke));
        if (!failed)
            benchverdict::countPairs(state, "ratio", times);
    }
    if (failed)
        state.SkipWithError("the cartridge does not load, or a frame failed");
    vesk_core_destroy(&plain);
    vesk_core_destroy(&nuzlocke);
}
BENCHMARK(NuzlockeAgainstPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit(
            "randomized nuzlocke bridge / plain bridge frames per second, median of the pairs",
            "NuzlockeAgainstPlain", "ratio", benchverdict::Bound::atLeast, 0.9) });
}
