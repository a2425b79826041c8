/*
 * Checks how the three native record types turn into JSON and back. Most tests start from a valid
 * sample, change it, and compare the whole record, its set of keys or single encoded values.
 * Refusals are a table of edits to a valid checkpoint's JSON, and each one has to end in the same
 * invalid record error. Decoding judges only the shape and range of values, while the rules
 * between them are left to validate().
 */
#include "PrylCore/NuzlockeNativeJson.hpp"

#include "PrylCore/tests/NuzlockeSamples.hpp"
#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using nlohmann::json;
using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;
using prylcore::NuzlockeNativeEventError;
using prylcore::NuzlockeNativeRecoveredSave;
using prylcoretests::thrown;

// Goes through dumped text instead of handing over the json value, so the parser's reading of
// numbers and strings is covered too.
template <typename Record> Record roundTripped(const Record& record)
{
    return prylcore::decodeNuzlockeNativeRecord<Record>(json(record).dump());
}

TEST(NuzlockeNativeJson, RecordsSurviveARoundTripThroughText)
{
    // The event and the checkpoint go round twice, with their optional field filled and then
    // empty, because the two forms are encoded differently.
    auto event = prylcoretests::sampleEvent();
    EXPECT_EQ(roundTripped(event), event);
    event.trainer.reset();
    EXPECT_EQ(roundTripped(event), event);

    auto checkpoint = prylcoretests::sampleCheckpoint();
    EXPECT_EQ(roundTripped(checkpoint), checkpoint);
    checkpoint.deliveryLocation.reset();
    EXPECT_EQ(roundTripped(checkpoint), checkpoint);

    auto save = prylcoretests::sampleRecoveredSave();
    EXPECT_EQ(roundTripped(save), save);
}

// A record passed here is first converted to json. Comparing whole sets makes a test fail on an
// extra key as well as on a missing one.
std::set<std::string> keysOf(const json& object)
{
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

TEST(NuzlockeNativeJson, EncodesEachFieldUnderItsOwnName)
{
    // These lists hold the keys that are present whatever the record contains; the one optional
    // key of each record is added where it is expected.
    const std::set<std::string> eventKeys { "generation", "nativeGeneration", "sequence", "battleSerial",
        "rom", "kind", "battleFlags", "area", "partySlot", "partyCount", "outcome", "sourceKind",
        "sourceScript", "sourceObject", "sourceMapGroup", "sourceMapNumber", "pokemon", "party" };
    const std::set<std::string> checkpointKeys { "data", "rom", "seed", "nativeGeneration", "eventSequence",
        "battleSerial", "kind", "saveCounter", "baselineSHA256", "rngState", "liquidCrystalFlag",
        "nativeTrainer", "terminal" };
    const std::set<std::string> saveKeys { "image", "nativeGeneration", "eventSequence", "battleSerial",
        "saveCounter", "terminal", "captureDelivered", "originalPokemon", "deliveredPokemon" };
    // Takes the set by value, so the base list stays unchanged for the second check without the
    // optional key.
    auto withKey = [](std::set<std::string> keys, const char* key) {
        keys.insert(key);
        return keys;
    };

    auto event = prylcoretests::sampleEvent();
    EXPECT_EQ(keysOf(event), withKey(eventKeys, "trainer"));
    // An empty optional leaves its key out of the object altogether; it is not written as null,
    // although decoding accepts null as well.
    event.trainer.reset();
    EXPECT_EQ(keysOf(event), eventKeys);

    auto checkpoint = prylcoretests::sampleCheckpoint();
    EXPECT_EQ(keysOf(checkpoint), withKey(checkpointKeys, "deliveryLocation"));
    checkpoint.deliveryLocation.reset();
    EXPECT_EQ(keysOf(checkpoint), checkpointKeys);

    auto save = prylcoretests::sampleRecoveredSave();
    EXPECT_EQ(keysOf(save), withKey(saveKeys, "deliveryLocation"));
    save.deliveryLocation.reset();
    EXPECT_EQ(keysOf(save), saveKeys);
}

TEST(NuzlockeNativeJson, WritesNumbersBytesAndBase64)
{
    auto event = prylcoretests::sampleEvent();
    // Kinds are written as their number, not their name, so renumbering the enum would change the
    // encoded form.
    event.kind = NuzlockeNativeEvent::Kind::captureDelivered;
    const json eventJson = event;
    EXPECT_EQ(eventJson["kind"], json(6));
    // The largest 64-bit value has to stay an exact integer; a detour through double would round
    // it.
    EXPECT_EQ(eventJson["battleSerial"], json(0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(eventJson["trainer"], json(prylcoretests::counting(13, 200)));
    EXPECT_EQ(eventJson["rom"], json(prylcoretests::sampleROM));

    auto save = prylcoretests::sampleRecoveredSave();
    // Four bytes leave one over after the first group of three, so the padding is covered: 66 6F
    // 6F gives Zm9v and 62 gives Yg==.
    save.image = { 0x66, 0x6F, 0x6F, 0x62 };
    // An emptied byte field still has its key and becomes an empty array.
    save.deliveredPokemon.clear();
    const json saveJson = save;
    EXPECT_EQ(saveJson["image"], json("Zm9vYg=="));
    EXPECT_EQ(saveJson["captureDelivered"], json(true));
    EXPECT_EQ(saveJson["deliveredPokemon"], json::array());
}

TEST(NuzlockeNativeJson, DecodingDoesNotCheckTheRules)
{
    auto save = prylcoretests::sampleRecoveredSave();
    // Breaks two rules at once: the image has the wrong size, and a delivered capture has no
    // location. Decoding must hand both back untouched, and only validate() refuses them.
    save.image.resize(3);
    save.deliveryLocation.reset();
    const auto decoded = roundTripped(save);
    EXPECT_EQ(decoded, save);
    EXPECT_THROW(decoded.validate(), NuzlockeNativeEventError);
}

TEST(NuzlockeNativeJson, AcceptsAnyKeyOrderNullOptionalsAndUnknownKeys)
{
    json encoded = prylcoretests::sampleEvent();
    encoded["trainer"] = nullptr;
    encoded["futureField"] = "ignored";
    // json keeps object keys sorted, so another order can only be produced by joining the members
    // as text.
    std::vector<std::string> members;
    for (const auto& item : encoded.items())
        members.push_back(json(item.key()).dump() + ":" + item.value().dump());
    std::string reversed = "{";
    for (auto member = members.rbegin(); member != members.rend(); ++member)
        reversed += (member == members.rbegin() ? "" : ",") + *member;
    reversed += "}";

    auto expected = prylcoretests::sampleEvent();
    // The null trainer must read as an absent one, and the unknown key must leave no trace in the
    // record.
    expected.trainer.reset();
    EXPECT_EQ(prylcore::decodeNuzlockeNativeRecord<NuzlockeNativeEvent>(reversed), expected);
}

// One change to the JSON of a valid checkpoint that decoding must refuse.
struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Edits the encoded checkpoint in place and may replace it entirely, as NotAnObject does by
    // wrapping it in an array.
    std::function<void(json&)> apply;
};

class NuzlockeNativeJsonRefusals : public testing::TestWithParam<Refusal> { };

TEST_P(NuzlockeNativeJsonRefusals, AreTheRecordError)
{
    json encoded = prylcoretests::sampleCheckpoint();
    GetParam().apply(encoded);
    // Decodes the json value directly, so each edit arrives with exactly the type it was given,
    // such as 3.0 as a float.
    EXPECT_EQ(thrown<NuzlockeNativeEventError>([&] { encoded.get<NuzlockeNativeCheckpoint>(); }),
        NuzlockeNativeEventError(NuzlockeNativeEventError::Case::invalid));
}

// Numbers sit just past their limit: 0x100000000 needs 33 bits, 65536 is one over 16 bits, 256 one
// over a byte, and kinds 0 and 7 surround the valid 1 to 6. A whole number written as 3.0 is
// refused because only JSON integers count.
INSTANTIATE_TEST_SUITE_P(Checkpoints, NuzlockeNativeJsonRefusals,
    testing::Values(Refusal { "NotAnObject", [](json& j) { j = json::array({ j }); } },
        Refusal { "MissingKey", [](json& j) { j.erase("saveCounter"); } },
        Refusal { "NullRequiredKey", [](json& j) { j["terminal"] = nullptr; } },
        Refusal { "NegativeNumber", [](json& j) { j["rngState"] = -1; } },
        Refusal { "FractionalNumber", [](json& j) { j["rngState"] = 1.5; } },
        Refusal { "WholeNumberWrittenAsFloat", [](json& j) { j["rngState"] = 3.0; } },
        Refusal { "NumberOutOfRange", [](json& j) { j["saveCounter"] = 0x100000000ull; } },
        Refusal { "OptionalOutOfRange", [](json& j) { j["deliveryLocation"] = 65536; } },
        Refusal { "NumberAsText", [](json& j) { j["nativeGeneration"] = "2"; } },
        Refusal { "ByteOutOfRange", [](json& j) { j["seed"][0] = 256; } },
        Refusal { "ByteArrayAsText", [](json& j) { j["nativeTrainer"] = "AAAA"; } },
        Refusal { "KindZero", [](json& j) { j["kind"] = 0; } },
        Refusal { "KindSeven", [](json& j) { j["kind"] = 7; } },
        Refusal { "TruthAsNumber", [](json& j) { j["terminal"] = 1; } },
        Refusal { "DataNotBase64", [](json& j) { j["data"] = "not base64!"; } },
        Refusal { "DataUnpadded", [](json& j) { j["data"] = "AAE"; } },
        Refusal { "DataAsByteArray",
            [](json& j) {
                // The counterpart of ByteArrayAsText: data must be base64 text, while seed and
                // nativeTrainer must be arrays of numbers.
                j["data"] = json::array({ 1, 2 });
            } }),
    [](const auto& info) { return info.param.name; });

TEST(NuzlockeNativeJson, MalformedTextIsTheRecordError)
{
    // In turn: no text, a cut-off object, a wrong top-level type, a byte that is not valid UTF-8,
    // and null. Parser failures must surface as the record error, so that callers need to catch
    // only one type.
    for (const char* text : { "", "{", "[1,2]", "{\"image\":\"\xff\"}", "null" }) {
        EXPECT_EQ(thrown<NuzlockeNativeEventError>(
                      [&] { prylcore::decodeNuzlockeNativeRecord<NuzlockeNativeRecoveredSave>(text); }),
            NuzlockeNativeEventError(NuzlockeNativeEventError::Case::invalid))
            << text;
    }
}

} // namespace
