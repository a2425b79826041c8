#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include <QByteArray>

#include <fstream>
#include <regex>

namespace quorhost {

namespace {

constexpr std::uintmax_t maximumNuzlockeRecordBytes = 33'554'432;

// The inner JSON object of a nuzlocke record: the outer object's `key` holds it as base64 text.
std::optional<nlohmann::json> innerRecord(const std::filesystem::path& file, const char* key)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > maximumNuzlockeRecordBytes)
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto outer = nlohmann::json::parse(text, nullptr, false);
    if (!outer.is_object() || !outer.contains(key) || !outer[key].is_string())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(outer[key].get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    auto inner = nlohmann::json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (!inner.is_object())
        return std::nullopt;
    return inner;
}

bool belongsTo(const nlohmann::json& record, const std::string& profileID)
{
    return record.contains("profile") && record["profile"] == profileID;
}

bool folderHoldsRecovery(const std::filesystem::path& folder, const std::string& profileID)
{
    auto nuzlocke = folder / "Tellurim" / "Nuzlocke";
    if (auto recovery = innerRecord(nuzlocke / "nuzlocke-recovery-v1.json", "data"); recovery
        && belongsTo(*recovery, profileID) && recovery->contains("current")
        && !(*recovery)["current"].is_null())
        return true;
    auto session = innerRecord(nuzlocke / "nuzlocke-session-v1.json", "payload");
    if (!session || !belongsTo(*session, profileID))
        return false;
    auto phase
        = session->value("phase", nlohmann::json()).is_string() ? (*session)["phase"].get<std::string>() : "";
    auto journalExpected = session->contains("journalExpected") && (*session)["journalExpected"] == true;
    return phase == "closing" || (phase == "open" && journalExpected);
}

} // namespace

bool QuorProfileLobbyModel::nuzlockeRuntimeReady() const
{
    static const std::regex ready(
        R"((com\.tellurim\.quor|com\.tellurim\.quor\.savetest|com\.tellurim\.vesk\.dev)(\.[A-Z0-9]{10})?)");
    const auto& identifier = m_environment.bundleIdentifier;
    return identifier == "com.tellurim.quor.chatvalidation" || std::regex_match(identifier, ready);
}

bool QuorProfileLobbyModel::nuzlockeCreationAvailable() const
{
    return nuzlockeRuntimeReady() && m_accountCapabilities && m_accountCapabilities->nuzlocke();
}

bool QuorProfileLobbyModel::hasLocalNuzlockeRecovery(const std::string& profileID) const
{
    std::vector<std::filesystem::path> candidates { m_environment.applicationSupport };
    std::error_code listing;
    for (std::filesystem::directory_iterator
             entry(m_environment.applicationSupport / "GameProfiles", listing),
         end;
         !listing && entry != end; entry.increment(listing))
        candidates.push_back(entry->path());
    return std::any_of(candidates.begin(), candidates.end(),
        [&](const std::filesystem::path& folder) { return folderHoldsRecovery(folder, profileID); });
}

} // namespace quorhost
