/*
 * Stores header names folded to lower case and folds each looked-up name the same way, so the
 * map's plain key comparison ignores case.
 */
#include "PrylNetwork/HTTPEvent.hpp"

#include <algorithm>

namespace prylnetwork {

namespace {

std::string lowercased(std::string_view text)
{
    std::string result(text);
    // Changes ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes of
    // 0x80 and above stay as they are.
    std::transform(result.begin(), result.end(), result.begin(),
        [](char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; });
    return result;
}

} // namespace

HTTPHead::HTTPHead(int status, const std::vector<std::pair<std::string, std::string>>& headers)
    : status_(status)
{
    for (const auto& [name, value] : headers)
        headers_[lowercased(name)] = value;
}

std::optional<std::string> HTTPHead::operator[](std::string_view name) const
{
    auto found = headers_.find(lowercased(name));
    if (found == headers_.end())
        return std::nullopt;
    return found->second;
}

} // namespace prylnetwork
