/*
 * Turns a scope's head into a framed file and back. Decoding lets the frame check the bytes first,
 * then reads the members, rebuilds the JSON from them and compares it with what was read, so an
 * extra member or a null digest is refused. The value rules on key, limit and digest come last.
 */
#include "PrylTradeStorage/disk/JournalHead.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <nlohmann/json.hpp>

namespace pryltradestorage {
namespace {

nlohmann::json headJson(const JournalHead& head)
{
    nlohmann::json object { { "revision", head.revision }, { "scopeKey", head.scopeKey } };
    if (head.digest)
        object["digest"] = *head.digest;
    return object;
}

void requireHead(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

} // namespace

std::vector<std::uint8_t> JournalHead::encoded(std::string_view fileMagic) const
{
    return JournalFrame::encode(fileMagic, headJson(*this));
}

JournalHead JournalHead::decode(
    std::span<const std::uint8_t> bytes, std::string_view fileMagic, std::uint64_t revisionLimit)
{
    const JournalFrame frame = JournalFrame::decode(bytes, fileMagic, maximumBytes);
    const nlohmann::json& object = frame.payload;
    // The contains tests must precede each lookup: operator[] on a const JSON object requires the
    // key to exist.
    requireHead(object.is_object() && object.contains("scopeKey") && object["scopeKey"].is_string()
        && object.contains("revision"));
    const auto revision = platform::jsonInteger<std::uint64_t>(object["revision"]);
    requireHead(revision.has_value());
    JournalHead head { object["scopeKey"].get<std::string>(), *revision, {} };
    if (object.contains("digest")) {
        requireHead(object["digest"].is_string());
        head.digest = object["digest"].get<std::string>();
    }
    // Only the exact members, in canonical form.
    requireHead(headJson(head) == object);
    requireHead(JournalCodec::hex(head.scopeKey, 64) && head.revision <= revisionLimit);
    // Ties the digest to the count: revision 0 with a digest fails, and so does revision 3 without
    // one or with one that is not 64 hexadecimal characters.
    requireHead(head.revision == 0 ? !head.digest : head.digest && JournalCodec::hex(*head.digest, 64));
    return head;
}

} // namespace pryltradestorage
