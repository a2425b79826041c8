#include "PrylServices/ferry/ServiceFerryRefusal.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <vector>

// The first two bytes are the HTTP status; the rest is the error body. A refusal names the service's
// code only when the body is a JSON object whose "error" is that code, in its own alphabet; otherwise it
// names the status.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int status = data[0] << 8 | data[1];
    const std::vector<std::uint8_t> body(data + 2, data + size);
    const auto refusal = prylservices::ferry::ferryRefusal(status, body);
    using Case = prylnetwork::ServiceProfileError::Case;
    if (refusal.kind() == Case::server) {
        static const std::regex code("[A-Za-z0-9_]{1,80}");
        const auto document = nlohmann::json::parse(body, nullptr, false);
        if (!std::regex_match(refusal.code(), code) || !document.is_object()
            || document.value("error", nlohmann::json()) != refusal.code())
            std::abort();
    } else if (refusal.kind() != Case::httpStatus || refusal.status() != status) {
        std::abort();
    }
    return 0;
}
