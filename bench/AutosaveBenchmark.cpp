#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

#include "bench/MainThreadStall.hpp"
#include "bench/ServiceFloor.hpp"

#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

// One automatic save of a joined character's game against the service fake on 127.0.0.1: the player model
// plays the world cartridge through its online save hub, the save falls due, the scripted driver saves
// through the game's start menu, and the time is taken from the game's save (the model starts storing it)
// to the service's admission (the hub has the upload's receipt and the model has stopped saving). Its
// floor is the same number of journal appends and HTTPS round trips measured alone in the same run: the
// record files the save appended to the ordinary save journal, published again through the journal's disk
// layer into a folder of their own, and the requests the save sent, sent again through the same HTTPS
// client to the same fake. The appends and round trips are counted, not assumed: the journals' heads
// before and after, and every request the model's service clients start. Aim: autosave ÷ floor ≤ 3.
// Beside the ratio: where the save's own time went (before, during and after its requests), two costs the
// floor leaves out, measured alone: a read of the journal as each of its calls makes one, and the commit
// to the device's battery store; and the longest the main thread went without turning its event loop
// during a save, which must stay within a frame (16 ms) for the game to play on while it saves.
namespace {

using namespace quorhost::testing;
using benchfloor::Clock;
using quorhost::PlayerModel;
using Bytes = std::vector<std::uint8_t>;

constexpr int savedIterations = 12;

using benchfloor::median;
using benchfloor::RecordingHTTPClient;
using benchfloor::secondsSince;

// What one automatic save did between the start of storing the game's save and the service's admission.
struct SaveSpan {
    Clock::time_point started;
    Clock::time_point ended;
    double seconds = 0;
    std::uint64_t recordsBefore = 0;
    std::uint64_t recordsAfter = 0;
    std::size_t requestsBefore = 0;
    std::size_t requestsAfter = 0;
    double longestStallMs = 0;
    bool closed = false;
};

class AutosaveRun : public PlayerOnlineWorldTest {
public:
    AutosaveRun() { serviceHTTP = recorder; }
    void TestBody() override { }

    // Sets the game up, goes on from the new game's introduction and lets its first save enroll the
    // campaign; false when that failed.
    bool start()
    {
        SetUp();
        if (HasFatalFailure() || !goOnFromIntroduction() || !autosaveUntilHead(1)
            || !tickUntil(*player, [&] { return !player->saving(); }))
            return false;
        QObject::connect(player.get(), &PlayerModel::savingChanged, player.get(), [this] {
            if (player->saving()) {
                span = SaveSpan {};
                journalsBefore = journals();
                span.recordsBefore = journalsBefore.records();
                span.requestsBefore = recorder->sent.size();
                span.started = Clock::now();
                stall.start();
            } else {
                span.longestStallMs = stall.stop();
                span.ended = Clock::now();
                span.seconds = std::chrono::duration<double>(span.ended - span.started).count();
                span.requestsAfter = recorder->sent.size();
                journalsAfter = journals();
                span.recordsAfter = journalsAfter.records();
                span.closed = true;
            }
        });
        return true;
    }
    void finish() { TearDown(); }

    // What the player sees of the save, for a failure.
    std::string saveShown() const
    {
        if (!player)
            return "no player";
        return "status \"" + player->saveStatus().toStdString() + "\", message \""
            + player->message().toStdString() + "\"";
    }

    // Lets the next automatic save run as an ordinary upload; false when it did not reach the service.
    bool autosave()
    {
        span.closed = false;
        return autosaveUntilHead(*headRevision() + 1) && tickUntil(*player, [&] { return span.closed; });
    }

    // The records every journal of the character holds, read from their heads.
    benchfloor::JournalHeads journals() const
    {
        return benchfloor::JournalHeads(supportDirectory() / "Tellurim");
    }

    // Where the span's time went: before its first request started, waiting for requests, and after the
    // last one completed.
    std::array<double, 3> phases() const
    {
        const auto seconds = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double>(to - from).count();
        };
        if (span.requestsAfter == span.requestsBefore)
            return { span.seconds, 0, 0 };
        const auto& first = recorder->sent[span.requestsBefore];
        const auto& last = recorder->sent[span.requestsAfter - 1];
        double waiting = 0;
        for (std::size_t index = span.requestsBefore; index < span.requestsAfter; ++index)
            waiting += seconds(
                recorder->sent[index].started, recorder->sent[index].completed.value_or(span.ended));
        return { seconds(span.started, first.started), waiting,
            seconds(last.completed.value_or(span.ended), span.ended) };
    }

    // The record files of the span's appends.
    std::vector<benchfloor::JournalHeads::Appended> appendedRecords() const
    {
        return journalsAfter.appendedSince(journalsBefore);
    }

    // What the save's journal calls pay besides their appends: one read of the journal as it stands, by a
    // journal that keeps what it read last time, as the hub's does.
    double readJournalAlone(const Bytes& record)
    {
        if (!journalReader)
            journalReader = std::make_unique<prylsavecoordinator::OrdinarySaveJournal>(
                "file://" + (supportDirectory() / "Tellurim" / "OnlineSaves").string());
        const auto owner = pryltradestorage::OrdinarySaveRecord::decode(record).record.scope;
        const Clock::time_point started = Clock::now();
        journalReader->load(owner);
        return secondsSince(started);
    }

    // What storing the game's save on the device pays: the stored save committed again over the one
    // before it, to a store of the floor's own.
    double commitBatteryAlone()
    {
        prylruntime::BatterySaveStore store(folder.path() / "floor-saves");
        const prylruntime::BatterySaveImage image = storedBattery()->image;
        if (!store.load(rom()))
            store.commit({ prylruntime::BatterySaveImage(
                               rom(), Bytes(veskcore::worldcartridge::saveSize, 0xFF), std::nullopt),
                0, 0, std::nullopt });
        const std::string before = store.load(rom())->image.digest();
        const Clock::time_point started = Clock::now();
        store.commit({ image, 1, 0, before });
        return secondsSince(started);
    }

    std::optional<double> sendAlone() { return recorder->sendAgain(span.requestsBefore, span.requestsAfter); }

    std::unique_ptr<prylsavecoordinator::OrdinarySaveJournal> journalReader;
    std::shared_ptr<RecordingHTTPClient> recorder = std::make_shared<RecordingHTTPClient>(http);
    SaveSpan span;
    benchfloor::MainThreadStall stall;
    benchfloor::JournalHeads journalsBefore;
    benchfloor::JournalHeads journalsAfter;
    benchfloor::AppendFloor appendFloor { folder.path() / "floor" };
};

void OrdinaryAutosave(benchmark::State& state)
{
    AutosaveRun run;
    if (!run.start()) {
        const std::string shown = run.saveShown();
        run.finish();
        state.SkipWithError(("The game's first save did not reach the service; " + shown + ".").c_str());
        return;
    }
    std::vector<double> saves;
    std::vector<double> appends;
    std::vector<double> trips;
    std::array<std::vector<double>, 3> phases;
    std::vector<double> reads;
    std::vector<double> batteries;
    double longestStallMs = 0;
    std::uint64_t appendCount = 0;
    std::size_t tripCount = 0;
    for (auto _ : state) {
        if (!run.autosave()) {
            state.SkipWithError(
                ("An automatic save did not reach the service; " + run.saveShown() + ".").c_str());
            break;
        }
        const auto records = run.appendedRecords();
        appendCount = run.span.recordsAfter - run.span.recordsBefore;
        tripCount = run.span.requestsAfter - run.span.requestsBefore;
        if (records.size() != appendCount
            || !std::ranges::all_of(records, &benchfloor::JournalHeads::Appended::ordinary)) {
            state.SkipWithError("The save appended to a journal other than the ordinary save journal.");
            break;
        }
        const std::optional<double> sent = run.sendAlone();
        if (!sent) {
            state.SkipWithError("A request sent again failed.");
            break;
        }
        saves.push_back(run.span.seconds);
        const std::array<double, 3> spent = run.phases();
        for (std::size_t phase = 0; phase < spent.size(); ++phase)
            phases[phase].push_back(spent[phase]);
        appends.push_back(run.appendFloor.appendAlone(records));
        trips.push_back(*sent);
        reads.push_back(run.readJournalAlone(records.front().record));
        batteries.push_back(run.commitBatteryAlone());
        longestStallMs = std::max(longestStallMs, run.span.longestStallMs);
        state.SetIterationTime(run.span.seconds);
    }
    run.finish();
    if (saves.empty())
        return;
    // Each save against the floor measured right after it.
    std::vector<double> overFloor;
    for (std::size_t save = 0; save < saves.size(); ++save)
        overFloor.push_back(saves[save] / (appends[save] + trips[save]));
    state.counters["journal_appends"] = static_cast<double>(appendCount);
    state.counters["round_trips"] = static_cast<double>(tripCount);
    state.counters["autosave_ms"] = median(saves) * 1000;
    state.counters["appends_ms"] = median(appends) * 1000;
    state.counters["trips_ms"] = median(trips) * 1000;
    state.counters["autosave_over_floor"] = median(overFloor);
    // Where the autosave's own time went.
    state.counters["before_upload_ms"] = median(phases[0]) * 1000;
    state.counters["upload_ms"] = median(phases[1]) * 1000;
    state.counters["after_upload_ms"] = median(phases[2]) * 1000;
    // Work the floor leaves out, measured alone: the read of the journal each of its calls makes before it
    // appends or answers, and the commit of the save to the device's battery store.
    state.counters["journal_read_ms"] = median(reads) * 1000;
    state.counters["battery_commit_ms"] = median(batteries) * 1000;
    // The worst of every save, not a median: one long stall is a frame lost.
    state.counters["longest_main_thread_stall_ms"] = longestStallMs;
}
BENCHMARK(OrdinaryAutosave)->UseManualTime()->Iterations(savedIterations)->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit("autosave / floor", "OrdinaryAutosave", "autosave_over_floor", Bound::atMost, 3.0),
        counterLimit("longest main thread stall during a save, ms", "OrdinaryAutosave",
            "longest_main_thread_stall_ms", Bound::atMost, 16.0) };
}
