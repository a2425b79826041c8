/*
 * Answers from two files in the character's folder whether a nuzlocke run is unfinished. Each file
 * is unwrapped the same way, from outer JSON through base64 to an inner object, and must name the
 * profile before its state counts. The recovery record is asked first, and the session record
 * decides only when that one does not settle it.
 */
#include "QuorHost/lobby/LocalNuzlockeRecovery.hpp"

#include "Platform/JsonReading.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>

namespace quorhost {

namespace {

constexpr std::uintmax_t maximumNuzlockeRecordBytes = 33'554'432;

// The inner JSON object of a nuzlocke record: the outer object's `key` holds it as base64 text.
std::optional<nlohmann::json> innerRecord(const std::filesystem::path& file, const char* key)
{
    // The error code form keeps a missing file from throwing: it simply yields no record. A file
    // of exactly the maximum size is still read.
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > maximumNuzlockeRecordBytes)
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto outer = platform::parseJson(text);
    if (!outer.is_object() || !outer.contains(key) || !outer[key].is_string())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(outer[key].get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    auto inner = platform::parseJson(decoded.decoded.toStdString());
    if (!inner.is_object())
        return std::nullopt;
    return inner;
}

bool belongsTo(const nlohmann::json& record, const std::string& profileID)
{
    // The key is checked first because indexing a const JSON object by an absent key is undefined.
    return record.contains("profile") && record["profile"] == profileID;
}

} // namespace

bool holdsLocalNuzlockeRecovery(const std::filesystem::path& folder, const std::string& profileID)
{
    auto nuzlocke = folder / "Tellurim" / "Nuzlocke";
    if (auto recovery = innerRecord(nuzlocke / "nuzlocke-recovery-v1.json", "data"); recovery
        && belongsTo(*recovery, profileID) && recovery->contains("current")
        && !(*recovery)["current"].is_null())
        return true;
    auto session = innerRecord(nuzlocke / "nuzlocke-session-v1.json", "payload");
    if (!session || !belongsTo(*session, profileID))
        return false;
    // A missing or non-string phase becomes empty text, which matches neither phase below.
    auto phase
        = session->value("phase", nlohmann::json()).is_string() ? (*session)["phase"].get<std::string>() : "";
    auto journalExpected = session->contains("journalExpected") && (*session)["journalExpected"] == true;
    return phase == "closing" || (phase == "open" && journalExpected);
}

} // namespace quorhost
