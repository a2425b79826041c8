#include "PrylServices/WireJson.hpp"
#include "PrylServices/ferry/RegionFerryRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

using namespace prylservices;
using namespace prylservices::ferry;

// A record either fails to read or writes JSON that reads back to the same record.
template <typename Record> void roundTrip(const nlohmann::json& json)
{
    try {
        const Record record = json.get<Record>();
        if (nlohmann::json(record).get<Record>() != record)
            std::abort();
    } catch (const WireDecodeError&) {
    }
}

} // namespace

// The first byte picks the record; the rest is the service's reply text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    nlohmann::json json;
    try {
        json = wirejson::parse(std::span(data + 1, size - 1));
    } catch (const WireDecodeError&) {
        return 0;
    }
    if (data[0] % 2 == 0)
        roundTrip<RegionFerryQuote>(json);
    else
        roundTrip<RegionFerryArrival>(json);
    return 0;
}
