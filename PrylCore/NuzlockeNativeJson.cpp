/*
 * Converts the native nuzlocke records to JSON and back. Writing builds an object from the fields
 * and adds an optional key only when it has a value. Reading starts from parsed text, picks the
 * from_json overload of the requested record, and fetches each field by name through a reader that
 * checks presence, type and range. Failed checks end in the same error type, so callers need not
 * handle the JSON library's own exceptions for them. The rules between fields and on array lengths
 * are left to the records' validate().
 */
#include "PrylCore/NuzlockeNativeJson.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylCore/Base64.hpp"

namespace prylcore {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Being noreturn, it lets callers use a value straight after the check that guards it, with no
// else branch.
[[noreturn]] void refuse()
{
    throw NuzlockeNativeEventError(NuzlockeNativeEventError::Case::invalid);
}

// A JSON integer that fits the field's type; "3.0", -1 and 256 for a byte are refused.
template <typename Unsigned> Unsigned unsignedNumber(const json& value)
{
    // The error is passed in so that a failed conversion throws the records' error type.
    return platform::jsonInteger<Unsigned>(
        value, NuzlockeNativeEventError(NuzlockeNativeEventError::Case::invalid));
}

// Each element is range-checked by itself: [0, 255] gives two bytes, while [256] or ["1"] is
// refused. An empty array gives an empty vector, as lengths are not checked here.
Bytes byteArray(const json& value)
{
    if (!value.is_array())
        refuse();
    Bytes bytes;
    bytes.reserve(value.size());
    for (const json& element : value)
        bytes.push_back(unsignedNumber<std::uint8_t>(element));
    return bytes;
}

// Reads the fields of one JSON object. An optional key that holds null counts as absent.
class FieldReader {
public:
    // Keeps a reference, so the JSON object must outlive the reader; the from_json functions hold
    // the reader only as a local.
    explicit FieldReader(const json& object)
        : m_object(object)
    {
        if (!object.is_object())
            refuse();
    }

    template <typename Unsigned> Unsigned number(const char* key) const
    {
        return unsignedNumber<Unsigned>(required(key));
    }

    // Only a missing or null key gives nullopt. A value that is present but of the wrong type or
    // out of range is still refused, not treated as absent.
    template <typename Unsigned> std::optional<Unsigned> optionalNumber(const char* key) const
    {
        const json* value = optional(key);
        return value ? std::optional(unsignedNumber<Unsigned>(*value)) : std::nullopt;
    }

    std::string text(const char* key) const
    {
        const json& value = required(key);
        // Tested first because get<std::string>() on another type would throw the JSON library's
        // exception instead of the records' error.
        if (!value.is_string())
            refuse();
        return value.get<std::string>();
    }

    // Accepts only true and false; the numbers 0 and 1 are refused.
    bool truth(const char* key) const
    {
        const json& value = required(key);
        if (!value.is_boolean())
            refuse();
        return value.get<bool>();
    }

    Bytes bytes(const char* key) const { return byteArray(required(key)); }

    std::optional<Bytes> optionalBytes(const char* key) const
    {
        const json* value = optional(key);
        return value ? std::optional(byteArray(*value)) : std::nullopt;
    }

    Bytes base64(const char* key) const
    {
        std::optional<Bytes> decoded = base64Decoded(text(key));
        if (!decoded)
            refuse();
        // The move is explicit because returning `*decoded` alone would copy the whole decoded
        // array.
        return std::move(*decoded);
    }

    // get() finds the from_json overload for Kind below, which refuses unknown numbers. Without
    // that overload the library's generic enum conversion would accept them.
    NuzlockeNativeEvent::Kind kind(const char* key) const
    {
        return required(key).get<NuzlockeNativeEvent::Kind>();
    }

private:
    // Null counts as missing here too, so a required key that holds null is refused.
    const json& required(const char* key) const
    {
        const json* value = optional(key);
        if (!value)
            refuse();
        return *value;
    }

    // Returns a pointer into the JSON object itself, or nullptr for a missing or null key, so it
    // is valid only as long as that object is.
    const json* optional(const char* key) const
    {
        const auto found = m_object.find(key);
        return found == m_object.end() || found->is_null() ? nullptr : &*found;
    }

    const json& m_object;
};

template <typename Value> void putIfPresent(json& object, const char* key, const std::optional<Value>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace

void to_json(json& out, NuzlockeNativeEvent::Kind kind)
{
    out = static_cast<std::uint32_t>(kind);
}

// The number must first fit 32 unsigned bits and then name a known kind: 6 passes, 0 and 7 are
// refused. `kind` is written only after both checks.
void from_json(const json& in, NuzlockeNativeEvent::Kind& kind)
{
    const std::optional<NuzlockeNativeEvent::Kind> known
        = NuzlockeNativeEvent::kindFromRawValue(unsignedNumber<std::uint32_t>(in));
    if (!known)
        refuse();
    kind = *known;
}

void to_json(json& out, const NuzlockeNativeEvent& event)
{
    // The library turns a list of pairs that each begin with a string into an object. Such a list
    // cannot skip an entry, which is why the optional trainer is added afterwards.
    out = {
        { "generation", event.generation },
        { "nativeGeneration", event.nativeGeneration },
        { "sequence", event.sequence },
        { "battleSerial", event.battleSerial },
        { "rom", event.rom },
        { "kind", event.kind },
        { "battleFlags", event.battleFlags },
        { "area", event.area },
        { "partySlot", event.partySlot },
        { "partyCount", event.partyCount },
        { "outcome", event.outcome },
        { "sourceKind", event.sourceKind },
        { "sourceScript", event.sourceScript },
        { "sourceObject", event.sourceObject },
        { "sourceMapGroup", event.sourceMapGroup },
        { "sourceMapNumber", event.sourceMapNumber },
        { "pokemon", event.pokemon },
        { "party", event.party },
    };
    putIfPresent(out, "trainer", event.trainer);
}

void from_json(const json& in, NuzlockeNativeEvent& event)
{
    const FieldReader fields(in);
    // A complete temporary is built before the assignment, so a field that throws leaves `event`
    // as it was. Designated initializers must follow the order in which the struct declares its
    // fields, while the lookup by name leaves the order of keys in the text free.
    event = {
        .generation = fields.number<std::uint64_t>("generation"),
        .nativeGeneration = fields.number<std::uint64_t>("nativeGeneration"),
        .sequence = fields.number<std::uint64_t>("sequence"),
        .battleSerial = fields.number<std::uint64_t>("battleSerial"),
        .rom = fields.text("rom"),
        .kind = fields.kind("kind"),
        .battleFlags = fields.number<std::uint32_t>("battleFlags"),
        .area = fields.number<std::uint8_t>("area"),
        .partySlot = fields.number<std::uint8_t>("partySlot"),
        .partyCount = fields.number<std::uint8_t>("partyCount"),
        .outcome = fields.number<std::uint8_t>("outcome"),
        .sourceKind = fields.number<std::uint8_t>("sourceKind"),
        .sourceScript = fields.number<std::uint32_t>("sourceScript"),
        .sourceObject = fields.number<std::uint16_t>("sourceObject"),
        .sourceMapGroup = fields.number<std::uint8_t>("sourceMapGroup"),
        .sourceMapNumber = fields.number<std::uint8_t>("sourceMapNumber"),
        .pokemon = fields.bytes("pokemon"),
        .party = fields.bytes("party"),
        .trainer = fields.optionalBytes("trainer"),
    };
}

void to_json(json& out, const NuzlockeNativeCheckpoint& checkpoint)
{
    // Base64 takes four characters for every three bytes, so the largest valid `data` of 196608
    // bytes becomes 262144 characters. The short arrays, such as the seed, stay lists of numbers.
    out = {
        { "data", base64Encoded(checkpoint.data) },
        { "rom", checkpoint.rom },
        { "seed", checkpoint.seed },
        { "nativeGeneration", checkpoint.nativeGeneration },
        { "eventSequence", checkpoint.eventSequence },
        { "battleSerial", checkpoint.battleSerial },
        { "kind", checkpoint.kind },
        { "saveCounter", checkpoint.saveCounter },
        { "baselineSHA256", checkpoint.baselineSHA256 },
        { "rngState", checkpoint.rngState },
        { "liquidCrystalFlag", checkpoint.liquidCrystalFlag },
        { "nativeTrainer", checkpoint.nativeTrainer },
        { "terminal", checkpoint.terminal },
    };
    putIfPresent(out, "deliveryLocation", checkpoint.deliveryLocation);
}

void from_json(const json& in, NuzlockeNativeCheckpoint& checkpoint)
{
    const FieldReader fields(in);
    // Only the types and ranges of the fields apply here: a deliveryLocation of 426 fits 16 bits
    // and decodes, and it is validate() that refuses it for exceeding 425.
    checkpoint = {
        .data = fields.base64("data"),
        .rom = fields.text("rom"),
        .seed = fields.bytes("seed"),
        .nativeGeneration = fields.number<std::uint64_t>("nativeGeneration"),
        .eventSequence = fields.number<std::uint64_t>("eventSequence"),
        .battleSerial = fields.number<std::uint64_t>("battleSerial"),
        .kind = fields.kind("kind"),
        .saveCounter = fields.number<std::uint32_t>("saveCounter"),
        .baselineSHA256 = fields.text("baselineSHA256"),
        .rngState = fields.number<std::uint32_t>("rngState"),
        .liquidCrystalFlag = fields.number<std::uint32_t>("liquidCrystalFlag"),
        .nativeTrainer = fields.bytes("nativeTrainer"),
        .deliveryLocation = fields.optionalNumber<std::uint16_t>("deliveryLocation"),
        .terminal = fields.truth("terminal"),
    };
}

void to_json(json& out, const NuzlockeNativeRecoveredSave& save)
{
    out = {
        { "image", base64Encoded(save.image) },
        { "nativeGeneration", save.nativeGeneration },
        { "eventSequence", save.eventSequence },
        { "battleSerial", save.battleSerial },
        { "saveCounter", save.saveCounter },
        { "terminal", save.terminal },
        { "captureDelivered", save.captureDelivered },
        { "originalPokemon", save.originalPokemon },
        { "deliveredPokemon", save.deliveredPokemon },
    };
    putIfPresent(out, "deliveryLocation", save.deliveryLocation);
}

void from_json(const json& in, NuzlockeNativeRecoveredSave& save)
{
    const FieldReader fields(in);
    // captureDelivered can come out true with no deliveryLocation; that pairing is tested by
    // validate(), not during decoding.
    save = {
        .image = fields.base64("image"),
        .nativeGeneration = fields.number<std::uint64_t>("nativeGeneration"),
        .eventSequence = fields.number<std::uint64_t>("eventSequence"),
        .battleSerial = fields.number<std::uint64_t>("battleSerial"),
        .saveCounter = fields.number<std::uint32_t>("saveCounter"),
        .deliveryLocation = fields.optionalNumber<std::uint16_t>("deliveryLocation"),
        .terminal = fields.truth("terminal"),
        .captureDelivered = fields.truth("captureDelivered"),
        .originalPokemon = fields.bytes("originalPokemon"),
        .deliveredPokemon = fields.bytes("deliveredPokemon"),
    };
}

// Malformed text shows up as a discarded value, which must be tested before get(). Well-formed
// text that is not an object, such as [], passes this test and is refused by the field reader
// instead.
template <typename Record> Record decodeNuzlockeNativeRecord(std::string_view text)
{
    const json parsed = platform::parseJson(text);
    if (parsed.is_discarded())
        refuse();
    return parsed.get<Record>();
}

// The template body is visible only in this source, so each record type needs an instantiation
// here to match its extern declaration in the header; one without it would fail to link.
template NuzlockeNativeEvent decodeNuzlockeNativeRecord<NuzlockeNativeEvent>(std::string_view);
template NuzlockeNativeCheckpoint decodeNuzlockeNativeRecord<NuzlockeNativeCheckpoint>(std::string_view);
template NuzlockeNativeRecoveredSave decodeNuzlockeNativeRecord<NuzlockeNativeRecoveredSave>(
    std::string_view);

} // namespace prylcore
