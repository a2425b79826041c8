#include "PrylTradeStorage/told/UntoldTrades.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/DurableFile.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/UuidText.hpp"

#include <algorithm>
#include <string_view>

namespace pryltradestorage {
namespace {

constexpr std::string_view suffix = ".untold";
constexpr std::string_view temporaryPrefix = ".untold-";
// Far above what a trade's names and scope take.
constexpr std::uint64_t maximumFileBytes = 65536;

std::string fileName(const std::string& reservationID)
{
    if (!platform::isUppercaseUuid(reservationID))
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
    return reservationID + std::string(suffix);
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<UntoldTrade> readTrade(const std::filesystem::path& path)
{
    if (platform::pathType(path) != platform::PathType::regularFile)
        return std::nullopt;
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
    if (!file || file->size() > maximumFileBytes)
        return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> bytes = file->read(file->size());
    if (!bytes)
        return std::nullopt;
    return UntoldTrade::decode(*bytes);
}

} // namespace

std::vector<std::uint8_t> UntoldTrade::encoded() const
{
    nlohmann::json object { { "peer", peerPlayerID }, { "reservationID", reservationID },
        { "restoredTradeSave", restoredTradeSave }, { "scope", toJson(scope) } };
    if (given)
        object["given"] = *given;
    if (received)
        object["received"] = *received;
    const std::string text = platform::canonicalJson(object);
    return { text.begin(), text.end() };
}

std::optional<UntoldTrade> UntoldTrade::decode(std::span<const std::uint8_t> bytes)
{
    try {
        const nlohmann::json object = platform::parseJson(bytes);
        if (!object.is_object())
            return std::nullopt;
        UntoldTrade trade { scopeFromJson(object.at("scope")), object.at("reservationID").get<std::string>(),
            object.at("peer").get<std::string>(), optionalText(object, "given"),
            optionalText(object, "received"), object.at("restoredTradeSave").get<bool>() };
        trade.scope.validate();
        if (!platform::isUppercaseUuid(trade.reservationID) || trade.peerPlayerID.empty()
            || object.size() != 4u + trade.given.has_value() + trade.received.has_value())
            return std::nullopt;
        return trade;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const TradeJournalError&) {
        return std::nullopt;
    }
}

UntoldTrades::UntoldTrades(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

void UntoldTrades::keep(const UntoldTrade& trade) const
{
    const std::string name = fileName(trade.reservationID);
    platform::ensureFolder(m_folder, 0700);
    const platform::ExclusiveFileLock lock(m_folder / ".lock");
    platform::replaceFile(m_folder / name, trade.encoded(), temporaryPrefix);
}

std::vector<UntoldTrade> UntoldTrades::kept() const
{
    std::vector<UntoldTrade> trades;
    if (platform::pathType(m_folder) != platform::PathType::folder)
        return trades;
    const platform::ExclusiveFileLock lock(m_folder / ".lock");
    platform::removeStaleTemporaries(m_folder, temporaryPrefix);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(suffix))
            names.push_back(name);
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        std::optional<UntoldTrade> trade = readTrade(m_folder / name);
        if (trade && name == fileName(trade->reservationID))
            trades.push_back(std::move(*trade));
    }
    return trades;
}

void UntoldTrades::forget(const std::string& reservationID) const
{
    const std::string name = fileName(reservationID);
    if (platform::pathType(m_folder) != platform::PathType::folder)
        return;
    const platform::ExclusiveFileLock lock(m_folder / ".lock");
    if (std::filesystem::remove(m_folder / name))
        platform::syncFolder(m_folder);
}

} // namespace pryltradestorage
