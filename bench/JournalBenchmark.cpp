#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"
#include "bench/verdict/PairedTimes.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Appending and publishing 1,000 journal records (record file and head, every flush the layer makes)
// against 1,000 plain durable commits of the same two files, one record each in alternation: the journal
// should cost at most 1.5 times. Every ratio below is the median of ratios of pairs timed next to each other.
// Replaying a scope of 1,000 records (listing, reading, framing and digest checks, head check) should take
// under 50 ms. Through the trade journal, one call at a time, the 1,000th record on a scope should cost at
// most 1.5 times the 10th, both in time and in the processor time of the calling thread, which leaves out
// the waits for the disk, and the 1,000 calls at most 3 times the plain commits of the same files. One
// call is a handful of flushes whose time varies widely, so each of calls 5 to 15, "the 10th", is paired
// with one of calls 990 to 1,000, "the 1,000th". A file's creation also costs more after many files near
// it were removed (ext4 without its journal passes over every inode freed in the last minute), as the
// benchmark's own folders are: so the 10th calls are made on a fresh scope, in turn with the 1,000th.
// A fresh journal loading a collected trade, whose deliver carries the whole save, is what every process
// start pays before its first trade call. A fresh journal loading a scope of the most records a scope may
// hold, 10,000, should cost at most 3 times the same files read plainly one after another, the least any
// load of them must do: each of nine loads is paired with such a read next to it. A quiet machine here reads
// them plainly in 0.08 s and loads them in about 0.2 s; under load both take up to half as long again from
// one minute to the next, which a limit in seconds would turn into its verdict.
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr int recordCount = 1000;

const pryltradestorage::TradeJournalScope& benchmarkScope()
{
    static const auto scope
        = pryltradestorage::TradeJournalScope::make("account-1", "https://trade.example.net", "/api/v3",
            "player-1", std::string(40, 'a'), std::string(32, 'b'), "0123abcd");
    return scope;
}

// A trade journal record of the scope noting a request id, as the layer stores and publishes only records
// it can decode. The replay below checks framing and chaining, not the records' order of events.
Bytes benchmarkRecord(std::uint64_t revision)
{
    pryltradestorage::JournalRecord record;
    record.scope = benchmarkScope();
    record.revision = revision;
    const std::string digits = std::to_string(revision);
    record.event
        = { pryltradestorage::JournalEvent::Requested { std::string(32 - digits.size(), '0') + digits } };
    return record.encoded().file;
}

// A fresh folder on the same file system as the build, removed afterwards.
class BenchmarkFolder {
public:
    BenchmarkFolder()
    {
        std::string pattern = (fs::current_path() / "journal-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~BenchmarkFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Checks each record's framing and digest and chains the digests, as a replay ledger does before it
// applies the record's event.
struct FramingLedger {
    std::uint64_t count = 0;
    std::uint64_t byteCount = 0;
    std::optional<std::string> digest;

    void include(std::span<const std::uint8_t> bytes, const pryltradestorage::TradeJournalScope&,
        const std::optional<std::string>&)
    {
        digest = pryltradestorage::JournalFrame::decode(bytes, "QUORTRD3", 327680).digest;
        ++count;
        byteCount += bytes.size();
    }
    std::optional<std::string> lastDigest() const { return digest; }
};

void journalReplay(benchmark::State& state)
{
    BenchmarkFolder folder;
    const pryltradestorage::JournalDisk disk("file://" + (folder.path() / "Trades").string());
    disk.withLock(benchmarkScope(), [&](int descriptor) {
        for (int i = 1; i <= recordCount; ++i)
            disk.append(
                benchmarkRecord(static_cast<std::uint64_t>(i)), static_cast<std::uint64_t>(i), descriptor);
    });
    for (auto _ : state) {
        const auto ledger = disk.withLock(benchmarkScope(), [&](int descriptor) {
            return disk.read<FramingLedger>(descriptor, benchmarkScope(), std::nullopt);
        });
        if (ledger.count != recordCount)
            std::abort();
    }
}

const Bytes& plainHead()
{
    static const Bytes head
        = pryltradestorage::JournalHead { std::string(64, 'c'), 1000, std::string(64, 'd') }.encoded();
    return head;
}

// The record file of `revision` and then a head, committed durably into `folder`, as plainly as the
// platform does.
void commitPlainly(const fs::path& folder, std::uint64_t revision, const Bytes& record)
{
    platform::replaceFile(folder / pryltradestorage::JournalDisk::revisionName(revision), record, ".tmp-");
    platform::replaceFile(folder / "HEAD", plainHead(), ".tmp-");
}

// Each record committed plainly in a fresh folder.
void commitDurably(const std::vector<Bytes>& records)
{
    BenchmarkFolder folder;
    for (std::size_t i = 0; i < records.size(); ++i)
        commitPlainly(folder.path(), i + 1, records[i]);
}

// The journal's appends of the records on a fresh scope and the plain commits of the same files into a
// fresh folder, one record each in alternation, so that both meet the disk as it is at that moment: the
// median of the pairs' ratios.
void appendsAgainstCommits(benchmark::State& state)
{
    std::vector<Bytes> records;
    for (int i = 1; i <= recordCount; ++i)
        records.push_back(benchmarkRecord(static_cast<std::uint64_t>(i)));
    for (auto _ : state) {
        BenchmarkFolder journalFolder;
        BenchmarkFolder plainFolder;
        const pryltradestorage::JournalDisk disk("file://" + (journalFolder.path() / "Trades").string());
        disk.withLock(benchmarkScope(), [&](int descriptor) {
            std::size_t appended = 0;
            std::size_t committed = 0;
            const auto append = [&] {
                return benchverdict::secondsOf([&] {
                    disk.append(records[appended], appended + 1, descriptor);
                    ++appended;
                });
            };
            const auto commit = [&] {
                return benchverdict::secondsOf([&] {
                    commitPlainly(plainFolder.path(), committed + 1, records[committed]);
                    ++committed;
                });
            };
            benchverdict::countPairs(state, "ratio", benchverdict::timeInPairs(recordCount, append, commit));
        });
    }
}

// Each iteration: a fresh trade journal loads the scope of one collected trade, every record checked.
void tradeJournalLoad(benchmark::State& state)
{
    BenchmarkFolder folder;
    const std::string root = "file://" + (folder.path() / "Trades").string();
    journalstory::Journal story;
    story.applyAll(journalstory::collectedTrade());
    const pryltradestorage::JournalDisk disk(root);
    disk.withLock(journalstory::scope(), [&](int descriptor) {
        for (std::size_t i = 0; i < story.files().size(); ++i)
            disk.append(story.files()[i], i + 1, descriptor);
    });
    for (auto _ : state) {
        pryltradestorage::TradeJournal journal(root);
        if (journal.load(journalstory::scope(), std::nullopt) != story.snapshot())
            std::abort();
    }
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes a private file plainly, without the journal's flushes: the setup of a scope, not what is timed.
void writePrivateFile(int folder, const std::string& name, std::span<const std::uint8_t> bytes)
{
    const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(file);
}

// Reads every revision file of `folder` as a journal reads one, open, inspect, read whole, close, and
// nothing more; the bytes read.
std::size_t readPlainly(const fs::path& folder, std::size_t revisions)
{
    std::size_t total = 0;
    std::vector<std::uint8_t> bytes(pryltradestorage::JournalDisk::maximumRecordBytes);
    for (std::size_t revision = 1; revision <= revisions; ++revision) {
        const int file = ::open((folder / pryltradestorage::JournalDisk::revisionName(revision)).c_str(),
            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status { };
        if (file < 0 || ::fstat(file, &status) != 0)
            std::abort();
        const ssize_t read = ::read(file, bytes.data(), bytes.size());
        if (read != status.st_size)
            std::abort();
        total += static_cast<std::size_t>(read);
        ::close(file);
    }
    return total;
}

// Each iteration: a fresh trade journal loads a scope of 10,000 records and the same files are read
// plainly, the two taking turns to go first. Counters: the median load and plain read in seconds and the
// median of the pairs' ratios.
void longScopeLoad(benchmark::State& state)
{
    BenchmarkFolder folder;
    const std::string root = "file://" + (folder.path() / "Trades").string();
    const journalstory::Journal story
        = journalstory::replannedTrade(pryltradestorage::JournalDisk::maximumRecords);
    const pryltradestorage::JournalDisk disk(root);
    disk.withLock(journalstory::scope(), [&](int descriptor) {
        for (std::size_t i = 0; i < story.files().size(); ++i)
            writePrivateFile(
                descriptor, pryltradestorage::JournalDisk::revisionName(i + 1), story.files()[i]);
        const auto& token = story.snapshot()->token;
        writePrivateFile(descriptor, "HEAD",
            pryltradestorage::JournalHead { journalstory::scope().storageKey(), token.revision, token.digest }
                .encoded());
    });
    const fs::path scopeFolder = folder.path() / "Trades" / journalstory::scope().directoryName();
    benchverdict::PairedTimes times;
    for (auto _ : state) {
        times.timePair(
            [&] {
                return benchverdict::secondsOf([&] {
                    pryltradestorage::TradeJournal journal(root);
                    if (journal.load(journalstory::scope(), std::nullopt) != story.snapshot())
                        std::abort();
                });
            },
            [&] {
                return benchverdict::secondsOf(
                    [&] { benchmark::DoNotOptimize(readPlainly(scopeFolder, story.files().size())); });
            });
        state.SetIterationTime(times.measured.back());
    }
    state.counters["load_s"] = times.medianMeasured();
    state.counters["plain_read_s"] = times.medianBase();
    state.counters["load_per_plain_read"] = times.medianRatio();
}

// The processor time of the calling thread, which a flush's wait for the disk leaves out.
double threadSeconds()
{
    struct timespec now { };
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Each call made on one scope: its seconds, and the processor seconds of its thread.
struct CallTimes {
    std::vector<double> seconds;
    std::vector<double> threadSeconds;
};

// What the calls on a scope pass, made before any call is timed.
struct CallInputs {
    pryltradestorage::JournalEvent::Reserved reserved;
    pryltradestorage::TradeJournalActionIntent prepared;
    pryltradestorage::TradeJournalActionCompletion completed;
    std::string requestID;
    pryltradestorage::JournalEvent::PeerCommitted peer;
    pryltrade::TradeDeliveryPlan plan;
    std::vector<pryltrade::TradeDeliveryPlan> replans;
    std::vector<pryltradestorage::TradeCommittedPlanRecovery> recoveries;

    static CallInputs make()
    {
        namespace story = journalstory;
        using Event = pryltradestorage::JournalEvent;
        return { std::get<Event::Reserved>(story::reserved().value),
            std::get<Event::ActionPrepared>(story::prepareReserve().value).intent,
            std::get<Event::ActionCompleted>(story::completeReserve().value).completion,
            std::get<Event::Requested>(story::requested().value).requestID,
            std::get<Event::PeerCommitted>(story::peerCommitted().value), story::deliveryPlan(),
            { story::redeliveryPlan(3), story::redeliveryPlan(4) },
            { std::get<Event::Reprepared>(story::reprepared(3).value).recovery,
                std::get<Event::Reprepared>(story::reprepared(4).value).recovery } };
    }
};

// The scope of a fresh journal under `root`, called one call at a time: a trade up to its delivery plan,
// then plans of later cartridge loads taking turns, as a long-running trade re-plans.
class TimedScope {
public:
    TimedScope(const std::string& root, const CallInputs& inputs)
        : m_journal(root)
        , m_inputs(inputs)
    {
    }

    // Makes the scope's next call and keeps its times.
    void call()
    {
        const double startOnThread = threadSeconds();
        const Clock::time_point start = Clock::now();
        m_head = made(m_times.seconds.size()).token;
        m_times.seconds.push_back(secondsSince(start));
        m_times.threadSeconds.push_back(threadSeconds() - startOnThread);
    }

    const CallTimes& times() const { return m_times; }

private:
    // The call with `earlier` calls before it on the scope.
    pryltradestorage::TradeJournalSnapshot made(std::size_t earlier)
    {
        const CallInputs& in = m_inputs;
        switch (earlier) {
        case 0:
            return m_journal.reserve(
                m_scope, in.reserved.reservationID, in.reserved.intent, in.reserved.baseline, m_head);
        case 1:
            return m_journal.prepareAction(in.prepared, m_scope, *m_head);
        case 2:
            return m_journal.recordActionCompletion(in.completed, m_scope, *m_head);
        case 3:
            return m_journal.noteRequest(in.requestID, m_scope, *m_head);
        case 4:
            return m_journal.recordPeerDebt(
                in.peer.debt, in.peer.reserveOperationID, in.peer.requestDigest, m_scope, *m_head);
        case 5:
            return m_journal.recordPlan(in.plan, m_scope, *m_head);
        default:
            return m_journal.recordRecoveryPlan(
                in.replans[earlier % 2], in.recoveries[earlier % 2], m_scope, *m_head);
        }
    }

    pryltradestorage::TradeJournal m_journal;
    const CallInputs& m_inputs;
    const pryltradestorage::TradeJournalScope m_scope = journalstory::scope();
    std::optional<pryltradestorage::TradeJournalToken> m_head;
    CallTimes m_times;
};

// The times of `recordCount` calls on one scope, and of a fresh scope's first 15 calls made in turn with
// its last 15, so that the fresh scope's calls 5 to 15 meet the file system as calls 990 to 1,000 do.
struct ScopeTimes {
    CallTimes longScope;
    CallTimes freshScope;
};

ScopeTimes timedJournalCalls(const std::string& longRoot, const std::string& freshRoot)
{
    constexpr std::size_t freshCalls = 15;
    const CallInputs inputs = CallInputs::make();
    TimedScope longScope(longRoot, inputs);
    TimedScope freshScope(freshRoot, inputs);
    while (longScope.times().seconds.size() < recordCount - freshCalls)
        longScope.call();
    for (std::size_t call = 0; call < freshCalls; ++call) {
        longScope.call();
        freshScope.call();
    }
    return { longScope.times(), freshScope.times() };
}

// The revision files of the only scope under `root`, in order.
std::vector<Bytes> revisionFiles(const fs::path& root)
{
    const fs::path scope = *fs::directory_iterator(root);
    std::vector<Bytes> files;
    for (std::uint64_t revision = 1;
         fs::exists(scope / pryltradestorage::JournalDisk::revisionName(revision)); ++revision) {
        std::ifstream in(scope / pryltradestorage::JournalDisk::revisionName(revision), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Per iteration: 1,000 trade journal calls on one scope, the last ones in turn with those of a fresh
// scope, then 1,000 plain durable commits of the files the long scope's calls wrote. The counters are
// ratios of medians over the iterations of this one run.
void tradeJournalCalls(benchmark::State& state)
{
    // Each of the fresh scope's calls 5 to 15 with the long scope's call made next to it, 990 to 1,000.
    benchverdict::PairedTimes calls, callsOnThread, whole;
    for (auto _ : state) {
        BenchmarkFolder folder;
        const ScopeTimes times = timedJournalCalls(
            "file://" + (folder.path() / "Trades").string(), "file://" + (folder.path() / "Fresh").string());
        const std::vector<double>& seconds = times.longScope.seconds;
        const std::size_t offset = seconds.size() - times.freshScope.seconds.size();
        for (std::size_t call = 4; call < times.freshScope.seconds.size(); ++call) {
            calls.base.push_back(times.freshScope.seconds[call]);
            calls.measured.push_back(seconds[offset + call]);
            callsOnThread.base.push_back(times.freshScope.threadSeconds[call]);
            callsOnThread.measured.push_back(times.longScope.threadSeconds[offset + call]);
        }
        double total = 0;
        for (const double call : seconds)
            total += call;
        whole.measured.push_back(total);
        state.SetIterationTime(total);
        const std::vector<Bytes> files = revisionFiles(folder.path() / "Trades");
        if (files.size() != recordCount)
            std::abort();
        const Clock::time_point start = Clock::now();
        commitDurably(files);
        whole.base.push_back(secondsSince(start));
    }
    state.counters["call1000_per_call10"] = calls.medianRatio();
    // The same on the calling thread's processor time: the calls' own work, without the disk's waits.
    state.counters["call1000_per_call10_on_thread"] = callsOnThread.medianRatio();
    state.counters["calls_per_commits"] = whole.medianRatio();
}

BENCHMARK(appendsAgainstCommits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(journalReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(tradeJournalLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(longScopeLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(tradeJournalCalls)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    using benchverdict::Bound;
    using benchverdict::counterLimit;
    return benchverdict::run(argc, argv,
        { counterLimit("journal appends / plain durable commits, median of the pairs",
              "appendsAgainstCommits", "ratio", Bound::atMost, 1.5),
            { "seconds to replay a scope of 1,000 records",
                [](const benchverdict::Figures& figures) { return figures.seconds("journalReplay"); },
                Bound::atMost, 0.05 },
            counterLimit("loading a scope of 10,000 records / reading its files plainly, median of the pairs",
                "longScopeLoad", "load_per_plain_read", Bound::atMost, 3.0),
            counterLimit("trade journal, 1,000th call / 10th", "tradeJournalCalls", "call1000_per_call10",
                Bound::atMost, 1.5),
            counterLimit("trade journal, 1,000th call / 10th on its thread", "tradeJournalCalls",
                "call1000_per_call10_on_thread", Bound::atMost, 1.5),
            counterLimit("trade journal, 1,000 calls / plain commits", "tradeJournalCalls",
                "calls_per_commits", Bound::atMost, 3.0) });
}
