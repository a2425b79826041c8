#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltrade::fixtures {

// A save image is most of a stored upload's bytes: a fuzz seed names it as "@", written out in full
// before the upload is read, so that the fuzzer spends its work on the fields around it. Bytes without
// the mark are as they are.
inline std::vector<std::uint8_t> withMarkedImage(
    std::span<const std::uint8_t> stored, const std::vector<std::uint8_t>& image)
{
    constexpr std::string_view mark = "\"image\":\"@\"";
    const std::string_view text(reinterpret_cast<const char*>(stored.data()), stored.size());
    const auto at = text.find(mark);
    if (at == std::string_view::npos)
        return { stored.begin(), stored.end() };
    std::string written(text.substr(0, at));
    written += "\"image\":\"" + ServiceLedgerTradeCodec::base64(image) + "\"";
    written += text.substr(at + mark.size());
    return { written.begin(), written.end() };
}

} // namespace pryltrade::fixtures
