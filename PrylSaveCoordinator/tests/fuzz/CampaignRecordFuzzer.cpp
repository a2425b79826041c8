#include "PrylSaveCoordinator/hub/CampaignRecords.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes a record's base64 `key` holds, read apart from the record's reader; none when it holds none.
Bytes bytesAt(const nlohmann::json& record, const char* key)
{
    if (!record.is_object() || !record.contains(key) || !record[key].is_string())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(record[key].get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray& bytes = *decoded;
    return { bytes.begin(), bytes.end() };
}

// Each byte field of a replacement read holds what its own key of the file holds.
void requireFields(const std::string& text, const prylsavecoordinator::CampaignReplacement& record)
{
    const auto file = nlohmann::json::parse(text, nullptr, false);
    if (bytesAt(file, "base") != record.base || bytesAt(file, "previousImage") != record.previousImage
        || bytesAt(file, "image") != record.image || bytesAt(file, "receipt") != record.receipt)
        std::abort();
}

// A record file either is refused with the JSON reader's error or the record's own, or reads as a record
// whose encoding reads back to the same record; a replacement's bytes are those of their own keys.
template <typename Record, typename Encode> void roundTrip(const std::string& text, Encode encode)
{
    try {
        const Record record = Record::decode(text);
        if (Record::decode(encode(record)) != record)
            std::abort();
        if constexpr (std::is_same_v<Record, prylsavecoordinator::CampaignReplacement>)
            requireFields(text, record);
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    }
}

} // namespace

// The first byte picks the record: a campaign replacement, a first save's upload or a new campaign's
// marker (its identity); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace prylsavecoordinator;
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        roundTrip<CampaignReplacement>(
            text, [](const CampaignReplacement& record) { return record.encoded(); });
        break;
    case 1:
        roundTrip<FirstSaveUpload>(text, [](const FirstSaveUpload& record) { return record.encoded(); });
        break;
    default:
        roundTrip<NewCampaignIdentity>(
            text, [](const NewCampaignIdentity& record) { return record.canonical(); });
        break;
    }
    return 0;
}
