/*
 * Turns the body of a ferry reply into a record or a failure. Success bodies pass through
 * envelopeResult, which checks the envelope and hands "result" to the record's own reader.
 * Refusals pass through errorCode, whose text then decides between the refused and server cases. A
 * malformed success body throws, while a malformed error body falls back to the status.
 */
#include "PrylServices/ferry/RegionFerryReplyBody.hpp"

#include "PrylServices/UnicodeText.hpp"
#include "PrylServices/WireJson.hpp"

#include <string>
#include <string_view>

namespace prylservices::ferry::regionferrybody {
namespace {

using Json = nlohmann::json;
using Case = RegionFerryError::Case;

constexpr std::string_view refusalPrefix = "region_ferry_refused: ";
constexpr std::size_t serverCodeCharacters = 120;

template <typename Result> Result envelopeResult(std::span<const std::uint8_t> body)
{
    try {
        const Json root = wirejson::parse(body);
        wirejson::required(root, "schema", wirejson::asInt64);
        wirejson::required(root, "action", wirejson::asText);
        // The explicit return type makes the lambda return a reference into root and not a copy,
        // so the record has to be built while root is still alive.
        const Json& result
            = wirejson::required(root, "result", [](const Json& value, std::string_view key) -> const Json& {
                  if (!value.is_object())
                      throw WireDecodeError(WireDecodeError::Case::wrongType, std::string(key));
                  return value;
              });
        return result.get<Result>();
    } catch (const std::exception&) {
        // Every failure ends as this one case; the key named by a WireDecodeError does not reach
        // the caller.
        throw RegionFerryError(Case::invalidResponse);
    }
}

// The service's error code of a refused request: its body's "error", else "http_" and the status.
std::string errorCode(std::span<const std::uint8_t> body, int status)
{
    try {
        const Json root = wirejson::parse(body);
        if (root.is_object()) {
            if (const auto code = root.find("error"); code != root.end() && code->is_string())
                return code->get<std::string>();
        }
    } catch (const std::exception&) {
    }
    // Reached for an unreadable body, one that is not an object, and an "error" that is absent or
    // not a string; status 503 gives "http_503".
    return "http_" + std::to_string(status);
}

} // namespace

RegionFerryQuote quote(std::span<const std::uint8_t> body)
{
    return envelopeResult<RegionFerryQuote>(body);
}

RegionFerryArrival arrival(std::span<const std::uint8_t> body)
{
    return envelopeResult<RegionFerryArrival>(body);
}

RegionFerryError refusal(int status, std::span<const std::uint8_t> body)
{
    const std::string code = errorCode(body, status);
    // The prefix includes its trailing space, so "region_ferry_refused: Not today." becomes
    // refused("Not today."). The status is dropped, since refused() stores 0.
    if (code.starts_with(refusalPrefix))
        return RegionFerryError::refused(code.substr(refusalPrefix.size()));
    // When firstCharacters gives no value, the cut falls at 120 bytes instead; a shorter code is
    // then kept whole.
    return RegionFerryError::server(status,
        unicodetext::firstCharacters(code, serverCodeCharacters)
            .value_or(code.substr(0, serverCodeCharacters)));
}

} // namespace prylservices::ferry::regionferrybody
