/*
 * These tests pin which save images FakeKeptImages drops from a ledger and which it must leave.
 * Each test fills a FakeLedgerState by hand, builds the keeper from it, calls letGo on that same
 * ledger and then reads the ledger back. What has to survive depends on the newest receipt of a
 * save, on the stage and collected flag of the player's trade side, and, for exchanges, on which
 * sides have delivered.
 */
#include "tests/service/FakeKeptImages.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fakeservice {
namespace {

using Json = nlohmann::json;

// A save whose newest receipt names `head`, holding an image of each of `images`.
Json save(const std::string& head, const std::set<std::string>& images)
{
    Json held = Json::object();
    // The content is a dummy, because the tests tell save images apart by digest alone.
    for (const std::string& digest : images)
        held[digest] = "AAAA";
    return Json { { "receipts", Json::array({ { { "digest", "first" } }, { { "digest", head } } }) },
        { "images", held } };
}

// A side at stage "committed" has a null `accepted`; at another stage it names the digest
// "delivered". The debt's baseline digest is "baseline" in both cases, so a test save must hold an
// image under that name for it to be kept.
Json side(const std::string& player, const char* stage, bool collected)
{
    return Json { { "debt", { { "baseline", { { "player", player }, { "digest", "baseline" } } } } },
        { "stage", stage },
        { "accepted", std::string(stage) == "committed" ? Json() : Json { { "digest", "delivered" } } },
        { "collected", collected } };
}

std::set<std::string> imagesOf(const FakeLedgerState& ledger, const std::string& player)
{
    std::set<std::string> digests;
    for (const auto& [digest, image] : ledger.saves.at(player).at("images").items())
        digests.insert(digest);
    return digests;
}

// Of a player's save the newest image stays, and the one its trade side can still be recovered on.
TEST(FakeKeptImages, ASaveKeepsItsNewestImageAndTheOneItsOwedTradeSideIsRecoveredOn)
{
    struct Case {
        const char* side;
        const char* stage;
        bool collected;
        std::string head;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        { "committed, saved since", "committed", false, "later", { "baseline", "later" } },
        { "delivered", "delivered", false, "delivered", { "delivered" } },
        { "collected", "delivered", true, "delivered", { "delivered" } },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.side);
        FakeLedgerState ledger;
        // The save holds the same four images in each case, so the kept set shows what was
        // dropped. With head "later" and a committed side, "baseline" and "later" stay while
        // "first" and "delivered" go, although "first" still has a receipt.
        ledger.saves["ash"] = save(entry.head, { "first", "baseline", "later", "delivered" });
        ledger.saves["gary"] = save("gary-head", { "first", "gary-head" });
        ledger.trades["t1"] = Json { { "from", side("ash", entry.stage, entry.collected) },
            { "to", side("gary", "delivered", true) } };
        FakeKeptImages kept(ledger);
        kept.letGo(ledger);
        EXPECT_EQ(imagesOf(ledger, "ash"), entry.kept);
        EXPECT_EQ(imagesOf(ledger, "gary"), std::set<std::string> { "gary-head" });
    }
}

// A trade collected after the save was last written lets go of the image it kept.
TEST(FakeKeptImages, ACollectedTradeLetsGoOfTheImageItKept)
{
    FakeLedgerState ledger;
    ledger.saves["ash"] = save("later", { "baseline", "later" });
    ledger.trades["t1"]
        = Json { { "from", side("ash", "committed", false) }, { "to", side("gary", "delivered", true) } };
    FakeKeptImages kept(ledger);
    kept.letGo(ledger);
    // Taking the changes recorded so far leaves the final check of changes() to speak for the
    // second letGo, not for the setup.
    ledger.saves.takeChanges();
    ledger.trades.takeChanges();
    EXPECT_EQ(imagesOf(ledger, "ash"), (std::set<std::string> { "baseline", "later" }));
    ledger.trades["t1"]["from"] = side("ash", "delivered", true);
    kept.letGo(ledger);
    EXPECT_EQ(imagesOf(ledger, "ash"), std::set<std::string> { "later" });
    EXPECT_TRUE(ledger.saves.changes().contains("ash"));
}

// A social exchange hands each side its target save until that side delivered.
TEST(FakeKeptImages, AnExchangeKeepsATargetUntilItsSideDelivered)
{
    FakeLedgerState ledger;
    ledger.exchanges["e1"] = Json { { "targets",
                                        { { "ash", { { "image", "AAAA" }, { "sha256", "a" } } },
                                            { "gary", { { "image", "BBBB" }, { "sha256", "b" } } } } },
        { "delivered", { { "ash", { { "digest", "a" } } } } } };
    FakeKeptImages kept(ledger);
    kept.letGo(ledger);
    const Json& targets = ledger.exchanges.at("e1").at("targets");
    // Only the image goes; the target's entry and its sha256 stay readable.
    EXPECT_FALSE(targets.at("ash").contains("image"));
    EXPECT_EQ(targets.at("ash").at("sha256"), "a");
    EXPECT_EQ(targets.at("gary").at("image"), "BBBB");
}

} // namespace
} // namespace fakeservice
