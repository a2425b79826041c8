#include "PrylSaveCoordinator/hub/CampaignRecords.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

// A record file either is refused with the JSON reader's error or the record's own, or reads as a record
// whose encoding reads back to the same record.
template <typename Record, typename Encode> void roundTrip(const std::string& text, Encode encode)
{
    try {
        const Record record = Record::decode(text);
        if (Record::decode(encode(record)) != record)
            std::abort();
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
