/*
 * Turns a journal snapshot into the bytes of its file and back. Writing builds the snapshot's
 * JSON, encodes it, and wraps it in an envelope with a digest; reading undoes these steps in
 * reverse and checks the digest before the payload is parsed. Byte strings travel as base64 text,
 * and a missing or wrongly typed field ends the read as corruptJournal.
 */
#include "PrylFerry/FerryJournalRecords.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <nlohmann/json.hpp>

namespace prylferry {

namespace {

using Json = nlohmann::json;

void requireRecord(bool condition)
{
    require(condition, FerryError::Case::corruptJournal);
}

std::string text(std::span<const std::uint8_t> bytes)
{
    return prylcore::base64Encoded(bytes);
}

// Returns a reference into the given object, which must outlive it. A missing key is
// corruptJournal, so use optionalField where absence is allowed.
const Json& field(const Json& object, const char* key)
{
    const auto found = object.find(key);
    requireRecord(found != object.end());
    return *found;
}

// A null pointer means the key is absent. A key present with JSON null still yields a pointer, and
// the readers below then reject the value for its type.
const Json* optionalField(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string textField(const Json& object, const char* key)
{
    const Json& value = field(object, key);
    requireRecord(value.is_string());
    return value.get<std::string>();
}

FerryBytes bytesOf(const Json& value)
{
    // The type is checked first because get_ref throws a JSON exception on anything but a string,
    // and snapshotOf runs outside the try block that converts those.
    requireRecord(value.is_string());
    std::optional<FerryBytes> bytes = prylcore::base64Decoded(value.get_ref<const std::string&>());
    requireRecord(bytes.has_value());
    return std::move(*bytes);
}

Json contextJson(const FerryJournalContext& context)
{
    return { { "request", text(context.request) }, { "response", text(context.response) } };
}

FerryJournalContext contextOf(const Json& value)
{
    requireRecord(value.is_object());
    return { bytesOf(field(value, "request")), bytesOf(field(value, "response")) };
}

Json snapshotJson(const FerryJournalSnapshot& snapshot)
{
    // Starts as an explicit array so that a snapshot without entries writes [] and not null, which
    // snapshotOf would reject.
    Json entries = Json::array();
    for (const FerryJournalEntry& entry : snapshot.entries) {
        Json stored { { "request", text(entry.request) } };
        // Absent optionals leave their key out altogether. A reply that is present but empty still
        // writes its key, so the two states stay distinct in the file.
        if (entry.response)
            stored["response"] = text(*entry.response);
        if (entry.resolutionRequest)
            stored["resolutionRequest"] = text(*entry.resolutionRequest);
        entries.push_back(std::move(stored));
    }
    Json json { { "schema", snapshot.schema }, { "scope", snapshot.scope },
        { "entries", std::move(entries) } };
    if (snapshot.quote)
        json["quote"] = contextJson(*snapshot.quote);
    if (snapshot.retirement)
        json["retirement"] = contextJson(*snapshot.retirement);
    if (snapshot.adoption)
        json["adoption"] = { { "context", contextJson(snapshot.adoption->context) },
            { "status", contextJson(snapshot.adoption->status) } };
    return json;
}

// Checks shapes and types only: the schema must be an integer, but its value is not compared here.
// Unknown keys are ignored, and entries keep their stored order.
FerryJournalSnapshot snapshotOf(const Json& json)
{
    requireRecord(json.is_object());
    FerryJournalSnapshot snapshot;
    const auto schema = platform::jsonInteger<std::int64_t>(field(json, "schema"));
    requireRecord(schema.has_value());
    snapshot.schema = *schema;
    const Json& scope = field(json, "scope");
    requireRecord(scope.is_object());
    snapshot.scope = { textField(scope, "origin"), textField(scope, "pathPrefix"),
        textField(scope, "account"), textField(scope, "profile") };
    const Json& entries = field(json, "entries");
    requireRecord(entries.is_array());
    for (const Json& stored : entries) {
        requireRecord(stored.is_object());
        FerryJournalEntry entry { bytesOf(field(stored, "request")), std::nullopt, std::nullopt };
        if (const Json* response = optionalField(stored, "response"))
            entry.response = bytesOf(*response);
        if (const Json* resolution = optionalField(stored, "resolutionRequest"))
            entry.resolutionRequest = bytesOf(*resolution);
        snapshot.entries.push_back(std::move(entry));
    }
    if (const Json* quote = optionalField(json, "quote"))
        snapshot.quote = contextOf(*quote);
    if (const Json* retirement = optionalField(json, "retirement"))
        snapshot.retirement = contextOf(*retirement);
    if (const Json* adoption = optionalField(json, "adoption")) {
        requireRecord(adoption->is_object());
        snapshot.adoption = FerryJournalAdoption { contextOf(field(*adoption, "context")),
            contextOf(field(*adoption, "status")) };
    }
    return snapshot;
}

} // namespace

FerryBytes FerryJournalSnapshot::envelope() const
{
    // The digest covers the encoded payload before base64. Request and reply bytes are thus base64
    // encoded twice: 900 bytes become 1200 characters in the payload and 1600 in the file, which
    // counts towards maximumFileBytes.
    const FerryBytes payload = FerryCodec::encode(snapshotJson(*this));
    return FerryCodec::encode(
        Json { { "payload", text(payload) }, { "digest", FerryCodec::digest(payload) } });
}

FerryJournalSnapshot FerryJournalSnapshot::fromEnvelope(std::span<const std::uint8_t> file)
{
    Json envelope;
    Json payload;
    try {
        envelope = platform::parseJsonOrThrow(file);
        requireRecord(envelope.is_object());
        const FerryBytes bytes = bytesOf(field(envelope, "payload"));
        // Recomputed over the decoded bytes exactly as stored, not over a re-encoding of the
        // parsed JSON, so it must precede the second parse.
        requireRecord(FerryCodec::digest(bytes) == textField(envelope, "digest"));
        payload = platform::parseJsonOrThrow(bytes);
    } catch (const Json::exception&) {
        throw FerryError(FerryError::Case::corruptJournal);
    }
    return snapshotOf(payload);
}

} // namespace prylferry
