// The emulator session's costs, each as a ratio measured in one run:
// - throughput: frames per second of a session advancing the test cartridge unpaced (reserved batches:
//   every frame captured with its memory and published, the display side taking frames) against the bare
//   bridge loop (run, copy the packet, read audio) on the same cartridge, in turns taken in alternation; a
//   median of the pairs' ratios of at least 0.9 is expected;
// - round trip: the median time of a request sent and answered on the main thread while the game runs
//   at 60 Hz, as a fraction of one frame; below 1 is expected.
#include "PrylRuntime/session/EmulatorSession.hpp"

#include "VeskCore/VeskCore.h"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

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

Bytes cartridgeImage()
{
    std::ifstream file(cartridge::imagePath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

constexpr int turnBatches = 8;
constexpr int framesPerTurn = turnBatches * GuardedInputBatch::maximumFrames;

// The bare bridge loop on the cartridge.
class BareLoop {
public:
    explicit BareLoop(const Bytes& rom)
        : m_core(vesk_core_create())
    {
        vesk_core_load(m_core, rom.data(), rom.size(), nullptr, 0);
    }
    ~BareLoop() { vesk_core_destroy(&m_core); }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;

    // The seconds of one turn's frames.
    double turn()
    {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame) {
                vesk_core_run_frame(m_core);
                vesk_core_copy_frame(m_core, m_packet.get());
                vesk_core_read_audio(m_core, m_audio.data(), 8192);
                benchmark::DoNotOptimize(m_packet->sequence);
            }
        });
    }

private:
    VeskCore* m_core;
    std::unique_ptr<VeskFramePacket> m_packet = std::make_unique<VeskFramePacket>();
    std::vector<std::int16_t> m_audio = std::vector<std::int16_t>(2 * 8192);
};

// A session advancing the cartridge unpaced in reserved batches, the display side taking every frame it
// can while the emulator thread runs.
class SessionLoop {
public:
    explicit SessionLoop(const Bytes& rom)
        : m_session(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware)
    {
        const auto identity = startSession(m_session, rom);
        m_reservation = testsupport::runTask(m_session.reserveInput(identity.generation, identity.romSHA1));
        m_sequence = testsupport::runTask(m_session.captureReservedMemory(m_reservation)).frameSequence;
        m_display = std::thread([this] {
            while (m_running) {
                benchmark::DoNotOptimize(m_session.takePresentationFrame());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~SessionLoop()
    {
        m_running = false;
        m_display.join();
    }
    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;

    // The seconds of one turn's batches, each sent ahead of the answers to those before it so that the
    // emulator thread never waits for the caller; all are answered by the end of the turn.
    double turn()
    {
        return benchverdict::secondsOf([&] {
            std::deque<QCoro::Task<ReservedEmulatorSnapshot>> sent;
            for (int batch = 0; batch < turnBatches; ++batch) {
                sent.push_back(advance());
                m_sequence += GuardedInputBatch::maximumFrames;
            }
            while (!sent.empty()) {
                testsupport::runTask(std::move(sent.front()));
                sent.pop_front();
            }
        });
    }

private:
    QCoro::Task<ReservedEmulatorSnapshot> advance()
    {
        static const std::vector<std::uint8_t> magic { 0x54, 0x45, 0x4C, 0x4C };
        GuardedInputBatch batch(m_sequence, { prylcore::RAMExpectation(cartridge::magicAddress, magic) },
            prylcore::KeyScript(
                { prylcore::KeyScriptStep(prylcore::GBAKeys(), GuardedInputBatch::maximumFrames) },
                GuardedInputBatch::maximumFrames));
        return m_session.advanceReservedInput(std::move(batch), m_reservation);
    }

    EmulatorSession m_session;
    Reservation m_reservation;
    std::uint64_t m_sequence = 0;
    std::atomic<bool> m_running { true };
    std::thread m_display;
};

// The bare loop and the session advance the same game in step, a turn each in alternation; the bare loop's
// time over the session's is the session's frames per second over the bare loop's.
void SessionThroughput(benchmark::State& state)
{
    constexpr int pairs = 15;
    const Bytes rom = cartridgeImage();
    BareLoop bare(rom);
    SessionLoop session(rom);
    for (auto _ : state)
        benchverdict::countPairs(state, "ratio",
            benchverdict::timeInPairs(
                pairs, [&] { return bare.turn(); }, [&] { return session.turn(); }));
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
        double middle = benchverdict::median(std::move(roundTrips));
        state.counters["medianMilliseconds"] = middle * 1000;
        state.counters["ratio"] = middle * 60.0; // of one 60 Hz frame
    }
}
BENCHMARK(SessionRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit("session / bare bridge frames per second, median of the pairs", "SessionThroughput",
                 "ratio", Bound::atLeast, 0.9),
        counterLimit("round trip while the game runs, in 60 Hz frames", "SessionRoundTrip", "ratio",
            Bound::atMost, 1.0) };
}
