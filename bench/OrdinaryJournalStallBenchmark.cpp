#include "bench/MainThreadStall.hpp"

#include "PrylTradeStorage/ordinary/OrdinarySaveJournalWorker.hpp"
#include "PrylTradeStorage/tests/OrdinarySaveTestForms.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "bench/verdict/BenchmarkVerdict.hpp"

#include <benchmark/benchmark.h>

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The longest the main thread goes without turning its event loop while the ordinary save journal takes
// uploads as battery admission journals each one: the owner's newest upload, the new intent with the
// save's 128 KiB image, the service's receipt; every call locks, reads and syncs, and each write syncs a
// file and its folder, in a folder on this machine's disk. Once with the calls made on the main thread, as
// the online save hub made them, and once handed to the journal's own thread and awaited, as it makes them
// now. Aim: on its own thread the longest stall stays within a frame (16 ms), a small part of the stall
// the same calls make on the main thread.
namespace {

using Forms = ordinarytests::TestForms;
using JournalOnItsOwnThread = pryltradestorage::OrdinarySaveJournalWorker<Forms>;
using Snapshot = JournalOnItsOwnThread::Snapshot;
using pryltradestorage::OrdinarySaveOwner;
using pryltradestorage::OrdinarySaveToken;

constexpr int uploads = 24;
constexpr std::size_t saveImageBytes = 128 * 1024;

// The journal's calls made on the main thread itself, as the online save hub made them.
class JournalOnTheMainThread {
public:
    explicit JournalOnTheMainThread(std::string directory)
        : m_journal(std::move(directory))
    {
    }
    QCoro::Task<std::optional<Snapshot>> load(OrdinarySaveOwner owner) { co_return m_journal.load(owner); }
    QCoro::Task<Snapshot> prepare(
        ordinarytests::Intent intent, OrdinarySaveOwner owner, std::optional<OrdinarySaveToken> replacing)
    {
        co_return m_journal.prepare(intent, owner, replacing);
    }
    QCoro::Task<Snapshot> recordAccepted(
        ordinarytests::Receipt receipt, OrdinarySaveOwner owner, OrdinarySaveToken expected)
    {
        co_return m_journal.recordAccepted(receipt, owner, expected);
    }

private:
    JournalOnItsOwnThread::Journal m_journal;
};

template <typename Journal> QCoro::Task<> journalUpload(Journal& journal, unsigned n)
{
    const OrdinarySaveOwner owner = ordinarytests::sampleOwner();
    const ordinarytests::Intent intent = ordinarytests::intent(n, "account-1", saveImageBytes);
    const std::optional<Snapshot> newest = co_await journal.load(owner);
    const Snapshot prepared
        = co_await journal.prepare(intent, owner, newest ? std::optional(newest->token) : std::nullopt);
    co_await journal.recordAccepted(ordinarytests::receiptFor(intent), owner, prepared.token);
}

// Journals one upload per iteration into one journal folder, each inside the main thread's event loop;
// reports the longest the loop stood still in any of them and the median upload.
template <typename Journal> void ordinaryJournalStall(benchmark::State& state)
{
    testsupport::TemporaryFolder folder;
    Journal journal(QUrl::fromLocalFile(QString::fromStdString((folder.path() / "OnlineSaves").string()))
                        .toString()
                        .toStdString());
    benchfloor::MainThreadStall stall;
    double longestMs = 0;
    std::vector<double> seconds;
    unsigned n = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        stall.start();
        testsupport::runTask(journalUpload(journal, ++n));
        longestMs = std::max(longestMs, stall.stop());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        seconds.push_back(took.count());
        state.SetIterationTime(took.count());
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["upload_ms"] = seconds[seconds.size() / 2] * 1000;
    state.counters["longest_main_thread_stall_ms"] = longestMs;
}
BENCHMARK_TEMPLATE(ordinaryJournalStall, JournalOnTheMainThread)
    ->UseManualTime()
    ->Iterations(uploads)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ordinaryJournalStall, JournalOnItsOwnThread)
    ->UseManualTime()
    ->Iterations(uploads)
    ->Unit(benchmark::kMillisecond);

} // namespace

std::vector<benchverdict::Limit> benchverdict::programLimits()
{
    return { counterLimit("longest main thread stall, the journal on its own thread, ms",
        "ordinaryJournalStall<JournalOnItsOwnThread>", "longest_main_thread_stall_ms", Bound::atMost, 16.0) };
}
