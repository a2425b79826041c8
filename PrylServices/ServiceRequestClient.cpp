/*
 * Stateless checks and conversions for the request client template. Before sending, serviceURL()
 * derives the target address; when a head arrives, refusalReason() reads the cause of a 409 and
 * jsonReplyHead() decides whether the body of a 200 may be taken in. Each returns its failure as a
 * value, which the client turns into the error it delivers.
 */
#include "PrylServices/ServiceRequestClient.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace prylservices::requests {
namespace {

constexpr std::string_view speechPath = "/v1/audio/speech";

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The result is a view into the given text and must not outlive it.
std::string_view trimmed(std::string_view text, bool (*blank)(char))
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Line breaks are left out, so a reason that ends in one keeps it and fails the printable check.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The first non-empty piece before a ";", without white space at either end, lower-cased.
std::string mediaType(std::string_view contentType)
{
    // Leading semicolons go first: ";Application/JSON ; charset=utf-8" gives "application/json".
    // The min() covers text of nothing but semicolons, where the search finds no position.
    contentType.remove_prefix(std::min(contentType.find_first_not_of(';'), contentType.size()));
    return lowered(trimmed(contentType.substr(0, contentType.find(';')), isWhiteSpace));
}

bool isDecimal(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<QUrl> serviceURL(const QUrl& speechURL, std::string_view path)
{
    QUrl url(speechURL.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    QString components = url.path(QUrl::FullyEncoded);
    if (!url.isValid() || !components.endsWith(QString::fromUtf8(speechPath.data(), speechPath.size())))
        return std::nullopt;
    components.chop(static_cast<qsizetype>(speechPath.size()));
    url.setPath(
        components + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

std::optional<std::string> refusalReason(const prylnetwork::HTTPHead& head, RefusalHeader header)
{
    const std::optional<std::string> value = head[header.name];
    if (!value)
        return std::nullopt;
    const std::string_view reason = header.trimmed ? trimmed(*value, isBlank) : std::string_view(*value);
    // Bytes above 0x7e fail whether char is signed or not: as negatives they miss the lower bound,
    // otherwise the upper.
    if (reason.empty() || reason.size() > 200
        || !std::all_of(reason.begin(), reason.end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
        return std::nullopt;
    return std::string(reason);
}

std::variant<std::optional<std::size_t>, HeadFault> jsonReplyHead(
    const prylnetwork::HTTPHead& head, std::size_t maximumBytes)
{
    const std::optional<std::string> type = head["Content-Type"];
    if (!type || mediaType(*type) != "application/json")
        return HeadFault::invalidResponse;
    if (const auto encoding = head["Content-Encoding"]; encoding && lowered(*encoding) != "identity")
        return HeadFault::invalidResponse;
    const std::optional<std::string> length = head["Content-Length"];
    // A missing length is no fault; the empty value says that none was announced.
    if (!length)
        return std::optional<std::size_t>();
    std::int64_t value = 0;
    const char* end = length->data() + length->size();
    const auto [parsed, error] = std::from_chars(length->data(), end, value);
    // from_chars() alone would take a sign, as in "-5", and it reports an error for a number too
    // big for 64 bits. With a limit of 65536, "0" is malformed and "65537" is too large.
    if (!isDecimal(*length) || error != std::errc() || parsed != end || value < 1)
        return HeadFault::malformedLength;
    if (static_cast<std::uint64_t>(value) > maximumBytes)
        return HeadFault::responseTooLarge;
    return std::optional<std::size_t>(static_cast<std::size_t>(value));
}

} // namespace prylservices::requests
