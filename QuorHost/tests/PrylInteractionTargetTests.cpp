/*
 * Checks when a reported meeting may still open its menu, and what the resulting target carries.
 * The met player and the context at the time of the report are compared with the current context
 * and the frame on screen; any difference that matters gives no target. The fixture starts in a
 * state that opens, and each test changes part of it before calling open(). A separate test covers
 * which balances the target discloses.
 */
#include "QuorHost/player/meeting/PrylInteractionTarget.hpp"

#include "QuorHost/tests/MeetingWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace quorhost::testing;
using quorhost::PrylInteractionContext;
using quorhost::PrylInteractionDisplay;
using quorhost::PrylInteractionTarget;
using quorhost::prylInteractionTarget;

TEST(PrylInteractionTarget, theDisclosureIsTheNameTagsMoneyLabel)
{
    struct Case {
        std::optional<std::int64_t> money;
        QStringList disclosure;
    };
    // Balances from 0 to 999,999 are shown, with both ends included. A missing, negative or larger
    // one gives an empty list, not a placeholder text.
    const Case cases[] { { std::nullopt, {} }, { 1'000'000, {} }, { -1, {} },
        { 999'999, { QStringLiteral("₽: 999,999") } }, { 0, { QStringLiteral("₽: 0") } } };
    for (const auto& item : cases) {
        PrylInteractionTarget target;
        target.money = item.money;
        // The -2 only labels a missing balance in the failure message, where -1 would be mistaken
        // for the negative row.
        EXPECT_EQ(target.interactionDisclosure(), item.disclosure) << item.money.value_or(-2);
    }
}

// Misty, reported on the tile the local player faces, on the frame of the meeting's generation.
class PrylInteractionOpening : public ::testing::Test {
public:
    QUuid token = QUuid::createUuid();
    // Built from token, so it must stay declared after it; current in turn starts as a copy of
    // this.
    PrylInteractionContext reported = meetingContext(token, { meetingPeer("misty", 17, 28) });
    std::optional<PrylInteractionContext> current = reported;
    std::optional<PrylInteractionDisplay> display
        = PrylInteractionDisplay { meetingGeneration, 40, calmWorld() };

    // The id must be in the reported roster, since the search result is dereferenced without a
    // check.
    const prylworld::RemotePlayer& player(const std::string& id) const
    {
        const auto& players = reported.roster.players();
        return *std::ranges::find_if(players, [&](const auto& player) { return player.id() == id; });
    }
    // Reads the members afresh on each call, so a change made between two calls takes effect in
    // the second.
    std::optional<PrylInteractionTarget> open(const std::string& id = "misty") const
    {
        return prylInteractionTarget(player(id), reported, current, display);
    }
};

TEST_F(PrylInteractionOpening, opensForTheMetPlayerUnderTheReportedContext)
{
    const auto target = open();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->id.isNull());
    EXPECT_EQ(target->peerID, "misty");
    EXPECT_EQ(target->name, "MISTY");
    EXPECT_FALSE(target->nuzlocke);
    EXPECT_EQ(target->cartridgeToken, token);
    EXPECT_EQ(target->romID, meetingROM);
    EXPECT_EQ(target->generation, meetingGeneration);
    EXPECT_EQ(target->presence, meetingPresence());
    EXPECT_NE(open()->id, target->id) << "a second meeting with the same player is another meeting";
}

TEST_F(PrylInteractionOpening, carriesTheMetPlayersMoneyAndRun)
{
    auto peer = meetingPeer("misty", 17, 28);
    peer.nuzlocke = true;
    peer.money = 999'999;
    reported = meetingContext(token, { peer });
    // Copied again after the change: a current context still holding the old roster would count as
    // a mismatch and open nothing.
    current = reported;
    const auto target = open();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->nuzlocke);
    EXPECT_EQ(target->money, 999'999);
}

TEST_F(PrylInteractionOpening, anyMismatchSinceTheReportOpensNothing)
{
    struct Case {
        const char* what;
        std::function<void(PrylInteractionOpening&)> change;
    };
    const Case cases[] {
        { "no context now", [](auto& test) { test.current.reset(); } },
        { "the players changed since",
            [](auto& test) {
                // Misty herself is unchanged here. Another player joining is enough to make the
                // report out of date.
                test.current = meetingContext(
                    test.token, { meetingPeer("misty", 17, 28), meetingPeer("brock", 2, 2) });
            } },
        { "another overlay scope", [](auto& test) { test.current->overlayScope += 1; } },
        { "no frame on screen", [](auto& test) { test.display.reset(); } },
        { "a frame of another generation", [](auto& test) { test.display->generation += 1; } },
        { "the player turned away", [](auto& test) { test.display->snapshot.playerFacing = 2; } },
        { "the player stepped aside", [](auto& test) { test.display->snapshot.playerX += 1; } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Both are put back for each row, so a change from one row cannot carry over into the
        // next.
        current = reported;
        display = PrylInteractionDisplay { meetingGeneration, 40, calmWorld() };
        // Proves that the starting state opens, so the refusal below can come only from the row's
        // change.
        ASSERT_TRUE(open());
        item.change(*this);
        EXPECT_FALSE(open());
    }
}

TEST_F(PrylInteractionOpening, anotherPlayerThanTheOneFacedOpensNothing)
{
    // Brock stands one tile beside Misty, at 18 instead of 17, and both are in the roster. Being
    // near is not enough: the target must be on the faced tile.
    reported = meetingContext(token, { meetingPeer("misty", 17, 28), meetingPeer("brock", 18, 28) });
    current = reported;
    EXPECT_FALSE(open("brock"));
    EXPECT_TRUE(open("misty"));
}

} // namespace
