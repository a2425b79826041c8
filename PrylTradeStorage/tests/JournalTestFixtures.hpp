#pragma once

#include "PrylTradeStorage/disk/JournalWriteStage.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace journaltests {

using Bytes = std::vector<std::uint8_t>;

// A valid scope; `player` tells scopes apart.
pryltradestorage::TradeJournalScope sampleScope(const std::string& player = "player-1");
// A framed revision file of `scope` whose payload is padded to about `paddingBytes`, naming the digest
// of the record before it.
Bytes recordFile(const pryltradestorage::TradeJournalScope& scope, std::uint64_t revision,
    std::size_t paddingBytes = 40, const std::optional<std::string>& previousDigest = std::nullopt,
    const std::string& phase = "reserved");
// Records 1 to `count` of `scope`, each naming its predecessor's digest.
std::vector<Bytes> chainedRecords(const pryltradestorage::TradeJournalScope& scope, std::uint64_t count);
// The digest in a revision file's framing.
std::string recordDigest(const Bytes& record);

// A replay ledger for the disk layer's tests: it accepts a record only when it is framed, of the scope,
// numbered next and names the previous record's digest, so that the disk layer's recovery can be
// checked without the trade journal's events. Each record names the phase its trade is in.
struct ChainLedger {
    struct Snapshot {
        std::string storageKey;
        std::uint64_t count = 0;
        std::string phase;
        bool operator==(const Snapshot&) const = default;
    };

    std::uint64_t count = 0;
    std::uint64_t byteCount = 0;
    std::optional<std::string> digest;
    std::optional<Snapshot> snapshot;

    // A first record: framed, numbered 1 without a predecessor, of a valid scope.
    static pryltradestorage::TradeJournalScope firstRecordScope(std::span<const std::uint8_t> bytes);
    // The snapshot unless its trade is collected or released.
    std::optional<Snapshot> openTrade() const;

    void include(std::span<const std::uint8_t> bytes, const pryltradestorage::TradeJournalScope& scope,
        const std::optional<std::string>& reservationID);
    std::optional<std::string> lastDigest() const { return digest; }
};
// What a write stopped at a stage leaves beside the published revision 1 and its head.
enum class Pending { none, empty, half, whole };
struct StageCase {
    const char* name;
    pryltradestorage::JournalWriteStage stage;
    Pending record;
    bool revisionPublished;
    Pending head;
    bool headAdvanced;
    bool replayRefused; // the leftover cannot be proven whole: the next read stops with recoveryRequired
};

inline const StageCase stageCases[] = {
    { "temporaryCreated", pryltradestorage::JournalWriteStage::temporaryCreated, Pending::empty, false,
        Pending::none, false, true },
    { "partialWrite", pryltradestorage::JournalWriteStage::partialWrite, Pending::half, false, Pending::none,
        false, true },
    { "fileSynced", pryltradestorage::JournalWriteStage::fileSynced, Pending::whole, false, Pending::none,
        false, false },
    { "beforeRename", pryltradestorage::JournalWriteStage::beforeRename, Pending::whole, false, Pending::none,
        false, false },
    { "renamed", pryltradestorage::JournalWriteStage::renamed, Pending::none, true, Pending::none, false,
        false },
    { "directorySynced", pryltradestorage::JournalWriteStage::directorySynced, Pending::none, true,
        Pending::none, false, false },
    { "headPartialWrite", pryltradestorage::JournalWriteStage::headPartialWrite, Pending::none, true,
        Pending::half, false, true },
    { "headFileSynced", pryltradestorage::JournalWriteStage::headFileSynced, Pending::none, true,
        Pending::whole, false, false },
    { "headRenamed", pryltradestorage::JournalWriteStage::headRenamed, Pending::none, true, Pending::none,
        true, false },
    { "headDirectorySynced", pryltradestorage::JournalWriteStage::headDirectorySynced, Pending::none, true,
        Pending::none, true, false },
};

// "file://" + path.
std::string fileURL(const std::filesystem::path& path);

Bytes contents(const std::filesystem::path& path);
void put(const std::filesystem::path& path, const Bytes& bytes);
// Entry names, sorted.
std::vector<std::string> names(const std::filesystem::path& folder);

// The error `action` throws; a failure of the test when it throws nothing.
pryltradestorage::TradeJournalError journalErrorOf(const std::function<void()>& action);

} // namespace journaltests
