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
// A revision file of `scope`: odd revisions reserve a trade on a save later than the last one, even ones
// release it as declined. `variant` gives another valid record for the same place (another reservation
// id, or another release reason); `previousDigest` is the digest of the record it follows.
Bytes recordFile(const pryltradestorage::TradeJournalScope& scope, std::uint64_t revision,
    std::size_t variant = 0, const std::optional<std::string>& previousDigest = std::nullopt);
// Records 1 to `count` of `scope`, each naming its predecessor's digest.
std::vector<Bytes> chainedRecords(const pryltradestorage::TradeJournalScope& scope, std::uint64_t count);
// The digest in a revision file's framing.
std::string recordDigest(const Bytes& record);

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
