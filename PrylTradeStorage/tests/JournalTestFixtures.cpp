#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"

#include "PrylTradeStorage/disk/JournalFrame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace journaltests {

using pryltradestorage::TradeJournalError;

pryltradestorage::TradeJournalScope sampleScope(const std::string& player)
{
    return pryltradestorage::TradeJournalScope::make("account-1", "https://trade.example.net", "/api/v3",
        player, std::string(40, 'a'), std::string(32, 'b'), "0123abcd");
}

Bytes recordFile(const pryltradestorage::TradeJournalScope& scope, std::uint64_t revision,
    std::size_t paddingBytes, const std::optional<std::string>& previousDigest, const std::string& phase)
{
    nlohmann::json payload { { "scope", pryltradestorage::toJson(scope) }, { "revision", revision },
        { "padding", std::string(paddingBytes, 'x') }, { "phase", phase } };
    if (previousDigest)
        payload["previousDigest"] = *previousDigest;
    return pryltradestorage::JournalFrame::encode("QUORTRD3", payload);
}

std::vector<Bytes> chainedRecords(const pryltradestorage::TradeJournalScope& scope, std::uint64_t count)
{
    std::vector<Bytes> records;
    std::optional<std::string> previous;
    for (std::uint64_t revision = 1; revision <= count; ++revision) {
        records.push_back(recordFile(scope, revision, 40 + revision % 7, previous));
        previous = recordDigest(records.back());
    }
    return records;
}

std::string recordDigest(const Bytes& record)
{
    return pryltradestorage::JournalFrame::decode(record, "QUORTRD3", 327680).digest;
}

void ChainLedger::include(std::span<const std::uint8_t> bytes,
    const pryltradestorage::TradeJournalScope& scope, const std::optional<std::string>&)
{
    const auto frame = pryltradestorage::JournalFrame::decode(bytes, "QUORTRD3", 327680);
    const nlohmann::json& record = frame.payload;
    if (pryltradestorage::scopeFromJson(record.at("scope")) != scope)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);
    const std::optional<std::string> previous = record.contains("previousDigest")
        ? std::optional<std::string>(record["previousDigest"].get<std::string>())
        : std::nullopt;
    if (record.at("revision").get<std::uint64_t>() != count + 1 || previous != digest)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
    ++count;
    byteCount += bytes.size();
    digest = frame.digest;
    snapshot = Snapshot { scope.storageKey(), count, record.value("phase", std::string()) };
}

pryltradestorage::TradeJournalScope ChainLedger::firstRecordScope(std::span<const std::uint8_t> bytes)
{
    const auto frame = pryltradestorage::JournalFrame::decode(bytes, "QUORTRD3", 327680);
    const auto scope = pryltradestorage::scopeFromJson(frame.payload.at("scope"));
    scope.validate();
    if (frame.payload.at("revision") != 1 || frame.payload.contains("previousDigest"))
        throw TradeJournalError(TradeJournalError::Case::invalidTransition);
    return scope;
}

std::optional<ChainLedger::Snapshot> ChainLedger::openTrade() const
{
    if (!snapshot || snapshot->phase == "collected" || snapshot->phase == "released")
        return std::nullopt;
    return snapshot;
}

std::string fileURL(const std::filesystem::path& path)
{
    return "file://" + path.string();
}

Bytes contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void put(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names(const std::filesystem::path& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::ranges::sort(result);
    return result;
}

TradeJournalError journalErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TradeJournalError& error) {
        return error;
    }
    ADD_FAILURE() << "no TradeJournalError was thrown";
    return TradeJournalError(TradeJournalError::Case::poisoned);
}

} // namespace journaltests
