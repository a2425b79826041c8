// Frames per second of the link battle pair stepping both games in lockstep over the emulated link, against
// two unlinked cores of the same cartridge run one after the other, in turns taken in alternation, and their
// ratio. Then the app's battle
// run as the battle screen drives it: the ticker's thread ticking the lockstep battle sixty times a second,
// its sound played, each tick's picture shown and the peer's key words answered on the main thread, for a
// fixed span; its ticks per second (aim: 60, sustained) and the CPU time a tick spends per battle frame
// against the pair's own step (aim: at most 1.2). Run it on two cores: `taskset -c 2,3`.
#include "QuorHost/battle/BattleTick.hpp"
#include "QuorHost/battle/BattleTicker.hpp"
#include "QuorHost/battle/QuorBattleStage.hpp"
#include "VeskCore/battle/QuorBattle.h"
#include "VeskCore/internal/Mgba.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include "PrylRuntime/session/AudioPlayback.hpp"
#include "PrylRuntime/session/battle/LockstepBattle.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace cartridge = veskcore::linkbattlecartridge;

void discardBattleLog(mLogger*, int, mLogLevel, const char*, va_list)
{
}

// Two cores of the battle cartridge, not linked, run one after the other.
class UnlinkedCores {
public:
    UnlinkedCores()
    {
        static mLogger quiet { discardBattleLog, nullptr };
        mLogSetDefaultLogger(&quiet);
        const std::vector<std::uint8_t>& rom = cartridge::battleImage();
        for (std::size_t index = 0; index < 2; ++index) {
            m_video[index].resize(QUOR_BATTLE_WIDTH * QUOR_BATTLE_HEIGHT);
            mCore* core = GBACoreCreate();
            core->init(core);
            mCoreInitConfig(core, nullptr);
            mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
            mCoreLoadForeignConfig(core, &core->config);
            core->setVideoBuffer(core, m_video[index].data(), QUOR_BATTLE_WIDTH);
            core->loadROM(core, VFileMemChunk(rom.data(), rom.size()));
            core->loadSave(core, VFileMemChunk(nullptr, 0x20000));
            core->reset(core);
            m_cores[index] = core;
        }
    }
    ~UnlinkedCores()
    {
        for (mCore* core : m_cores) {
            mCoreConfigDeinit(&core->config);
            core->deinit(core);
        }
    }
    UnlinkedCores(const UnlinkedCores&) = delete;
    UnlinkedCores& operator=(const UnlinkedCores&) = delete;

    void frame()
    {
        for (mCore* core : m_cores)
            core->runFrame(core);
        benchmark::DoNotOptimize(m_video[0].front());
    }

private:
    std::array<std::vector<color_t>, 2> m_video;
    std::array<mCore*, 2> m_cores {};
};

// The linked pair and two unlinked cores of the same cartridge, a turn of frames each in alternation: the
// unlinked cores' time over the pair's is the pair's frames per second over theirs. Both games of the pair
// keep exchanging words every frame; nobody presses A, so the battle never ends.
void LinkedAgainstUnlinked(benchmark::State& state)
{
    constexpr int framesPerTurn = 30;
    constexpr int pairs = 25;
    const auto packet = cartridge::battlePacket(0, 0);
    if (quor_battle_open(cartridge::battleImageFile().c_str(), packet.data()) != 0) {
        state.SkipWithError("the battle does not open");
        return;
    }
    UnlinkedCores unlinked;
    bool running = true;
    const auto linkedFrames = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame)
                running = running && quor_battle_step(0, 0) == QUOR_BATTLE_RUNNING;
        });
    };
    const auto unlinkedFrames = [&] {
        return benchverdict::secondsOf([&] {
            for (int frame = 0; frame < framesPerTurn; ++frame)
                unlinked.frame();
        });
    };
    for (auto _ : state) {
        const auto times = benchverdict::timeInPairs(pairs, unlinkedFrames, linkedFrames);
        if (!running) {
            state.SkipWithError("the battle stopped running");
            break;
        }
        benchverdict::countPairs(state, "ratio", times);
    }
    quor_battle_close();
}

using Clock = std::chrono::steady_clock;
using prylruntime::LockstepBattle;

constexpr auto battleRunSpan = std::chrono::seconds(30);
// As the service sets a match up.
constexpr int inputDelay = 3;
constexpr int reportEvery = 60;
constexpr int wordsPerExchange = 120;
constexpr double tickSeconds = 1.0 / 60.0;

double threadCPUSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What the ticker's thread saw of its ticks; read once the ticker has been joined.
struct TickRecord {
    std::vector<Clock::time_point> starts;
    double cpuSeconds = 0;
};

// The peer plays as fast as this device: every word this device sends is answered by the peer's word for the
// same frame (no keys), and acknowledged, as the key exchange does.
void answerAsPeer(LockstepBattle& battle)
{
    const auto outgoing = battle.outgoing(wordsPerExchange);
    if (outgoing.keys.empty())
        return;
    battle.receivePeer(outgoing.from, std::vector<int>(outgoing.keys.size(), 0));
    battle.acknowledge(outgoing.from + int(outgoing.keys.size()));
}

// CPU time a frame of the pair's own step takes on this thread, over `frames` frames stepped back to back,
// or `paced` one every sixtieth of a second as the battle run steps them, its caches gone cold in between.
double pairStepCPU(int frames, bool paced)
{
    const auto packet = cartridge::battlePacket(0, 0);
    if (quor_battle_open(cartridge::battleImageFile().c_str(), packet.data()) != 0)
        return 0;
    double cpuSeconds = 0;
    auto next = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        if (paced) {
            next += std::chrono::nanoseconds(16'666'667);
            std::this_thread::sleep_until(next);
        }
        const double cpu = threadCPUSeconds();
        quor_battle_step(0, 0);
        cpuSeconds += threadCPUSeconds() - cpu;
    }
    quor_battle_close();
    return cpuSeconds / frames;
}

// One span of the app's battle run: its ticks, the frames the battle stepped and what the ticks cost.
struct BattleSpan {
    TickRecord record;
    std::uint32_t frames = 0;
    int waitingTicks = 0;
    std::uint64_t underruns = 0;
    bool running = false;
};

BattleSpan runBattleSpan(std::chrono::milliseconds span)
{
    BattleSpan run;
    LockstepBattle battle(cartridge::battleImageFile(), cartridge::battlePacket(0, 0), 0, inputDelay,
        reportEvery, quorhost::battleUptime());
    prylruntime::AudioPlayback sound([&battle] { return battle.audioChunks(); });
    sound.start();
    QObject mainThread;
    quorhost::QuorBattlePicture picture;
    run.record.starts.reserve(std::size_t(std::chrono::duration<double>(span).count() * 120));
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    auto ticker = std::make_unique<quorhost::BattleTicker>([&] {
        run.record.starts.push_back(Clock::now());
        const double cpu = threadCPUSeconds();
        auto tick = quorhost::BattleTick::run(battle, quorhost::battleUptime());
        run.record.cpuSeconds += threadCPUSeconds() - cpu;
        QMetaObject::invokeMethod(
            &mainThread,
            [&, tick = std::move(tick)] {
                if (tick.picture)
                    picture.setImage(quorhost::battleImage(*tick.picture));
                run.waitingTicks += tick.waiting ? 1 : 0;
                answerAsPeer(battle);
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    ticker.reset();
    sound.stop();
    run.running = battle.status().kind == LockstepBattle::Status::Kind::running;
    run.frames = quor_battle_frame();
    run.underruns = sound.snapshot().underrunEvents;
    battle.close();
    return run;
}

// The run goes in spans, the pair's own step timed before and after each: this machine's speed drifts
// over seconds, so each span's ticks are set against the step timed around them, and the median taken. The
// step is timed paced as the ticks are, which is what a tick adds to, and back to back, its best case.
void appBattleRun(benchmark::State& state)
{
    constexpr int spans = 6;
    // As many frames as a span steps, from the battle's start as a span's are: early frames cost otherwise.
    constexpr int pairFrames = int(std::chrono::seconds(battleRunSpan).count() * 60 / spans);
    struct Step {
        double paced = 0;
        double backToBack = 0;
        bool valid() const { return paced > 0 && backToBack > 0; }
    };
    const auto stepNow = [] {
        return Step { pairStepCPU(pairFrames, true), pairStepCPU(pairFrames, false) };
    };
    for (auto _ : state) {
        std::vector<double> overPaced;
        std::vector<double> overBackToBack;
        double spanSeconds = 0;
        double cpuSeconds = 0;
        std::size_t ticks = 0;
        std::uint64_t frames = 0;
        std::uint64_t underruns = 0;
        int lateTicks = 0;
        int waitingTicks = 0;
        Step before = stepNow();
        for (int index = 0; index < spans; ++index) {
            const BattleSpan run = runBattleSpan(battleRunSpan / spans);
            const Step after = stepNow();
            const auto& starts = run.record.starts;
            if (!run.running || starts.size() < 2 || run.frames == 0 || !before.valid() || !after.valid()) {
                state.SkipWithError("the battle stopped or never ticked");
                return;
            }
            // A tick started later than one tick after its time means the ticker fell behind its sixty a
            // second.
            for (std::size_t tick = 0; tick < starts.size(); ++tick) {
                const double due = double(tick) * tickSeconds;
                const double started = std::chrono::duration<double>(starts[tick] - starts.front()).count();
                lateTicks += started - due > tickSeconds ? 1 : 0;
            }
            spanSeconds += std::chrono::duration<double>(starts.back() - starts.front()).count();
            ticks += starts.size() - 1;
            frames += run.frames;
            cpuSeconds += run.record.cpuSeconds;
            underruns += run.underruns;
            waitingTicks += run.waitingTicks;
            const double tickPerFrame = run.record.cpuSeconds / run.frames;
            overPaced.push_back(tickPerFrame / ((before.paced + after.paced) / 2));
            overBackToBack.push_back(tickPerFrame / ((before.backToBack + after.backToBack) / 2));
            before = after;
        }
        state.counters["ticks_per_second"] = double(ticks) / spanSeconds;
        state.counters["late_ticks"] = lateTicks;
        state.counters["frames_per_second"] = double(frames) / spanSeconds;
        state.counters["tick_cpu_per_frame"] = cpuSeconds / double(frames);
        state.counters["tick_over_paced_step"] = benchverdict::median(overPaced);
        state.counters["tick_over_back_to_back_step"] = benchverdict::median(overBackToBack);
        state.counters["waiting_ticks"] = waitingTicks;
        state.counters["audio_underruns"] = double(underruns);
    }
}

} // namespace

BENCHMARK(LinkedAgainstUnlinked)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(appBattleRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The battle run's sound, ticks and pictures meet on the main thread's event loop, as in the app.
    QCoreApplication application(argc, argv);
    const auto report = [](const benchverdict::Figures& figures) {
        const auto run = [&](const char* name) { return figures.counter("appBattleRun", name).value_or(0); };
        if (!figures.counter("appBattleRun", "ticks_per_second"))
            return;
        std::printf(
            "battle run, ticks per second: %.2f, %.0f ticks started over a tick late, %.2f battle frames "
            "a second, %.0f ticks waiting on the peer, %.0f sound underruns\n",
            run("ticks_per_second"), run("late_ticks"), run("frames_per_second"), run("waiting_ticks"),
            run("audio_underruns"));
        // All in CPU time, the step timed around each span of the run on the same cores.
        std::printf(
            "battle run, tick / pair's own step, CPU time per battle frame: %.3f against the step "
            "paced as the ticks are, %.3f against it back to back; medians of the run's spans, %.1f us "
            "a frame over the whole run\n",
            run("tick_over_paced_step"), run("tick_over_back_to_back_step"), run("tick_cpu_per_frame") * 1e6);
    };
    using benchverdict::Bound;
    return benchverdict::run(argc, argv,
        { benchverdict::counterLimit(
              "linked pair / two unlinked cores, frames per second, median of the pairs",
              "LinkedAgainstUnlinked", "ratio", Bound::atLeast, 0.8),
            // 60 ticks a second sustained: none started late.
            benchverdict::counterLimit(
                "battle run, ticks started over a tick late", "appBattleRun", "late_ticks", Bound::atMost, 0),
            benchverdict::counterLimit("battle run, tick / pair's own step paced as the ticks are",
                "appBattleRun", "tick_over_paced_step", Bound::atMost, 1.2) },
        { .report = report });
}
