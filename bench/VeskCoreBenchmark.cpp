// Frames per second of the bridge's frame loop with its per-frame work (frame packet, occlusion map,
// extended view, audio), against the library's own frame loop on the same cartridge, and their ratio, of
// turns taken in alternation.
#include "VeskCore/VeskCore.h"
#include "VeskCore/VeskExtendedView.h"
#include "VeskCore/internal/Mgba.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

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

// The bridge's frame loop on the test cartridge, extended view configured; none when it does not load.
class BridgeLoop {
public:
    BridgeLoop()
        : m_handle(vesk_core_create())
    {
        const std::vector<std::uint8_t> rom = cartridgeImage();
        const std::vector<std::uint8_t> save(veskcore::testcartridge::saveSize, 0xFF);
        if (!m_handle
            || vesk_core_load(m_handle, rom.data(), rom.size(), save.data(), save.size()) != VESK_RESULT_OK)
            return;
        vesk_core_run_frame(m_handle);
        vesk_core_copy_frame(m_handle, m_packet.get());
        m_ready = vesk_core_configure_extended_view(m_handle, m_packet->generation,
                      VESK_EXTENDED_VIEW_MAX_HORIZONTAL, VESK_EXTENDED_VIEW_MAX_HORIZONTAL,
                      VESK_EXTENDED_VIEW_MAX_VERTICAL, VESK_EXTENDED_VIEW_MAX_VERTICAL)
            == VESK_RESULT_OK;
    }
    ~BridgeLoop() { vesk_core_destroy(&m_handle); }
    BridgeLoop(const BridgeLoop&) = delete;
    BridgeLoop& operator=(const BridgeLoop&) = delete;

    bool ready() const { return m_ready; }

    void frame()
    {
        vesk_core_run_frame(m_handle);
        vesk_core_copy_frame(m_handle, m_packet.get());
        vesk_core_read_audio(m_handle, m_audio.data(), audioFrames);
        vesk_core_borrow_extended_frame(m_handle, &m_extended);
        benchmark::DoNotOptimize(m_packet->sequence);
    }

private:
    VeskCore* m_handle;
    std::unique_ptr<VeskFramePacket> m_packet = std::make_unique<VeskFramePacket>();
    std::vector<std::int16_t> m_audio = std::vector<std::int16_t>(2 * audioFrames);
    VeskExtendedFrame m_extended {};
    bool m_ready = false;
};

// The library's own frame loop on the same cartridge and save, as its frontends run it.
class LibraryLoop {
public:
    LibraryLoop()
    {
        static mLogger quiet { discard, nullptr };
        mLogSetDefaultLogger(&quiet);
        m_core->init(m_core);
        mCoreInitConfig(m_core, nullptr);
        mCoreConfigSetDefaultIntValue(&m_core->config, "skipBios", 1);
        mCoreLoadForeignConfig(m_core, &m_core->config);
        m_core->setVideoBuffer(m_core, m_video.data(), VESK_SCREEN_WIDTH);
        m_core->loadROM(m_core, VFileFromConstMemory(m_rom.data(), m_rom.size()));
        m_core->loadSave(m_core, VFileFromMemory(m_save.data(), m_save.size()));
        m_core->reset(m_core);
    }
    ~LibraryLoop()
    {
        mCoreConfigDeinit(&m_core->config);
        m_core->deinit(m_core);
    }
    LibraryLoop(const LibraryLoop&) = delete;
    LibraryLoop& operator=(const LibraryLoop&) = delete;

    void frame()
    {
        m_core->runFrame(m_core);
        benchmark::DoNotOptimize(m_video.front());
    }

private:
    std::vector<std::uint8_t> m_rom = cartridgeImage();
    std::vector<std::uint8_t> m_save = std::vector<std::uint8_t>(veskcore::testcartridge::saveSize, 0xFF);
    std::vector<color_t> m_video = std::vector<color_t>(VESK_SCREEN_WIDTH * VESK_SCREEN_HEIGHT);
    mCore* m_core = GBACoreCreate();
};

// Both loops advance the same game in step, a turn of frames each in alternation; the ratio is of the
// library's time over the bridge's, the bridge's frames per second over the library's.
void BridgeAgainstLibrary(benchmark::State& state)
{
    constexpr int framesPerTurn = 60;
    constexpr int pairs = 25;
    BridgeLoop bridge;
    LibraryLoop library;
    if (!bridge.ready()) {
        state.SkipWithError("the cartridge does not load in the bridge, or its extended view is refused");
        return;
    }
    const auto turn = [](auto& loop) {
        return [&loop] {
            return benchverdict::secondsOf([&] {
                for (int frame = 0; frame < framesPerTurn; ++frame)
                    loop.frame();
            });
        };
    };
    for (auto _ : state)
        benchverdict::countPairs(
            state, "ratio", benchverdict::timeInPairs(pairs, turn(library), turn(bridge)));
}
BENCHMARK(BridgeAgainstLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit(
            "bridge frames per second / library frames per second, median of the pairs",
            "BridgeAgainstLibrary", "ratio", benchverdict::Bound::atLeast, 0.8) });
}
