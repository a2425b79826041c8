// The emulator session's costs, each as a ratio measured in one run:
// - throughput: frames per second of a session advancing the test cartridge unpaced (reserved batches:
//   every frame captured with its memory and published, the display side taking frames) against the bare
//   bridge loop (run, copy the packet, read audio) on the same cartridge, in alternating rounds each
//   reported, the first included; a median of at least 0.9 is expected;
// - round trip: the median time of a request sent and answered on the main thread while the game runs
//   at 60 Hz, as a fraction of one frame; below 1 is expected.
#include "PrylRuntime/session/EmulatorSession.hpp"

#include "VeskCore/VeskCore.h"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace prylruntime;
using Clock = std::chrono::steady_clock;
namespace cartridge = veskcore::testcartridge;

constexpr int measuredFrames = 3000;

Bytes cartridgeImage()
{
    std::ifstream file(cartridge::imagePath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

double bareBridgeFramesPerSecond(const Bytes& rom)
{
    VeskCore* core = vesk_core_create();
    vesk_core_load(core, rom.data(), rom.size(), nullptr, 0);
    auto packet = std::make_unique<VeskFramePacket>();
    std::vector<std::int16_t> audio(2 * 8192);
    auto start = Clock::now();
    for (int frame = 0; frame < measuredFrames; ++frame) {
        vesk_core_run_frame(core);
        vesk_core_copy_frame(core, packet.get());
        vesk_core_read_audio(core, audio.data(), 8192);
        benchmark::DoNotOptimize(packet->sequence);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    vesk_core_destroy(&core);
    return measuredFrames / seconds;
}

// A running session on the test cartridge, with its first frame captured.
EmulatorCartridgeIdentity startSession(EmulatorSession& session, const Bytes& rom)
{
    testsupport::runTask(session.load(rom));
    testsupport::runTask(session.resume());
    EmulatorCartridgeIdentity identity;
    testsupport::waitUntil([&] {
        identity = testsupport::runTask(session.cartridgeIdentity());
        return identity.lastFrameSequence.has_value();
    });
    return identity;
}

double sessionFramesPerSecond(const Bytes& rom)
{
    EmulatorSession session(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
    auto identity = startSession(session, rom);
    auto reservation = testsupport::runTask(session.reserveInput(identity.generation, identity.romSHA1));
    std::uint64_t sequence = testsupport::runTask(session.captureReservedMemory(reservation)).frameSequence;
    // The display side takes every frame it can while the emulator thread runs.
    std::atomic<bool> running { true };
    std::thread display([&] {
        while (running) {
            benchmark::DoNotOptimize(session.takePresentationFrame());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::vector<std::uint8_t> magic { 0x54, 0x45, 0x4C, 0x4C };
    auto advance = [&](std::uint64_t expectedSequence) {
        GuardedInputBatch batch(expectedSequence,
            { prylcore::RAMExpectation(cartridge::magicAddress, magic) },
            prylcore::KeyScript(
                { prylcore::KeyScriptStep(prylcore::GBAKeys(), GuardedInputBatch::maximumFrames) },
                GuardedInputBatch::maximumFrames));
        return session.advanceReservedInput(std::move(batch), reservation);
    };
    // Batches are sent ahead of their answers, so that the emulator thread never waits for the caller.
    constexpr int batches = measuredFrames / GuardedInputBatch::maximumFrames;
    constexpr int ahead = 8;
    std::deque<QCoro::Task<ReservedEmulatorSnapshot>> sent;
    auto start = Clock::now();
    for (int batch = 0; batch < batches; ++batch) {
        sent.push_back(advance(sequence + std::uint64_t(batch) * GuardedInputBatch::maximumFrames));
        if (sent.size() == ahead) {
            testsupport::runTask(std::move(sent.front()));
            sent.pop_front();
        }
    }
    while (!sent.empty()) {
        testsupport::runTask(std::move(sent.front()));
        sent.pop_front();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    running = false;
    display.join();
    return measuredFrames / seconds;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void SessionThroughput(benchmark::State& state)
{
    const Bytes rom = cartridgeImage();
    constexpr int rounds = 5;
    for (auto _ : state) {
        // Alternating rounds, each one reported, the first included: one-time work in either loop shows
        // in round 1, and the median is the ratio of the two loops rather than of the machine's load.
        std::vector<double> ratios;
        for (int round = 1; round <= rounds; ++round) {
            double bare = bareBridgeFramesPerSecond(rom);
            double session = sessionFramesPerSecond(rom);
            ratios.push_back(session / bare);
            std::string name = "round" + std::to_string(round);
            state.counters[name + "Bare"] = bare;
            state.counters[name + "Session"] = session;
            state.counters[name + "Ratio"] = ratios.back();
        }
        state.counters["ratio"] = median(ratios);
    }
}
BENCHMARK(SessionThroughput)->Iterations(1)->Unit(benchmark::kMillisecond);

void SessionRoundTrip(benchmark::State& state)
{
    const Bytes rom = cartridgeImage();
    EmulatorSession session(false, FrameDeliveryPolicy::ordered, EmulationCadence::display60Hz);
    startSession(session, rom);
    for (auto _ : state) {
        std::vector<double> roundTrips;
        for (int request = 0; request < 300; ++request) {
            auto sent = Clock::now();
            testsupport::runTask(session.cartridgeIdentity());
            roundTrips.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
            benchmark::DoNotOptimize(session.takePresentationFrame());
        }
        double middle = median(std::move(roundTrips));
        state.counters["medianMilliseconds"] = middle * 1000;
        state.counters["ratio"] = middle * 60.0; // of one 60 Hz frame
    }
}
BENCHMARK(SessionRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit("session / bare bridge frames per second, median of the rounds",
                 "SessionThroughput", "ratio", Bound::atLeast, 0.9),
        counterLimit("round trip while the game runs, in 60 Hz frames", "SessionRoundTrip", "ratio",
            Bound::atMost, 1.0) };
}
