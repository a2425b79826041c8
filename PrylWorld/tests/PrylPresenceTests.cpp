/*
 * Checks how a player's presence and follower are written to JSON and read back, and which money
 * amounts a remote player keeps. Encoding has a fixed key order and leaves out an absent avatar or
 * follower. Decoding is strict: a missing field, a wrong type or an out-of-range value raises a
 * decoding error, and several tests check its case and key. Most tests start from one valid
 * presence and alter a single field, so a failure points to that field.
 */
#include "PrylWorld/world/WorldCoding.hpp"

#include <gtest/gtest.h>

namespace prylworld {
namespace {

using Json = nlohmann::ordered_json;

PrylPresence walking()
{
    return PrylPresence { .mapGroup = 3,
        .mapNum = 1,
        .x = 17,
        .y = 12,
        .facing = 4,
        .inOverworld = true,
        .trainerName = "RED",
        .party = { "PIKACHU" },
        .partyDetails = { "Lv 5" } };
}

TEST(PrylPresenceTest, DefaultsOfTheOptionalFields)
{
    const PrylPresence presence = walking();
    EXPECT_EQ(presence.priority, 2);
    EXPECT_EQ(presence.gender, 0);
    EXPECT_FALSE(presence.avatar);
    EXPECT_FALSE(presence.wheelie);
    EXPECT_FALSE(presence.follower);
}

TEST(PrylPresenceTest, EncodesInFieldOrderWithoutAbsentFields)
{
    // The dumped text is compared as a whole, so key order matters, and an absent avatar or
    // follower must leave no key behind, not even a null. Wheelie is written even when false.
    EXPECT_EQ(encode(walking()).dump(),
        R"({"mapGroup":3,"mapNum":1,"x":17,"y":12,"facing":4,"inOverworld":true,"trainerName":"RED",)"
        R"("party":["PIKACHU"],"partyDetails":["Lv 5"],"priority":2,"gender":0,"wheelie":false})");
    PrylPresence full = walking();
    // When present, the avatar goes between gender and wheelie, and the follower comes last.
    full.avatar = 89;
    full.wheelie = true;
    full.follower = FollowerAppearance { 25, 0, true, false };
    EXPECT_EQ(encode(full).dump(),
        R"({"mapGroup":3,"mapNum":1,"x":17,"y":12,"facing":4,"inOverworld":true,"trainerName":"RED",)"
        R"("party":["PIKACHU"],"partyDetails":["Lv 5"],"priority":2,"gender":0,"avatar":89,"wheelie":true,)"
        R"("follower":{"species":25,"form":0,"shiny":true,"female":false}})");
    for (const PrylPresence& presence : { walking(), full })
        EXPECT_EQ(decodePrylPresence(encode(presence)), presence);
}

TEST(PrylPresenceTest, DecodingRequiresEveryFieldButAvatarAndFollower)
{
    const Json complete = encode(walking());
    // This encoding has no avatar or follower, so every key it does contain is required. That
    // includes priority, gender and wheelie, although the struct gives them defaults: those serve
    // code that builds a presence, not the decoder.
    for (const auto& [key, value] : complete.items()) {
        Json missing = complete;
        missing.erase(key);
        try {
            decodePrylPresence(missing);
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // to the remaining keys.
            ADD_FAILURE() << "decoded without " << key;
        } catch (const WorldDecodingError& error) {
            EXPECT_EQ(error.errorCase(), WorldDecodingError::Case::keyNotFound) << key;
            EXPECT_EQ(error.key(), key);
        }
    }
    // An explicit null for either optional field reads the same as a missing key.
    Json withNulls = complete;
    withNulls["avatar"] = nullptr;
    withNulls["follower"] = nullptr;
    EXPECT_EQ(decodePrylPresence(withNulls), walking());
    Json wrongType = complete;
    wrongType["x"] = "17";
    EXPECT_THROW(decodePrylPresence(wrongType), WorldDecodingError);
    EXPECT_THROW(decodePrylPresence(Json::array()), WorldDecodingError);
}

TEST(PrylPresenceTest, DecodingRefusesANumberThatIsNoSigned64BitInteger)
{
    // The first two are 2^64 - 1 and 2^63, the latter one more than a signed 64-bit integer can
    // hold; they must be refused rather than wrap to negative values. The others parse as floating
    // point, so even 2.0 is refused despite being whole.
    for (const char* number : { "18446744073709551615", "9223372036854775808", "1e20", "1.5", "2.0" }) {
        Json presence = encode(walking());
        presence["x"] = Json::parse(number);
        try {
            decodePrylPresence(presence);
            ADD_FAILURE() << "decoded x " << number;
        } catch (const WorldDecodingError& error) {
            EXPECT_EQ(error.errorCase(), WorldDecodingError::Case::typeMismatch) << number;
            EXPECT_EQ(error.key(), "x") << number;
        }
    }
}

TEST(FollowerAppearanceTest, DecodingDefaultsAndRanges)
{
    // Only the species is required; form defaults to 0 and both flags to false.
    EXPECT_EQ(decodeFollowerAppearance(Json::parse(R"({"species":25})")),
        (FollowerAppearance { 25, 0, false, false }));
    EXPECT_EQ(
        decodeFollowerAppearance(Json::parse(R"({"species":493,"form":27,"shiny":true,"female":true})")),
        (FollowerAppearance { 493, 27, true, true }));
    // Species run from 1 to 493 and forms from 0 to 27, so these values lie just outside the
    // limits.
    for (const char* invalid : { R"({"species":494})", R"({"species":0})", R"({"species":25,"form":28})",
             R"({"species":25,"form":-1})" }) {
        try {
            decodeFollowerAppearance(Json::parse(invalid));
            ADD_FAILURE() << invalid;
        } catch (const WorldDecodingError& error) {
            // A bad form is reported under the key species as well, with the same message, so the
            // error does not tell which of the two was out of range.
            EXPECT_EQ(error,
                WorldDecodingError(
                    WorldDecodingError::Case::dataCorrupted, "species", "Invalid follower appearance"))
                << invalid;
        }
    }
    EXPECT_THROW(decodeFollowerAppearance(Json::parse(R"({"form":1})")), WorldDecodingError);
    // A number does not pass for a boolean, so 1 is refused for shiny.
    EXPECT_THROW(decodeFollowerAppearance(Json::parse(R"({"species":25,"shiny":1})")), WorldDecodingError);
}

TEST(RemotePlayerTest, KeepsOnlyMoneyThatCanBeShown)
{
    struct Case {
        std::optional<std::int64_t> given, kept;
    };
    // An amount outside 0 to 999,999 becomes empty instead of being clamped, and the player's
    // other fields stay intact. These are the same bounds within which the name tag's money label
    // is produced.
    for (const auto& [given, kept] : std::vector<Case> { { -1, std::nullopt }, { 1'000'000, std::nullopt },
             { std::nullopt, std::nullopt }, { 0, 0 }, { 999'999, 999'999 }, { 1500, 1500 } }) {
        const RemotePlayer player("p-1", "Misty", walking(), true, given);
        // The fallback -42 appears only in the failure message and keeps an absent amount apart
        // from the tested -1.
        EXPECT_EQ(player.money(), kept) << given.value_or(-42);
        EXPECT_EQ(player.id(), "p-1");
        EXPECT_EQ(player.name(), "Misty");
        EXPECT_EQ(player.presence(), walking());
        EXPECT_TRUE(player.nuzlocke());
    }
}

} // namespace
} // namespace prylworld
