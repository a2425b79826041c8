/*
 * Converts an ordinary save checkpoint to JSON and back, and wraps that JSON in a journal frame.
 * Decoding runs from the frame's checks through the member readers to a second encoding, which
 * must equal the payload that was read. The two conversions therefore have to change together: a
 * member known to only one of them makes written files unreadable or is lost on reading.
 */
#include "PrylTradeStorage/ordinary/OrdinarySaveCheckpoint.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"

namespace pryltradestorage {
namespace {

template <typename Value, typename Read>
std::vector<Value> listFromJson(const nlohmann::json& array, Read read)
{
    // Iterating a JSON object visits its values and iterating a single number or string visits it
    // once, so without this test {"a":"x"} would pass as the list ["x"]. The type error is one
    // decodeFile catches.
    if (!array.is_array())
        throw nlohmann::json::type_error::create(302, "a list is required", &array);
    std::vector<Value> values;
    for (const nlohmann::json& element : array)
        values.push_back(read(element));
    return values;
}

template <typename Value> nlohmann::json listJson(const std::vector<Value>& values)
{
    // Starts as an explicit array so that an empty vector becomes [] and not null, which
    // listFromJson would refuse.
    nlohmann::json array = nlohmann::json::array();
    for (const Value& value : values)
        array.push_back(toJson(value));
    return array;
}

std::string textFromJson(const nlohmann::json& value)
{
    return value.get<std::string>();
}

// An optional member: absent when its key is missing or holds null.
const nlohmann::json* optionalMember(const nlohmann::json& object, const char* key)
{
    // The pointer refers into `object` and is valid only while that lives unchanged.
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

} // namespace

nlohmann::json toJson(const OrdinarySaveCheckpoint& checkpoint)
{
    nlohmann::json object { { "schema", checkpoint.schema }, { "owner", toJson(checkpoint.owner) },
        { "count", checkpoint.count }, { "operations", checkpoint.operations },
        { "aborts", listJson(checkpoint.aborts) }, { "completions", listJson(checkpoint.completions) },
        { "recordDigests", checkpoint.recordDigests }, { "latestRecord", toJson(checkpoint.latestRecord) },
        { "intent", JournalCodec::base64Json(checkpoint.intent) } };
    // Absent optionals leave their key out altogether; writing null instead would give a second
    // form for the same checkpoint.
    if (checkpoint.accepted)
        object["accepted"] = JournalCodec::base64Json(*checkpoint.accepted);
    if (checkpoint.abortOperation)
        object["abortOperation"] = *checkpoint.abortOperation;
    if (checkpoint.aborted)
        object["aborted"] = JournalCodec::base64Json(*checkpoint.aborted);
    return object;
}

OrdinarySaveCheckpoint ordinarySaveCheckpointFromJson(const nlohmann::json& object)
{
    OrdinarySaveCheckpoint checkpoint;
    // Required members are read with at(), which throws a JSON exception when the key is missing
    // or the payload is not an object.
    checkpoint.schema = platform::getJsonInteger<std::int64_t>(object.at("schema"));
    checkpoint.owner = ordinarySaveOwnerFromJson(object.at("owner"));
    checkpoint.count = platform::getJsonInteger<std::int64_t>(object.at("count"));
    checkpoint.operations = listFromJson<std::string>(object.at("operations"), textFromJson);
    checkpoint.aborts
        = listFromJson<OrdinarySaveAbortReference>(object.at("aborts"), ordinarySaveAbortReferenceFromJson);
    checkpoint.completions
        = listFromJson<OrdinarySaveCompletion>(object.at("completions"), ordinarySaveCompletionFromJson);
    checkpoint.recordDigests = listFromJson<std::string>(object.at("recordDigests"), textFromJson);
    checkpoint.latestRecord = ordinarySaveRecordFromJson(object.at("latestRecord"));
    checkpoint.intent = JournalCodec::bytesFromBase64Json(object.at("intent"));
    if (const nlohmann::json* accepted = optionalMember(object, "accepted"))
        checkpoint.accepted = JournalCodec::bytesFromBase64Json(*accepted);
    if (const nlohmann::json* abortOperation = optionalMember(object, "abortOperation"))
        checkpoint.abortOperation = abortOperation->get<std::string>();
    if (const nlohmann::json* aborted = optionalMember(object, "aborted"))
        checkpoint.aborted = JournalCodec::bytesFromBase64Json(*aborted);
    return checkpoint;
}

OrdinarySaveBytes OrdinarySaveCheckpoint::encoded() const
{
    return JournalFrame::encode(magic, toJson(*this));
}

OrdinarySaveCheckpoint OrdinarySaveCheckpoint::decodeFile(std::span<const std::uint8_t> file)
{
    const JournalFrame frame = JournalFrame::decode(file, magic, OrdinarySaveLimits::maximumCheckpointBytes);
    try {
        OrdinarySaveCheckpoint checkpoint = ordinarySaveCheckpointFromJson(frame.payload);
        // Reading ignores unknown keys and takes null for absent, so this comparison is what
        // refuses them: "accepted": null is read as absent, encoded without the key, and no longer
        // equals the payload.
        if (toJson(checkpoint) == frame.payload)
            return checkpoint;
    } catch (const nlohmann::json::exception&) {
    }
    // Reached both by a mismatch and by a caught JSON exception, so the two look alike to the
    // caller. Exceptions of other types pass through as they are.
    throw TradeJournalError(TradeJournalError::Case::corruptJournal);
}

} // namespace pryltradestorage
