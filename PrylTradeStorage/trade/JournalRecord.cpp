/*
 * Converts journal records to revision files and back. Writing builds a JSON tree from the event's
 * case key and its numbered members, then frames it with magic and digest. Reading verifies the
 * frame first, then tries to read the record straight from the text, and falls back to a JSON tree
 * when the text is not in the plain canonical form. Both ways share recordFromJson and the
 * readMembers overloads, so these must ask for members in the order of the sorted keys.
 */
#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include "Platform/UuidText.hpp"
#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <utility>

namespace pryltradestorage {
namespace {

using Event = JournalEvent;
using Members = nlohmann::json;

// Throws an exception of the JSON library's kind, so that decode handles a bad id like any other
// malformed member. The writing side does not check the id.
std::string reservationFromText(std::string id)
{
    if (!platform::isUppercaseUuid(id))
        throw nlohmann::json::other_error::create(501, "reservation id is not a UUID", nullptr);
    return id;
}

// The members of each case under "_0" … "_3", in member order.
Members eventMembers(const Event::Reserved& e)
{
    return { { "_0", e.reservationID }, { "_1", toJson(e.intent) }, { "_2", toJson(e.baseline) } };
}
// Serves the three cases that follow an earlier trade. They differ in the type of the
// reconciliation, which picks the toJson overload.
template <typename Reservation> Members reservationMembers(const Reservation& e)
{
    return { { "_0", e.reservationID }, { "_1", toJson(e.intent) }, { "_2", toJson(e.baseline) },
        { "_3", toJson(e.reconciliation) } };
}
Members eventMembers(const Event::ReservedAfterCollected& e)
{
    return reservationMembers(e);
}
Members eventMembers(const Event::ReservedAfterAborted& e)
{
    return reservationMembers(e);
}
Members eventMembers(const Event::ReservedAfterCancelled& e)
{
    return reservationMembers(e);
}
Members eventMembers(const Event::ActionPrepared& e)
{
    // Both pairs of braces are needed: nlohmann makes an object of a list whose elements are all
    // pairs starting with a string. With one pair of braces this would be an array of two values.
    return { { "_0", toJson(e.intent) } };
}
Members eventMembers(const Event::ActionCompleted& e)
{
    return { { "_0", toJson(e.completion) } };
}
Members eventMembers(const Event::PeerCommitted& e)
{
    return { { "_0", toJson(e.debt) }, { "_1", e.reserveOperationID }, { "_2", e.requestDigest } };
}
Members eventMembers(const Event::Requested& e)
{
    return { { "_0", e.requestID } };
}
Members eventMembers(const Event::Committed& e)
{
    return { { "_0", toJson(e.debt) } };
}
Members eventMembers(const Event::Prepared& e)
{
    return { { "_0", toJson(e.plan) } };
}
Members eventMembers(const Event::Reprepared& e)
{
    return { { "_0", toJson(e.plan) }, { "_1", toJson(e.recovery) } };
}
Members eventMembers(const Event::Delivered& e)
{
    return { { "_0", toJson(e.receipt) } };
}
Members eventMembers(const Event::Synchronized& e)
{
    return { { "_0", toJson(e.receipt) } };
}
Members eventMembers(const Event::Collected&)
{
    // An explicit empty object, because a default-constructed JSON value is null and the reader
    // asks for an object under the case key.
    return Members::object();
}
Members eventMembers(const Event::Released& e)
{
    return { { "_0", toJson(e.reason) } };
}
// The two take-overs of a trade from the service are written alike.
template <typename TakeOver>
requires std::same_as<TakeOver, Event::Adopted> || std::same_as<TakeOver, Event::AdoptedDelivered>
    Members eventMembers(const TakeOver& e)
{
    return { { "_0", e.reservationID }, { "_1", e.peer }, { "_2", toJson(e.baseline) },
        { "_3", toJson(e.debt) } };
}

// Each case's members, read in order: "_0" sorts before "_1".
Event::Reserved readMembers(std::type_identity<Event::Reserved>, JournalObjectReader& m)
{
    // Braces evaluate their elements from left to right, which keeps the reads in text order.
    // Arguments of an ordinary call have no such guarantee.
    return { reservationFromText(m.text("_0")), intentFromJson(m.object("_1")),
        baselineFromJson(m.object("_2")) };
}
// The type_identity argument holds no data. It selects the overload, as functions cannot be
// overloaded on their return type alone.
Event::ReservedAfterCollected readMembers(
    std::type_identity<Event::ReservedAfterCollected>, JournalObjectReader& m)
{
    return { reservationFromText(m.text("_0")), intentFromJson(m.object("_1")),
        baselineFromJson(m.object("_2")), collectedReconciliationFromJson(m.object("_3")) };
}
Event::ReservedAfterAborted readMembers(
    std::type_identity<Event::ReservedAfterAborted>, JournalObjectReader& m)
{
    return { reservationFromText(m.text("_0")), intentFromJson(m.object("_1")),
        baselineFromJson(m.object("_2")), abortedReconciliationFromJson(m.object("_3")) };
}
Event::ReservedAfterCancelled readMembers(
    std::type_identity<Event::ReservedAfterCancelled>, JournalObjectReader& m)
{
    return { reservationFromText(m.text("_0")), intentFromJson(m.object("_1")),
        baselineFromJson(m.object("_2")), cancelledReconciliationFromJson(m.object("_3")) };
}
Event::ActionPrepared readMembers(std::type_identity<Event::ActionPrepared>, JournalObjectReader& m)
{
    return { actionIntentFromJson(m.object("_0")) };
}
Event::ActionCompleted readMembers(std::type_identity<Event::ActionCompleted>, JournalObjectReader& m)
{
    return { completionFromJson(m.object("_0")) };
}
Event::PeerCommitted readMembers(std::type_identity<Event::PeerCommitted>, JournalObjectReader& m)
{
    return { debtFromJson(m.object("_0")), m.text("_1"), m.text("_2") };
}
Event::Requested readMembers(std::type_identity<Event::Requested>, JournalObjectReader& m)
{
    return { m.text("_0") };
}
Event::Committed readMembers(std::type_identity<Event::Committed>, JournalObjectReader& m)
{
    return { debtFromJson(m.object("_0")) };
}
Event::Prepared readMembers(std::type_identity<Event::Prepared>, JournalObjectReader& m)
{
    return { planFromJson(m.object("_0")) };
}
Event::Reprepared readMembers(std::type_identity<Event::Reprepared>, JournalObjectReader& m)
{
    return { planFromJson(m.object("_0")), recoveryFromJson(m.object("_1")) };
}
Event::Delivered readMembers(std::type_identity<Event::Delivered>, JournalObjectReader& m)
{
    return { deliveredSaveReceiptFromJson(m.object("_0")) };
}
Event::Synchronized readMembers(std::type_identity<Event::Synchronized>, JournalObjectReader& m)
{
    return { receiptFromJson(m.object("_0")) };
}
Event::Collected readMembers(std::type_identity<Event::Collected>, JournalObjectReader&)
{
    // Reads nothing, which leaves the check of the object's content to the end call in
    // eventFromJson.
    return {};
}
Event::Released readMembers(std::type_identity<Event::Released>, JournalObjectReader& m)
{
    return { releaseReasonFromJson(m.text("_0")) };
}
// The two cases have the same members, so in a file the case key alone tells them apart.
template <typename TakeOver>
requires std::same_as<TakeOver, Event::Adopted> || std::same_as<TakeOver, Event::AdoptedDelivered>
    TakeOver readMembers(std::type_identity<TakeOver>, JournalObjectReader& m)
{
    return { reservationFromText(m.text("_0")), m.text("_1"), baselineFromJson(m.object("_2")),
        debtFromJson(m.object("_3")) };
}

// The case keys in the order of the event's alternatives.
constexpr std::array<std::string_view, 17> eventNames { "reserved", "reservedAfterCollected",
    "reservedAfterAborted", "reservedAfterCancelled", "actionPrepared", "actionCompleted", "peerCommitted",
    "requested", "committed", "prepared", "reprepared", "delivered", "synchronized", "collected", "released",
    "adopted", "adoptedDelivered" };
// Guards the number of names, not their order. Two swapped names would still compile and survive a
// round trip, as writer and reader share the table, but files already written would be read as the
// wrong case.
static_assert(eventNames.size() == std::variant_size_v<decltype(JournalEvent::value)>);

nlohmann::json eventToJson(const Event& event)
{
    Members members = std::visit([](const auto& value) { return eventMembers(value); }, event.value);
    // The variant's index picks the key: a Requested event with id R has index 7 and becomes
    // {"requested":{"_0":"R"}}.
    return { { std::string(eventNames[event.value.index()]), std::move(members) } };
}

// Turns an index known at run time into a type: the pack expands to one reader per alternative,
// and the index picks one. The index is not checked here, so it must be below the number of
// alternatives.
template <std::size_t... index>
Event eventOfCase(std::size_t caseIndex, JournalObjectReader& members, std::index_sequence<index...>)
{
    using Reader = Event (*)(JournalObjectReader&);
    // The unary plus turns each captureless lambda into a plain function pointer, which gives the
    // array its single element type.
    constexpr std::array<Reader, sizeof...(index)> readers { +[](JournalObjectReader& values) -> Event {
        return { readMembers(
            std::type_identity<std::variant_alternative_t<index, decltype(Event::value)>>(), values) };
    }... };
    return readers[caseIndex](members);
}

Event eventFromJson(JournalObjectReader object)
{
    const std::string_view key = object.caseKey();
    const auto found = std::ranges::find(eventNames, key);
    // The position found serves as the variant index below, so an unknown key must be refused
    // before it is used.
    if (found == eventNames.end())
        throw nlohmann::json::type_error::create(302, "unknown journal event", nullptr);
    JournalObjectReader members = object.object(key);
    Event event = eventOfCase(static_cast<std::size_t>(found - eventNames.begin()), members,
        std::make_index_sequence<eventNames.size()>());
    // The inner object is finished before the outer one, in the order in which their text closes.
    members.end();
    object.end();
    return event;
}

nlohmann::json recordToJson(const JournalRecord& record)
{
    nlohmann::json object = { { "event", eventToJson(record.event) }, { "revision", record.revision },
        { "schema", record.schema }, { "scope", toJson(record.scope) } };
    // A first record has no such key at all, rather than a null. Adding it last does not matter,
    // since nlohmann's default object sorts its keys and puts it between event and revision.
    if (record.previousDigest)
        object["previousDigest"] = *record.previousDigest;
    return object;
}

JournalRecord recordFromJson(JournalObjectReader object)
{
    // The reads follow the sorted keys: event, previousDigest, revision, schema, scope. The reader
    // at a cursor has no tree to look a key up in, so another order would not match canonical
    // text. JournalRecord declares schema first, which is why the values go through locals.
    Event event = eventFromJson(object.object("event"));
    std::optional<std::string> previousDigest = object.optionalText("previousDigest");
    const auto revision = object.integer<std::uint64_t>("revision");
    const auto schema = object.integer<std::int64_t>("schema");
    TradeJournalScope scope = scopeFromJson(object.object("scope"));
    object.end();
    return { schema, std::move(scope), revision, std::move(previousDigest), std::move(event) };
}

void requireRecord(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

// The record of a file whose JSON part is not written as its writer writes it, read through a tree. The
// decoders refuse every member, null and Base64 bit the record's writer would not write, so the record
// written again is the value read; text read as canonical text of the plainest kind is that value's
// canonical text already. Any other text is compared with the record written again.
JournalRecord fromOtherText(std::span<const std::uint8_t> file, std::string digest)
{
    const JournalFrame frame = JournalFrame::parseVerified(file, std::move(digest));
    JournalRecord record = recordFromJson(frame.payload);
    // A payload with an extra space after a comma, for example, can yield a good record and still
    // differ from that record written again, so it is refused. The header is cut off because the
    // comparison is with the JSON alone.
    if (!frame.plainCanonical)
        requireRecord(
            JournalCodec::isEncoding(file.subspan(JournalFrame::headerBytes), recordToJson(record)));
    return record;
}

} // namespace

JournalRecord::Encoded JournalRecord::encoded() const
{
    const nlohmann::json payload = recordToJson(*this);
    std::vector<std::uint8_t> file = JournalFrame::encode(magic, payload);
    // Copied out of the framed file instead of being encoded again, so payload and file cannot
    // differ. The copy must be made before file is moved into the result.
    std::vector<std::uint8_t> payloadBytes(file.begin() + JournalFrame::headerBytes, file.end());
    return { std::move(payloadBytes), std::move(file) };
}

std::optional<JournalRecord> JournalRecord::fromCanonicalText(std::string_view json)
{
    platform::PlainCanonicalCursor cursor(json);
    try {
        JournalRecord record = recordFromJson(JournalObjectReader::atCursor(cursor));
        // Text left over after the record means the whole is not its canonical text, so the result
        // is none and decode tries the tree.
        if (cursor.atEnd())
            return record;
    } catch (const JournalObjectReader::OtherText&) {
    }
    // Reached for text of another form, which is not yet a refusal. Exceptions other than
    // OtherText have left the function by now and make decode refuse the file without trying the
    // tree.
    return std::nullopt;
}

JournalRecord::Decoded JournalRecord::decode(std::span<const std::uint8_t> file)
{
    // Stands outside the try, so its errors reach the caller unchanged, and comes first, so no
    // JSON is read from a file whose frame does not hold.
    std::string digest = JournalFrame::verify(file, magic, JournalDisk::maximumRecordBytes);
    std::optional<JournalRecord> record;
    try {
        record = fromCanonicalText(JournalFrame::json(file));
        // The digest is passed as a copy, as the result still needs it.
        if (!record)
            record = fromOtherText(file, digest);
    } catch (const std::exception& error) {
        // Passed on as it is, so that a fault of the code is not reported as a damaged journal.
        if (isCodeFault(error))
            throw;
        // Throws without exception, so past the try block record holds a value and may be
        // dereferenced.
        requireRecord(false);
    }
    // A well-formed record of another schema, such as 2, gets through the decoders and is refused
    // here with corruptJournal.
    requireRecord(record->schema == currentSchema);
    return { std::move(*record), std::move(digest) };
}

} // namespace pryltradestorage
