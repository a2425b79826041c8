// Frames per second of the bridge's frame loop with its per-frame work (frame packet, occlusion map,
// extended view, audio), against the library's own frame loop on the same cartridge, and their ratio.
#include "VeskCore/VeskCore.h"
#include "VeskCore/VeskExtendedView.h"
#include "VeskCore/internal/Mgba.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t audioFrames = 2048;

std::vector<std::uint8_t> cartridgeImage()
{
    return veskcore::testcartridge::readImage(veskcore::testcartridge::imagePath);
}

void discard(mLogger*, int, mLogLevel, const char*, va_list)
{
}

void bridgeFrames(benchmark::State& state)
{
    const std::vector<std::uint8_t> rom = cartridgeImage();
    const std::vector<std::uint8_t> save(veskcore::testcartridge::saveSize, 0xFF);
    VeskCore* handle = vesk_core_create();
    if (!handle
        || vesk_core_load(handle, rom.data(), rom.size(), save.data(), save.size()) != VESK_RESULT_OK) {
        state.SkipWithError("the cartridge does not load");
        vesk_core_destroy(&handle);
        return;
    }
    auto packet = std::make_unique<VeskFramePacket>();
    std::vector<std::int16_t> audio(2 * audioFrames);
    vesk_core_run_frame(handle);
    vesk_core_copy_frame(handle, packet.get());
    if (vesk_core_configure_extended_view(handle, packet->generation, VESK_EXTENDED_VIEW_MAX_HORIZONTAL,
            VESK_EXTENDED_VIEW_MAX_HORIZONTAL, VESK_EXTENDED_VIEW_MAX_VERTICAL,
            VESK_EXTENDED_VIEW_MAX_VERTICAL)
        != VESK_RESULT_OK) {
        state.SkipWithError("the extended view cannot be configured");
        vesk_core_destroy(&handle);
        return;
    }
    VeskExtendedFrame extended {};
    for (auto _ : state) {
        vesk_core_run_frame(handle);
        vesk_core_copy_frame(handle, packet.get());
        vesk_core_read_audio(handle, audio.data(), audioFrames);
        vesk_core_borrow_extended_frame(handle, &extended);
        benchmark::DoNotOptimize(packet->sequence);
    }
    state.SetItemsProcessed(state.iterations());
    vesk_core_destroy(&handle);
}

void libraryFrames(benchmark::State& state)
{
    static mLogger quiet { discard, nullptr };
    mLogSetDefaultLogger(&quiet);
    std::vector<std::uint8_t> rom = cartridgeImage();
    std::vector<std::uint8_t> save(veskcore::testcartridge::saveSize, 0xFF);
    std::vector<color_t> video(VESK_SCREEN_WIDTH * VESK_SCREEN_HEIGHT);
    mCore* core = GBACoreCreate();
    core->init(core);
    mCoreInitConfig(core, nullptr);
    mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
    mCoreLoadForeignConfig(core, &core->config);
    core->setVideoBuffer(core, video.data(), VESK_SCREEN_WIDTH);
    core->loadROM(core, VFileFromConstMemory(rom.data(), rom.size()));
    core->loadSave(core, VFileFromMemory(save.data(), save.size()));
    core->reset(core);
    for (auto _ : state) {
        core->runFrame(core);
        benchmark::DoNotOptimize(video.front());
    }
    state.SetItemsProcessed(state.iterations());
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
}

} // namespace

BENCHMARK(bridgeFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(libraryFrames)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv,
        { benchverdict::timeRatioLimit("bridge frames per second / library frames per second",
            "libraryFrames", "bridgeFrames", benchverdict::Bound::atLeast, 0.8) });
}
