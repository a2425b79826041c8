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

Bytes recordFile(
    const pryltradestorage::TradeJournalScope& scope, std::uint64_t revision, std::size_t paddingBytes)
{
    const nlohmann::json payload { { "scope", pryltradestorage::toJson(scope) }, { "revision", revision },
        { "padding", std::string(paddingBytes, 'x') } };
    return pryltradestorage::JournalFrame::encode("QUORTRD3", payload);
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
