/*
 * Checks the plain trade records without a model: the name shown for a row, what a row permits,
 * the status for an empty party, and equality. The expectations compare whole values, and the
 * model tests rely on that same equality.
 */
#include "QuorHost/tests/TradeModelFixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quorhost;
using namespace quorhost::testing;

TEST(TradeRecords, theNicknameIsShownUnlessAbsentOrEmpty)
{
    // Only an absent or empty nickname falls back to the species. A single space is a nickname and
    // is shown as it stands.
    const struct {
        std::optional<std::string> nickname;
        std::string shown;
    } cases[] = { { std::nullopt, "PIKACHU" }, { "", "PIKACHU" }, { " ", " " }, { "SPARKY", "SPARKY" } };
    for (const auto& each : cases) {
        auto row = tradeRow("a", 0);
        row.nickname = each.nickname;
        EXPECT_EQ(row.displayName(), each.shown) << each.nickname.value_or("(absent)");
    }
}

TEST(TradeRecords, selectingAndInspectingFollowWhetherTheRowMayBeTraded)
{
    // Both answers follow canTrade in both directions, so a row that cannot be traded cannot have
    // its card opened either.
    for (const bool canTrade : { true, false }) {
        auto row = tradeRow("a", 0);
        row.canTrade = canTrade;
        EXPECT_EQ(row.canSelectForTrade(), canTrade);
        EXPECT_EQ(row.canInspectForTrade(), canTrade);
    }
}

TEST(TradeRecords, theEmptyPartyStatusOffersOnlyTheWayBack)
{
    const QuorTradeStatus built { .title = "Choose your starter Pokémon before trading",
        .detail = "Choose your starter Pokémon before trading",
        .tone = QuorTradeStatus::Tone::unavailable,
        .canRefresh = false,
        .canRetry = false,
        .returnToGameOnly = true };
    EXPECT_EQ(QuorTradeStatus::emptyParty(), built);
    // One flag is flipped to show that the comparison above would notice a status that also
    // offered a retry.
    auto allowingRetry = built;
    allowingRetry.canRetry = true;
    EXPECT_NE(QuorTradeStatus::emptyParty(), allowingRetry);
}

TEST(TradeRecords, everyFieldCountsInEquality)
{
    const auto snapshot = readySnapshot();
    auto renamed = snapshot;
    renamed.id = QUuid::createUuid();
    EXPECT_NE(snapshot, renamed) << "the same content under another id is another state";

    auto changedCard = snapshot;
    // Changes a text deep inside the party, so equality has to reach into the rows and not stop at
    // ids.
    changedCard.ownParty[1].detail = "HP 40";
    EXPECT_NE(snapshot, changedCard);

    const auto request = pendingRequest();
    auto expiring = request;
    // `request` has no expiry, so this compares an unset time with a set one.
    expiring.expiresAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    EXPECT_NE(request, expiring);
    EXPECT_EQ(expiring, expiring);
}

} // namespace
