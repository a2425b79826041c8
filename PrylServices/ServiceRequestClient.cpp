#include "PrylServices/ServiceRequestClient.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace prylservices::requests {
namespace {

constexpr std::string_view speechPath = "/v1/audio/speech";

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(
        result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

bool isDecimal(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<QUrl> serviceURL(const ServiceProfile& profile, std::string_view servicePath)
{
    try {
        QUrl url = profile.endpoint().url();
        const std::string path = url.path().toStdString();
        if (!path.ends_with(speechPath))
            return std::nullopt;
        url.setPath(QString::fromStdString(path.substr(0, path.size() - speechPath.size()))
            + QString::fromUtf8(servicePath.data(), static_cast<qsizetype>(servicePath.size())));
        if (!url.isValid() || url.scheme() != "https")
            return std::nullopt;
        return url;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> printableRefusal(std::string_view value)
{
    if (value.empty() || value.size() > 200
        || !std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
        return std::nullopt;
    return std::string(value);
}

std::string_view withoutBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::variant<std::optional<std::size_t>, HeadFault> jsonReplyHead(
    const prylnetwork::HTTPHead& head, std::size_t maximumBytes)
{
    const std::optional<std::string> type = head["Content-Type"];
    if (!type)
        return HeadFault::invalidResponse;
    if (lowered(withoutBlanks(std::string_view(*type).substr(0, type->find(';')))) != "application/json")
        return HeadFault::invalidResponse;
    if (const auto encoding = head["Content-Encoding"]; encoding && lowered(*encoding) != "identity")
        return HeadFault::invalidResponse;
    const std::optional<std::string> length = head["Content-Length"];
    if (!length)
        return std::optional<std::size_t>();
    if (!isDecimal(*length) || length->size() > 19)
        return HeadFault::invalidResponse;
    const unsigned long long value = std::stoull(*length);
    if (value < 1 || value > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return HeadFault::invalidResponse;
    if (value > maximumBytes)
        return HeadFault::responseTooLarge;
    return std::optional<std::size_t>(static_cast<std::size_t>(value));
}

} // namespace prylservices::requests
