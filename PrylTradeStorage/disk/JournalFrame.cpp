/*
 * Builds and checks the byte layout of journal files: magic at 0, digest text at 8, JSON from 72.
 * Writing goes from encode to seal; reading goes from verify to parseVerified, which parse joins
 * and decode extends with the canonical check. The digest covers the JSON part alone, so the magic
 * is compared separately.
 */
#include "PrylTradeStorage/disk/JournalFrame.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace pryltradestorage {
namespace {

constexpr std::size_t frameMagicBytes = 8;

void requireFrame(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

} // namespace

std::vector<std::uint8_t> JournalFrame::encode(std::string_view magic, const nlohmann::json& payload)
{
    return seal(magic, JournalCodec::encode(payload));
}

std::vector<std::uint8_t> JournalFrame::seal(std::string_view magic, std::span<const std::uint8_t> json)
{
    const std::string digest = JournalCodec::digest(json);
    std::vector<std::uint8_t> bytes(magic.begin(), magic.end());
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    bytes.insert(bytes.end(), json.begin(), json.end());
    return bytes;
}

std::string JournalFrame::verify(
    std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t maximumBytes)
{
    // The digest is looked for at offset 8, so a magic of another length would shift it away from
    // the fixed 72-byte header.
    requireFrame(magic.size() == frameMagicBytes);
    // Must come before the comparisons and the subspan below, which read the header unchecked. A
    // file of exactly 72 bytes is refused, since its JSON part would be empty.
    requireFrame(bytes.size() > headerBytes && bytes.size() <= maximumBytes);
    requireFrame(std::equal(magic.begin(), magic.end(), bytes.begin()));
    std::string digest = JournalCodec::digest(bytes.subspan(headerBytes));
    requireFrame(std::equal(digest.begin(), digest.end(), bytes.begin() + frameMagicBytes));
    return digest;
}

std::string_view JournalFrame::json(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()) + headerBytes, bytes.size() - headerBytes };
}

JournalFrame JournalFrame::parse(
    std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t maximumBytes)
{
    return parseVerified(bytes, verify(bytes, magic, maximumBytes));
}

JournalFrame JournalFrame::parseVerified(std::span<const std::uint8_t> bytes, std::string digest)
{
    const std::string_view text = json(bytes);
    // The plain reader settles parsing and canonical form in one pass. Text it declines is not yet
    // wrong: the general parser takes it, and the false flag leaves the canonical check to decode.
    if (std::optional<nlohmann::json> plain = platform::plainCanonicalJson(text))
        return { std::move(*plain), std::move(digest), true };
    nlohmann::json payload = platform::parseJson(text);
    requireFrame(!payload.is_discarded());
    return { std::move(payload), std::move(digest), false };
}

JournalFrame JournalFrame::decode(
    std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t maximumBytes)
{
    JournalFrame frame = parse(bytes, magic, maximumBytes);
    // Text already known to be canonical skips the comparison with the payload's encoding.
    requireFrame(frame.plainCanonical || JournalCodec::isEncoding(bytes.subspan(headerBytes), frame.payload));
    return frame;
}

} // namespace pryltradestorage
