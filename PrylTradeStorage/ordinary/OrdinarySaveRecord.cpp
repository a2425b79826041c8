/*
 * Converts save journal records and their parts to JSON and back, and wraps a whole record in the
 * JournalFrame file format. Enumerations become an object with one case key whose value sits under
 * "_0", and the same two key tables serve writing and reading. The readers let unknown members
 * pass; decode catches those by writing the record out again and comparing the result with the
 * payload. A writer and its reader therefore have to change together, or decode refuses files that
 * encoded produced.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <array>
#include <utility>

namespace pryltradestorage {
namespace {

// Bounds the whole file, header included: after 8 bytes of magic and 64 of digest, at most 327,608
// bytes remain for the payload.
constexpr std::size_t ordinaryRecordMaximumBytes = 327680;

using EventCase = OrdinarySaveEvent::Case;
using CompletionCase = OrdinarySaveCompletion::Case;

// A new case needs an entry here, or caseKey has no name to write and singleCase cannot recognise
// it. The names are stored in the files, so renaming one makes existing records unreadable.
constexpr std::array<std::pair<EventCase, std::string_view>, 4> eventCaseKeys { {
    { EventCase::prepared, "prepared" },
    { EventCase::accepted, "accepted" },
    { EventCase::abortPrepared, "abortPrepared" },
    { EventCase::aborted, "aborted" },
} };
constexpr std::array<std::pair<CompletionCase, std::string_view>, 2> completionCaseKeys { {
    { CompletionCase::accepted, "accepted" },
    { CompletionCase::aborted, "aborted" },
} };

template <typename Case, std::size_t count>
std::string_view caseKey(const std::array<std::pair<Case, std::string_view>, count>& keys, Case value)
{
    for (const auto& [known, key] : keys) {
        if (known == value)
            return key;
    }
    return {};
}

// The one case key of an enumeration object and the value under its "_0"; other keys are not counted.
template <typename Case, std::size_t count>
std::pair<Case, const nlohmann::json&> singleCase(
    const std::array<std::pair<Case, std::string_view>, count>& keys, const nlohmann::json& object)
{
    if (!object.is_object())
        throw nlohmann::json::type_error::create(302, "an enumeration must be an object", &object);
    const std::pair<Case, std::string_view>* found = nullptr;
    std::size_t present = 0;
    for (const auto& entry : keys) {
        if (object.contains(entry.second)) {
            found = &entry;
            ++present;
        }
    }
    // An object with both "accepted" and "aborted" counts two and one with neither counts zero;
    // both are refused, so table order never decides the case.
    if (present != 1)
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", &object);
    // The payload is a reference into `object`, not a copy, so `object` has to outlive the
    // returned pair.
    return { found->first, object.at(found->second).at("_0") };
}

nlohmann::json caseJson(std::string_view key, nlohmann::json payload)
{
    return { { std::string(key), { { "_0", std::move(payload) } } } };
}

} // namespace

nlohmann::json toJson(const OrdinarySaveEvent& event)
{
    // Writes just the field that belongs to the case. An event with both `data` and `operationID`
    // filled would lose one of them on the way to disk; the factory functions leave the unused one
    // empty.
    const std::string_view key = caseKey(eventCaseKeys, event.eventCase);
    if (event.eventCase == EventCase::abortPrepared)
        return caseJson(key, event.operationID);
    return caseJson(key, JournalCodec::base64Json(event.data));
}

OrdinarySaveEvent ordinarySaveEventFromJson(const nlohmann::json& object)
{
    const auto [eventCase, payload] = singleCase(eventCaseKeys, object);
    if (eventCase == EventCase::abortPrepared)
        return OrdinarySaveEvent::abortPrepared(payload.get<std::string>());
    return { eventCase, JournalCodec::bytesFromBase64Json(payload), {} };
}

nlohmann::json toJson(const OrdinarySaveRecord& record)
{
    nlohmann::json object { { "schema", record.schema }, { "scope", toJson(record.scope) },
        { "revision", record.revision }, { "event", toJson(record.event) } };
    // The first record of a chain has no such member at all, rather than a null one; decode's
    // comparison depends on that.
    if (record.previousDigest)
        object["previousDigest"] = *record.previousDigest;
    return object;
}

OrdinarySaveRecord ordinarySaveRecordFromJson(const nlohmann::json& object)
{
    OrdinarySaveRecord record;
    record.schema = platform::getJsonInteger<std::int64_t>(object.at("schema"));
    record.scope = ordinarySaveOwnerFromJson(object.at("scope"));
    record.revision = platform::getJsonInteger<std::uint64_t>(object.at("revision"));
    // Null is read like an absent member here, and toJson then omits it, which is how decode
    // notices the difference.
    if (object.contains("previousDigest") && !object.at("previousDigest").is_null())
        record.previousDigest = object.at("previousDigest").get<std::string>();
    record.event = ordinarySaveEventFromJson(object.at("event"));
    return record;
}

nlohmann::json toJson(const OrdinarySaveAbortReference& reference)
{
    return { { "operation", reference.operation }, { "target", reference.target } };
}

OrdinarySaveAbortReference ordinarySaveAbortReferenceFromJson(const nlohmann::json& object)
{
    return { object.at("operation").get<std::string>(), object.at("target").get<std::string>() };
}

nlohmann::json toJson(const OrdinarySaveCompletion& completion)
{
    return caseJson(
        caseKey(completionCaseKeys, completion.completionCase), JournalCodec::base64Json(completion.data));
}

OrdinarySaveCompletion ordinarySaveCompletionFromJson(const nlohmann::json& object)
{
    const auto [completionCase, payload] = singleCase(completionCaseKeys, object);
    return { completionCase, JournalCodec::bytesFromBase64Json(payload) };
}

OrdinarySaveRecord::Encoded OrdinarySaveRecord::encoded() const
{
    OrdinarySaveBytes file = JournalFrame::encode(magic, toJson(*this));
    // The payload is copied out before `file` is moved into the result; the other order would read
    // a vector already emptied.
    OrdinarySaveBytes payload(file.begin() + JournalFrame::headerBytes, file.end());
    return { std::move(file), std::move(payload) };
}

OrdinarySaveRecord::Decoded OrdinarySaveRecord::decode(std::span<const std::uint8_t> file)
{
    // Stays outside the try block, so the frame's own errors reach the caller as they were thrown.
    JournalFrame frame = JournalFrame::decode(file, magic, ordinaryRecordMaximumBytes);
    try {
        OrdinarySaveRecord record = ordinarySaveRecordFromJson(frame.payload);
        // The payload is already canonical JSON; equal JSON of the record means the same bytes, so a key
        // the record does not know, or a null in place of an absent member, is refused here.
        if (toJson(record) == frame.payload)
            return { std::move(record), std::move(frame.digest) };
    } catch (const nlohmann::json::exception&) {
    }
    // Reached in two ways: a JSON error caught above, or a record that does not write back to the
    // same JSON.
    throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

} // namespace pryltradestorage
