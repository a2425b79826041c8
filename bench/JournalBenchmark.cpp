#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// Appending and publishing 1,000 journal records (record file and head, every flush the layer makes)
// against 1,000 plain durable commits of the same two files: the journal should cost at most 1.5 times.
// Replaying a scope of 1,000 records (listing, reading, framing and digest checks, head check) should take
// under 50 ms.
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

void journalAppends(benchmark::State& state)
{
    std::vector<Bytes> records;
    for (int i = 1; i <= recordCount; ++i)
        records.push_back(benchmarkRecord(static_cast<std::uint64_t>(i)));
    for (auto _ : state) {
        BenchmarkFolder folder;
        const pryltradestorage::JournalDisk disk("file://" + (folder.path() / "Trades").string());
        disk.withLock(benchmarkScope(), [&](int descriptor) {
            for (std::size_t i = 0; i < records.size(); ++i)
                disk.append(records[i], i + 1, descriptor);
        });
    }
}

void durableCommits(benchmark::State& state)
{
    std::vector<Bytes> records;
    for (int i = 1; i <= recordCount; ++i)
        records.push_back(benchmarkRecord(static_cast<std::uint64_t>(i)));
    const Bytes head
        = pryltradestorage::JournalHead { std::string(64, 'c'), 1000, std::string(64, 'd') }.encoded();
    for (auto _ : state) {
        BenchmarkFolder folder;
        for (std::size_t i = 0; i < records.size(); ++i) {
            platform::replaceFile(
                folder.path() / pryltradestorage::JournalDisk::revisionName(i + 1), records[i], ".tmp-");
            platform::replaceFile(folder.path() / "HEAD", head, ".tmp-");
        }
    }
}

BENCHMARK(journalAppends)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(durableCommits)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(journalReplay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
