#pragma once

#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace journaltests {

using Bytes = std::vector<std::uint8_t>;

// A valid scope; `player` tells scopes apart.
pryltradestorage::TradeJournalScope sampleScope(const std::string& player = "player-1");
// A framed revision file of `scope` whose payload is padded to about `paddingBytes`.
Bytes recordFile(
    const pryltradestorage::TradeJournalScope& scope, std::uint64_t revision, std::size_t paddingBytes = 40);
// "file://" + path.
std::string fileURL(const std::filesystem::path& path);

Bytes contents(const std::filesystem::path& path);
void put(const std::filesystem::path& path, const Bytes& bytes);
// Entry names, sorted.
std::vector<std::string> names(const std::filesystem::path& folder);

// The error `action` throws; a failure of the test when it throws nothing.
pryltradestorage::TradeJournalError journalErrorOf(const std::function<void()>& action);

} // namespace journaltests
