/*
 * Tests ids against explicit ASCII ranges, not isalnum, so the locale cannot change the result and
 * bytes above 127 fail.
 */
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <algorithm>

namespace pryltrade::ServiceTradeCodec {

bool identifier(std::string_view text)
{
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
    });
}

} // namespace pryltrade::ServiceTradeCodec
