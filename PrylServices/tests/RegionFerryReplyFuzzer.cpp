#include "PrylServices/WireJson.hpp"
#include "PrylServices/ferry/RegionFerryRecords.hpp"
#include "PrylServices/ferry/RegionFerryReplyBody.hpp"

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

// An envelope either fails as an unacceptable reply and nothing else, or holds a record that round-trips.
template <typename Record>
void envelope(Record (*decode)(std::span<const std::uint8_t>), std::span<const std::uint8_t> body)
{
    try {
        const Record record = decode(body);
        if (nlohmann::json(record).get<Record>() != record)
            std::abort();
    } catch (const RegionFerryError& error) {
        if (error.errorCase() != RegionFerryError::Case::invalidResponse)
            std::abort();
    }
}

// Any error body is a refusal in the service's words or the server's code, cut to 120 characters.
void errorBody(std::span<const std::uint8_t> body)
{
    constexpr int status = 409;
    const RegionFerryError error = regionferrybody::refusal(status, body);
    if (error.errorCase() == RegionFerryError::Case::server) {
        if (error.status() != status || error.text().size() > 120 * 4)
            std::abort();
    } else if (error.errorCase() != RegionFerryError::Case::refused) {
        std::abort();
    }
}

} // namespace

// The first byte picks what reads the rest, the service's reply text: a record, an envelope or an error
// body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span body(data + 1, size - 1);
    switch (data[0] % 4) {
    case 2:
        envelope(&regionferrybody::quote, body);
        envelope(&regionferrybody::arrival, body);
        return 0;
    case 3:
        errorBody(body);
        return 0;
    default:
        break;
    }
    nlohmann::json json;
    try {
        json = wirejson::parse(body);
    } catch (const WireDecodeError&) {
        return 0;
    }
    if (data[0] % 4 == 0)
        roundTrip<RegionFerryQuote>(json);
    else
        roundTrip<RegionFerryArrival>(json);
    return 0;
}
