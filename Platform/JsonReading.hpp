#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <ranges>
#include <string_view>

namespace platform {

// The deepest nesting of arrays and objects in JSON read from outside the process. The deepest document
// the app reads nests some ten levels; a deeper one is refused as it is read, so that no walk of a
// parsed value (nlohmann's own copies, comparisons and dumps among them) can run out of stack.
inline constexpr std::size_t deepestJson = 128;

// `nlohmann::json::parse(text, callback, false)` for text from outside: the value, or a discarded one
// when `text` is not JSON or nests deeper than `deepestJson`. Canonical text of the plainest kind, which
// journals hold, is read by a shorter path that gives the same value.
nlohmann::json parseJson(std::string_view text, const nlohmann::json::parser_callback_t& callback = nullptr);
// `nlohmann::json::parse(text)` for text from outside: throws nlohmann::json::parse_error where it does,
// and for a value that nests deeper than `deepestJson`.
nlohmann::json parseJsonOrThrow(std::string_view text);
// Whether the readers above refuse `text`, JSON, for nesting deeper than `deepestJson`: a writer that reads
// back what it keeps must not keep such text.
bool nestsTooDeep(std::string_view text);

// The same for bytes of any contiguous kind.
template <typename Bytes>
concept JsonBytes = std::ranges::contiguous_range<Bytes> && sizeof(std::ranges::range_value_t<Bytes>) == 1
    && !std::convertible_to<const Bytes&, std::string_view>;

template <JsonBytes Bytes> std::string_view jsonText(const Bytes& bytes)
{
    return { reinterpret_cast<const char*>(std::ranges::data(bytes)),
        static_cast<std::size_t>(std::ranges::size(bytes)) };
}

template <JsonBytes Bytes>
nlohmann::json parseJson(const Bytes& bytes, const nlohmann::json::parser_callback_t& callback = nullptr)
{
    return parseJson(jsonText(bytes), callback);
}

template <JsonBytes Bytes> nlohmann::json parseJsonOrThrow(const Bytes& bytes)
{
    return parseJsonOrThrow(jsonText(bytes));
}

} // namespace platform
