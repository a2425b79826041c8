#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include "Platform/JsonInteger.hpp"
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

std::string reservationFromJson(const nlohmann::json& text)
{
    std::string id = text.get<std::string>();
    if (!platform::isUppercaseUuid(id))
        throw nlohmann::json::other_error::create(501, "reservation id is not a UUID", &text);
    return id;
}

// The members of each case under "_0" … "_3", in member order.
Members eventMembers(const Event::Reserved& e)
{
    return { { "_0", e.reservationID }, { "_1", toJson(e.intent) }, { "_2", toJson(e.baseline) } };
}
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

Event::Reserved readMembers(std::type_identity<Event::Reserved>, const Members& m)
{
    return { reservationFromJson(m.at("_0")), intentFromJson(m.at("_1")), baselineFromJson(m.at("_2")) };
}
Event::ReservedAfterCollected readMembers(std::type_identity<Event::ReservedAfterCollected>, const Members& m)
{
    return { reservationFromJson(m.at("_0")), intentFromJson(m.at("_1")), baselineFromJson(m.at("_2")),
        collectedReconciliationFromJson(m.at("_3")) };
}
Event::ReservedAfterAborted readMembers(std::type_identity<Event::ReservedAfterAborted>, const Members& m)
{
    return { reservationFromJson(m.at("_0")), intentFromJson(m.at("_1")), baselineFromJson(m.at("_2")),
        abortedReconciliationFromJson(m.at("_3")) };
}
Event::ReservedAfterCancelled readMembers(std::type_identity<Event::ReservedAfterCancelled>, const Members& m)
{
    return { reservationFromJson(m.at("_0")), intentFromJson(m.at("_1")), baselineFromJson(m.at("_2")),
        cancelledReconciliationFromJson(m.at("_3")) };
}
Event::ActionPrepared readMembers(std::type_identity<Event::ActionPrepared>, const Members& m)
{
    return { actionIntentFromJson(m.at("_0")) };
}
Event::ActionCompleted readMembers(std::type_identity<Event::ActionCompleted>, const Members& m)
{
    return { completionFromJson(m.at("_0")) };
}
Event::PeerCommitted readMembers(std::type_identity<Event::PeerCommitted>, const Members& m)
{
    return { debtFromJson(m.at("_0")), m.at("_1").get<std::string>(), m.at("_2").get<std::string>() };
}
Event::Requested readMembers(std::type_identity<Event::Requested>, const Members& m)
{
    return { m.at("_0").get<std::string>() };
}
Event::Committed readMembers(std::type_identity<Event::Committed>, const Members& m)
{
    return { debtFromJson(m.at("_0")) };
}
Event::Prepared readMembers(std::type_identity<Event::Prepared>, const Members& m)
{
    return { planFromJson(m.at("_0")) };
}
Event::Reprepared readMembers(std::type_identity<Event::Reprepared>, const Members& m)
{
    return { planFromJson(m.at("_0")), recoveryFromJson(m.at("_1")) };
}
Event::Delivered readMembers(std::type_identity<Event::Delivered>, const Members& m)
{
    return { deliveredSaveReceiptFromJson(m.at("_0")) };
}
Event::Synchronized readMembers(std::type_identity<Event::Synchronized>, const Members& m)
{
    return { receiptFromJson(m.at("_0")) };
}
Event::Collected readMembers(std::type_identity<Event::Collected>, const Members&)
{
    return {};
}
Event::Released readMembers(std::type_identity<Event::Released>, const Members& m)
{
    return { releaseReasonFromJson(m.at("_0")) };
}
template <typename TakeOver>
requires std::same_as<TakeOver, Event::Adopted> || std::same_as<TakeOver, Event::AdoptedDelivered>
    TakeOver readMembers(std::type_identity<TakeOver>, const Members& m)
{
    return { reservationFromJson(m.at("_0")), m.at("_1").get<std::string>(), baselineFromJson(m.at("_2")),
        debtFromJson(m.at("_3")) };
}

// The case keys in the order of the event's alternatives.
constexpr std::array<std::string_view, 17> eventNames { "reserved", "reservedAfterCollected",
    "reservedAfterAborted", "reservedAfterCancelled", "actionPrepared", "actionCompleted", "peerCommitted",
    "requested", "committed", "prepared", "reprepared", "delivered", "synchronized", "collected", "released",
    "adopted", "adoptedDelivered" };
static_assert(eventNames.size() == std::variant_size_v<decltype(JournalEvent::value)>);
// How many members each case writes, in the same order.
constexpr auto eventMemberCounts
    = std::to_array<std::size_t>({ 3, 4, 4, 4, 1, 1, 3, 1, 1, 1, 2, 1, 1, 0, 1, 4, 4 });
static_assert(eventMemberCounts.size() == eventNames.size());

nlohmann::json eventToJson(const Event& event)
{
    Members members = std::visit([](const auto& value) { return eventMembers(value); }, event.value);
    return { { std::string(eventNames[event.value.index()]), std::move(members) } };
}

template <std::size_t... index>
Event eventOfCase(std::size_t caseIndex, const Members& members, std::index_sequence<index...>)
{
    using Reader = Event (*)(const Members&);
    constexpr std::array<Reader, sizeof...(index)> readers { +[](const Members& values) -> Event {
        return { readMembers(
            std::type_identity<std::variant_alternative_t<index, decltype(Event::value)>>(), values) };
    }... };
    return readers[caseIndex](members);
}

Event eventFromJson(const nlohmann::json& object)
{
    JournalCodec::requireMembers(object, 1);
    const auto found = std::ranges::find(eventNames, object.begin().key());
    if (found == eventNames.end())
        throw nlohmann::json::type_error::create(302, "unknown journal event", &object);
    const auto index = static_cast<std::size_t>(found - eventNames.begin());
    const Members& members = object.begin().value();
    JournalCodec::requireMembers(members, eventMemberCounts[index]);
    return eventOfCase(index, members, std::make_index_sequence<eventNames.size()>());
}

nlohmann::json recordToJson(const JournalRecord& record)
{
    nlohmann::json object = { { "event", eventToJson(record.event) }, { "revision", record.revision },
        { "schema", record.schema }, { "scope", toJson(record.scope) } };
    if (record.previousDigest)
        object["previousDigest"] = *record.previousDigest;
    return object;
}

JournalRecord recordFromJson(const nlohmann::json& object)
{
    std::optional<std::string> previousDigest;
    if (object.contains("previousDigest"))
        previousDigest = object.at("previousDigest").get<std::string>();
    JournalCodec::requireMembers(object, previousDigest ? 5 : 4);
    return { platform::getJsonInteger<std::int64_t>(object.at("schema")), scopeFromJson(object.at("scope")),
        platform::getJsonInteger<std::uint64_t>(object.at("revision")), std::move(previousDigest),
        eventFromJson(object.at("event")) };
}

void requireRecord(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

} // namespace

JournalRecord::Encoded JournalRecord::encoded() const
{
    const nlohmann::json payload = recordToJson(*this);
    std::vector<std::uint8_t> file = JournalFrame::encode(magic, payload);
    std::vector<std::uint8_t> payloadBytes(file.begin() + JournalFrame::headerBytes, file.end());
    return { std::move(payloadBytes), std::move(file) };
}

JournalRecord::Decoded JournalRecord::decode(std::span<const std::uint8_t> file)
{
    JournalFrame frame = JournalFrame::parse(file, magic, JournalDisk::maximumRecordBytes);
    std::optional<JournalRecord> record;
    try {
        record = recordFromJson(frame.payload);
    } catch (const std::exception&) {
        requireRecord(false);
    }
    requireRecord(record->schema == currentSchema);
    // The JSON part must be the record's canonical text. The decoders refuse every member, null and Base64
    // bit the record's writer would not write, so the record written again is the value read; text read
    // as canonical text of the plainest kind is that value's canonical text already. Any other text is
    // compared with the record written again.
    if (!frame.plainCanonical)
        requireRecord(
            JournalCodec::isEncoding(file.subspan(JournalFrame::headerBytes), recordToJson(*record)));
    return { std::move(*record), std::move(frame.digest) };
}

} // namespace pryltradestorage
