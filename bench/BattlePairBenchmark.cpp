// Frames per second of the link battle pair stepping both games in lockstep over the emulated link, against
// two unlinked cores of the same cartridge run one after the other, and their ratio.
#include "VeskCore/battle/QuorBattle.h"
#include "VeskCore/internal/Mgba.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace cartridge = veskcore::linkbattlecartridge;

void discardBattleLog(mLogger*, int, mLogLevel, const char*, va_list)
{
}

// Both games keep exchanging words every frame; nobody presses A, so the battle never ends.
void linkedPairFrames(benchmark::State& state)
{
    const auto packet = cartridge::battlePacket(0, 0);
    if (quor_battle_open(cartridge::battleImageFile().c_str(), packet.data()) != 0) {
        state.SkipWithError("the battle does not open");
        return;
    }
    for (auto _ : state) {
        if (quor_battle_step(0, 0) != QUOR_BATTLE_RUNNING) {
            state.SkipWithError("the battle stopped running");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    quor_battle_close();
}

void unlinkedCoreFrames(benchmark::State& state)
{
    static mLogger quiet { discardBattleLog, nullptr };
    mLogSetDefaultLogger(&quiet);
    const std::vector<std::uint8_t>& rom = cartridge::battleImage();
    std::array<std::vector<color_t>, 2> video;
    std::array<mCore*, 2> cores {};
    for (std::size_t index = 0; index < 2; ++index) {
        video[index].resize(QUOR_BATTLE_WIDTH * QUOR_BATTLE_HEIGHT);
        mCore* core = GBACoreCreate();
        core->init(core);
        mCoreInitConfig(core, nullptr);
        mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
        mCoreLoadForeignConfig(core, &core->config);
        core->setVideoBuffer(core, video[index].data(), QUOR_BATTLE_WIDTH);
        core->loadROM(core, VFileMemChunk(rom.data(), rom.size()));
        core->loadSave(core, VFileMemChunk(nullptr, 0x20000));
        core->reset(core);
        cores[index] = core;
    }
    for (auto _ : state) {
        for (mCore* core : cores)
            core->runFrame(core);
        benchmark::DoNotOptimize(video[0].front());
    }
    state.SetItemsProcessed(state.iterations());
    for (mCore* core : cores) {
        mCoreConfigDeinit(&core->config);
        core->deinit(core);
    }
}

class MedianFramesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto items = run.counters.find("items_per_second");
            if (run.aggregate_name == "median" && items != run.counters.end())
                framesPerSecond[run.run_name.function_name] = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> framesPerSecond;
};

} // namespace

// Repeated, so that a busy machine slows both alike; the ratio is of the medians.
BENCHMARK(linkedPairFrames)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(unlinkedCoreFrames)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianFramesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double linked = reporter.framesPerSecond["linkedPairFrames"];
    const double unlinked = reporter.framesPerSecond["unlinkedCoreFrames"];
    if (linked > 0 && unlinked > 0) {
        std::printf("linked pair / two unlinked cores, frames per second: %.3f (aim: at least 0.8)\n",
            linked / unlinked);
    }
    benchmark::Shutdown();
    return 0;
}
