#include "PrylFerry/FerryCodec.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"

#include <algorithm>

namespace prylferry::FerryCodec {

namespace {

constexpr std::size_t identifierLimit = 64;

} // namespace

std::vector<std::uint8_t> encode(const nlohmann::json& value)
{
    const std::string text = platform::canonicalJson(value);
    return { text.begin(), text.end() };
}

std::string digest(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

bool identifier(std::string_view text)
{
    return !text.empty() && text.size() <= identifierLimit && std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
    });
}

} // namespace prylferry::FerryCodec
