// What the nuzlocke owner's 12 ms drain costs the playing app: the process's CPU time while the recovery
// cartridge plays for a while in real time, bound to an owner that polls it, against the same game without
// a run. extraCoreShare is the difference as a share of one core (aim: at most 0.02); ratio is run / plain.
// Beside them, drainCoreShare leaves out the run-rules hooks: the polling game against the same game bound
// to its owner but not polled.
#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"
#include "VeskCore/tests/RecoveryCartridge.hpp"
#include "VeskCore/tests/cartridge/RandomizerTables.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/service/tests/DeviceClientFixture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr auto playedFor = std::chrono::seconds(2);
constexpr int rounds = 5;

double processCPUSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const std::vector<std::uint8_t>& runROM()
{
    static const auto& rom = []() -> const std::vector<std::uint8_t>& {
        const auto& image = veskcore::testing::recoveryRom();
        veskcore::addRandomizerProfile(veskcore::testcartridge::randomProfileOf(platform::sha1(image)));
        // The test cartridge's species n is national number n, and three lines of three evolve.
        prylfeatures::standInNuzlockeCartridge(platform::sha1Hex(image),
            { .national = veskcore::testcartridge::speciesToNationalOffset,
                .evolutions = veskcore::testcartridge::evolutionsOffset,
                .families = 386 - 6 });
        return image;
    }();
    return rom;
}

// A nuzlocke character joined over the service fake, as the owner's tests have it.
class JoinedRun : public fakeservice::DeviceClientEndToEndTest {
public:
    JoinedRun()
    {
        SetUp();
        red.nuzlockeFlag = true;
        red.seedVersion = 1;
        red.rulesVersion = 1;
        red.rom = platform::sha1Hex(runROM());
        red.saveRevision = 1;
        fake.devices().nuzlocke.rules().acceptSave(red.id, 1, { 25 });
    }

    std::shared_ptr<quorhost::QuorNuzlockeRunOwner> makeOwner()
    {
        return quorhost::QuorNuzlockeRunOwner::create(
            red, account, folder.path(), [] { return true; }, false);
    }

private:
    void TestBody() override { }
    testsupport::TemporaryFolder folder;
};

enum class Played { plain, bound, polled };

// The CPU seconds of the process while the game plays for `playedFor`: without a run, bound to its owner, or
// bound and polled.
double playedCPUSeconds(Played played)
{
    JoinedRun joined;
    auto game = std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    std::shared_ptr<quorhost::QuorNuzlockeRunOwner> owner;
    std::optional<std::vector<std::uint8_t>> seed;
    if (played != Played::plain) {
        owner = joined.makeOwner();
        seed = testsupport::runTask(owner->seedBeforeLoad(platform::sha1Hex(runROM())));
    }
    testsupport::runTask(game->load(
        runROM(), prylruntime::Bytes(veskcore::testcartridge::saveSize, 0xFF), std::nullopt, seed));
    const auto identity = testsupport::runTask(game->cartridgeIdentity());
    if (owner)
        testsupport::runTask(owner->prepareNative(game, identity, prylcore::CartridgeImage(runROM())));
    testsupport::runTask(game->resume());
    if (played == Played::polled)
        owner->startPolling();
    const double before = processCPUSeconds();
    const auto end = std::chrono::steady_clock::now() + playedFor;
    testsupport::waitUntil([&] { return std::chrono::steady_clock::now() >= end; }, playedFor * 2);
    const double spent = processCPUSeconds() - before;
    if (owner)
        testsupport::runTask(owner->stopPolling());
    testsupport::runTask(game->stop());
    return spent;
}

using benchverdict::median;

void NuzlockeDrainCost(benchmark::State& state)
{
    // Interleaved rounds, so that a busy machine slows each kind of game alike.
    std::vector<double> plain, bound, polled;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            plain.push_back(playedCPUSeconds(Played::plain));
            bound.push_back(playedCPUSeconds(Played::bound));
            polled.push_back(playedCPUSeconds(Played::polled));
        }
    }
    // Each round's games against each other: the medians of the rounds' differences and ratios.
    std::vector<double> extra, drain, ratios;
    for (std::size_t round = 0; round < polled.size(); ++round) {
        extra.push_back(polled[round] - plain[round]);
        drain.push_back(polled[round] - bound[round]);
        ratios.push_back(polled[round] / plain[round]);
    }
    const double wall = std::chrono::duration<double>(playedFor).count();
    state.counters["plainCoreShare"] = median(plain) / wall;
    state.counters["runCoreShare"] = median(polled) / wall;
    state.counters["extraCoreShare"] = median(extra) / wall;
    state.counters["drainCoreShare"] = median(drain) / wall;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(NuzlockeDrainCost)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit("extra share of one core the run costs", "NuzlockeDrainCost", "extraCoreShare",
        Bound::atMost, 0.02) };
}
