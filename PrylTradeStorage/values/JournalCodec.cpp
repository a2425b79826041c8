/*
 * Holds the byte and text rules that journal values share: canonical JSON for writing, SHA-256
 * over bytes, and strict checks on what is read back. The checks exist so that one value has one
 * accepted spelling, since digests are taken over exact bytes. The predicates return false on bad
 * input, while the Base64 readers and requireMembers throw nlohmann exceptions.
 */
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "PrylCore/Base64.hpp"

#include <algorithm>
#include <string_view>

namespace pryltradestorage::JournalCodec {

std::vector<std::uint8_t> encode(const nlohmann::json& value)
{
    const std::string text = platform::canonicalJson(value);
    return { text.begin(), text.end() };
}

bool isEncoding(std::span<const std::uint8_t> bytes, const nlohmann::json& value)
{
    return platform::isCanonicalJsonOf(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), value);
}

std::string digest(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

// The limit is inclusive and an empty text fails. Only ASCII is accepted, whatever the locale.
bool identifier(std::string_view text, std::size_t limit)
{
    return !text.empty() && text.size() <= limit && std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
    });
}

// Counts characters, not bytes: a 32-byte digest needs 64. Capital letters fail.
bool hex(std::string_view text, std::size_t count)
{
    return text.size() == count
        && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

nlohmann::json base64Json(std::span<const std::uint8_t> bytes)
{
    return prylcore::base64Encoded(bytes);
}

std::vector<std::uint8_t> bytesFromBase64Json(const nlohmann::json& text)
{
    std::optional<std::vector<std::uint8_t>> bytes = prylcore::base64Decoded(text.get<std::string>());
    if (!bytes)
        throw nlohmann::json::other_error::create(501, "the bytes are not Base64 text", &text);
    return std::move(*bytes);
}

std::vector<std::uint8_t> bytesFromCanonicalBase64Json(const nlohmann::json& text)
{
    // get_ref throws a type_error when the value is not a string, and avoids copying the text.
    return bytesFromCanonicalBase64(text.get_ref<const std::string&>());
}

std::vector<std::uint8_t> bytesFromCanonicalBase64(std::string_view text)
{
    std::optional<std::vector<std::uint8_t>> bytes = prylcore::base64Decoded(text);
    if (!bytes)
        throw nlohmann::json::other_error::create(501, "the bytes are not Base64 text", nullptr);
    // Only the last group can differ from the writer's: the group written again from its bytes.
    const std::size_t tail = bytes->size() % 3;
    // The byte 0x41 is written QQ==. QR== holds the same byte plus a stray low bit, so it differs
    // and is refused. When the size divides by 3, every bit belongs to a byte.
    if (tail != 0 && prylcore::base64Encoded(std::span(*bytes).last(tail)) != text.substr(text.size() - 4))
        throw nlohmann::json::other_error::create(501, "the Base64 text has bits no byte fills", nullptr);
    return std::move(*bytes);
}

// The count alone does not show which members are present; the caller still has to look up each
// one by name.
void requireMembers(const nlohmann::json& value, std::size_t count)
{
    if (!value.is_object() || value.size() != count)
        throw nlohmann::json::type_error::create(302, "the object holds other members than its own", &value);
}

bool sameCanonicalText(const nlohmann::json& read, const nlohmann::json& written)
{
    try {
        return platform::canonicalJson(read) == platform::canonicalJson(written);
    } catch (const nlohmann::json::exception&) {
        // A value that has no canonical text equals nothing, not even itself.
        return false;
    }
}

} // namespace pryltradestorage::JournalCodec
