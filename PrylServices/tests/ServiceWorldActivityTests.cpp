#include "PrylServices/ServiceWorldActivity.hpp"

#include "ProfileSamples.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace {

using samples::Json;
using samples::leader;

Json boardOf(int rows, std::int64_t value = 1)
{
    Json board = Json::array();
    for (int rank = 1; rank <= rows; ++rank)
        board.push_back(leader(rank, value, "player" + std::to_string(rank)));
    return board;
}

struct ActivityCase {
    const char* name;
    std::function<void(Json&)> change;
    bool valid;
    std::int64_t generatedAt = 1700000000;
};

TEST(ServiceWorldActivityTests, DecodesForgivinglyAndJudgesPlausibility)
{
    const ActivityCase cases[] = {
        { "unchanged", [](Json&) {}, true },
        { "modes null", [](Json& a) { a["modes"] = nullptr; }, false, 0 },
        { "modes a string", [](Json& a) { a["modes"] = "x"; }, false, 0 },
        { "one bad mode", [](Json& a) { a["modes"][0].erase("characters"); }, false, 0 },
        { "modes absent", [](Json& a) { a.erase("modes"); }, true },
        { "generated_at text", [](Json& a) { a["generated_at"] = "now"; }, false, 0 },
        { "regions not a list", [](Json& a) { a["regions"] = 7; }, true },
        { "kanto twice",
            [](Json& a) {
                a["regions"] = { a["regions"][0], a["regions"][0] };
            },
            false },
        { "replacement region", [](Json& a) { a["regions"][0]["region"] = "kanto-radical"; }, false },
        { "saved above characters", [](Json& a) { a["regions"][0]["saved_characters"] = 11; }, false },
        { "saved negative", [](Json& a) { a["regions"][0]["saved_characters"] = -1; }, false },
        { "online 2^31", [](Json& a) { a["regions"][0]["online"] = 2147483648LL; }, false },
        { "online null", [](Json& a) { a["regions"][0]["online"] = nullptr; }, true },
        { "region badge 17",
            [](Json& a) { a["regions"][0]["badge_leaders"] = Json::array({ leader(1, 17) }); }, false },
        { "region badge 16",
            [](Json& a) { a["regions"][0]["badge_leaders"] = Json::array({ leader(1, 16) }); }, true },
        { "mode badge 32", [](Json& a) { a["modes"][0]["badge_leaders"] = Json::array({ leader(1, 32) }); },
            true },
        { "mode badge 33", [](Json& a) { a["modes"][0]["badge_leaders"] = Json::array({ leader(1, 33) }); },
            false },
        { "region six rows", [](Json& a) { a["regions"][0]["explorers"] = boardOf(6); }, false },
        { "region rank 6", [](Json& a) { a["regions"][0]["explorers"] = Json::array({ leader(6, 1) }); },
            false },
        { "mode fifty rows", [](Json& a) { a["modes"][0]["collectors"] = boardOf(50); }, true },
        { "mode 51 rows", [](Json& a) { a["modes"][0]["collectors"] = boardOf(51); }, false },
        { "value 0", [](Json& a) { a["modes"][0]["collectors"] = Json::array({ leader(1, 0) }); }, false },
        { "collector 493", [](Json& a) { a["modes"][0]["collectors"] = Json::array({ leader(1, 493) }); },
            true },
        { "collector 494", [](Json& a) { a["modes"][0]["collectors"] = Json::array({ leader(1, 494) }); },
            false },
        { "name of 2", [](Json& a) { a["modes"][0]["collectors"] = Json::array({ leader(1, 5, "ab") }); },
            false },
        { "name with dash",
            [](Json& a) { a["modes"][0]["collectors"] = Json::array({ leader(1, 5, "-abc") }); }, false },
        { "mode other", [](Json& a) { a["modes"][0]["mode"] = "hardcore"; }, false },
        { "mode twice",
            [](Json& a) {
                a["modes"] = { a["modes"][0], a["modes"][0] };
            },
            false },
    };
    for (const auto& entry : cases) {
        auto document = samples::worldActivity();
        entry.change(document);
        auto activity = ServiceWorldActivity::fromJson(document);
        EXPECT_EQ(activity.isValid(), entry.valid) << entry.name;
        EXPECT_EQ(activity.generatedAt, entry.generatedAt) << entry.name;
    }
}

TEST(ServiceWorldActivityTests, EmptyListsAreValidAndNonObjectsAreNot)
{
    EXPECT_TRUE(ServiceWorldActivity::fromJson(Json { { "generated_at", 1 } }).isValid());
    EXPECT_FALSE(ServiceWorldActivity::fromJson(Json::array()).isValid());
    EXPECT_FALSE(ServiceWorldActivity::fromJson(Json { { "regions", Json::array() } }).isValid());
}

TEST(ServiceWorldActivityTests, EncodingRoundTrips)
{
    auto activity = ServiceWorldActivity::fromJson(samples::worldActivity());
    auto encoded = activity.toJson();
    EXPECT_EQ(ServiceWorldActivity::fromJson(encoded), activity);
    EXPECT_FALSE(encoded["modes"][0].contains("saved_characters"));
    EXPECT_EQ(encoded["regions"][0]["online"], 3);
}

} // namespace
} // namespace prylservices
