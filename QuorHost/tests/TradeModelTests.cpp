/*
 * Checks which snapshots QuorTradeModel admits and what it then keeps, clears and offers, without
 * any screen. Snapshots start from readySnapshot(), are altered in one respect or a few, and go
 * through admitted() or into a model built on scripted actions and a fixed clock. The table tests
 * take a new snapshot for every row, so no choice or error carries over from one case to the next.
 * Notifications are counted through the changed signal.
 */
#include "QuorHost/tests/TradeModelFixture.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using Tone = QuorTradeStatus::Tone;
using Direction = QuorTradeRequest::Direction;

class TradeModelTest : public ::testing::Test {
protected:
    // The model holds callbacks into `scripted` and reads `now` through `this` whenever it asks
    // for the time. The tests keep their models in locals, which end before the fixture does.
    std::unique_ptr<QuorTradeModel> make(QuorTradeSnapshot snapshot)
    {
        return std::make_unique<QuorTradeModel>(
            std::move(snapshot), scripted.actions(), [this] { return now; });
    }

    // The partner comes before its Pokémon, because peer-1 is looked up in the chosen partner's
    // party. Afterwards own-0, misty and peer-1 are selected.
    void chooseAll(QuorTradeModel& model)
    {
        model.selectOwnPokemon("own-0");
        model.selectPeer("misty");
        model.selectPeerPokemon("peer-1");
    }

    ScriptedTradeActions scripted;
    // A fixed time, so that the expiry cases can sit exactly on the boundary instead of depending
    // on how fast the test runs.
    std::chrono::system_clock::time_point now { std::chrono::seconds(1'700'000'000) };
};

// Each broken rule replaces the whole snapshot by the "Trading unavailable" state under the same id.
TEST_F(TradeModelTest, aSnapshotBreakingAnyRuleIsShownAsUnavailable)
{
    // Every change starts from a well-formed snapshot, so the named rule is what makes it fail.
    // The player's broken party, for example, moves peer-0 into slot 1, where peer-1 already is.
    const struct {
        const char* rule;
        std::function<void(QuorTradeSnapshot&)> change;
    } cases[] = {
        { "seven rows",
            [](auto& s) {
                // Adds slots 2, 3, 4, 5 and 0 to the two rows already there, seven in all. The
                // remainder keeps the last one in the range 0 to 5, where it must share slot 0
                // because six slots cannot hold seven rows.
                for (int slot = 2; slot < 7; ++slot)
                    s.ownParty.push_back(tradeRow("x" + std::to_string(slot), slot % 6));
            } },
        { "two rows in one slot", [](auto& s) { s.ownParty[1].slot = 0; } },
        { "two rows with one id", [](auto& s) { s.ownParty[1].id = "own-0"; } },
        { "slot 6", [](auto& s) { s.ownParty[1].slot = 6; } },
        { "slot -1", [](auto& s) { s.ownParty[1].slot = -1; } },
        { "empty level", [](auto& s) { s.ownParty[0].levelText = ""; } },
        { "empty species", [](auto& s) { s.ownParty[0].speciesName = ""; } },
        { "empty row id", [](auto& s) { s.ownParty[0].id = ""; } },
        { "two players with one id", [](auto& s) { s.nearbyPlayers.push_back(s.nearbyPlayers[0]); } },
        { "a player without a name", [](auto& s) { s.nearbyPlayers[0].displayName = ""; } },
        { "a player without an id", [](auto& s) { s.nearbyPlayers[0].id = ""; } },
        { "a player's broken party", [](auto& s) { s.nearbyPlayers[0].party[0].slot = 1; } },
        { "a request without a name",
            [](auto& s) {
                s.request = pendingRequest();
                s.request->peerName = "";
            } },
        { "a request without an id",
            [](auto& s) {
                s.request = pendingRequest();
                s.request->id = "";
            } },
        { "a request's row in slot 7",
            [](auto& s) {
                s.request = pendingRequest();
                s.request->requested.slot = 7;
            } },
    };
    for (const auto& each : cases) {
        auto snapshot = readySnapshot();
        // Off here and off in the expected state: a replacement must not offer a refresh that the
        // broken snapshot did not allow, though it does offer a retry.
        snapshot.status.canRefresh = false;
        each.change(snapshot);
        const auto shown = QuorTradeModel::admitted(snapshot);
        // The fields left out stay at their defaults, so the comparison also demands that both
        // parties and the request are gone, not just that the status has changed.
        const QuorTradeSnapshot expected { .id = snapshot.id,
            .status = { .title = "Trading unavailable",
                .detail = "Player details could not be refreshed. Check your connection and try again.",
                .tone = Tone::unavailable,
                .canRefresh = false,
                .canRetry = true } };
        EXPECT_EQ(shown, expected) << each.rule;
    }
}

TEST_F(TradeModelTest, wellFormedSnapshotsAreShownUnchanged)
{
    // Three borderline cases that must pass: a party without rows, a level text of one space,
    // which counts as text where an empty one does not, and a snapshot with a request.
    auto empty = readySnapshot();
    empty.ownParty.clear();
    auto spaces = readySnapshot();
    spaces.ownParty[0].levelText = " ";
    auto requested = readySnapshot();
    requested.request = pendingRequest();
    for (const auto& snapshot : { empty, spaces, requested })
        EXPECT_EQ(QuorTradeModel::admitted(snapshot), snapshot);
}

TEST_F(TradeModelTest, anEqualSnapshotChangesNothingAndAnotherIdClearsTheChoices)
{
    const auto snapshot = readySnapshot();
    auto model = make(snapshot);
    chooseAll(*model);
    int notified = 0;
    // Connected after the choices are made, so the count starts with the first update.
    QObject::connect(model.get(), &QuorTradeModel::changed, [&] { ++notified; });
    model->update(snapshot);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(model->selectedPeerPokemonID(), "peer-1");

    // Opens the details so that the last expectation has something to close. The second argument
    // is true for the player's own row and false for one of the partner's.
    ASSERT_TRUE(model->beginPokemonDetails("own-1", true));
    // Only the id differs. The rows that were chosen still exist in the new snapshot, and the
    // choices must go all the same.
    auto renewed = snapshot;
    renewed.id = QUuid::createUuid();
    model->update(renewed);
    EXPECT_GT(notified, 0);
    EXPECT_EQ(model->snapshot(), renewed);
    EXPECT_FALSE(model->selectedOwnPokemonID());
    EXPECT_FALSE(model->selectedPeerID());
    EXPECT_FALSE(model->selectedPeerPokemonID());
    EXPECT_FALSE(model->isViewingPokemonDetails());
}

TEST_F(TradeModelTest, theSameBrokenSnapshotTwiceIsReplacedOnce)
{
    auto broken = readySnapshot();
    broken.ownParty[0].levelText = "";
    auto model = make(readySnapshot());
    // The model now holds the replacement, not `broken`. The second update has to be compared in
    // its replaced form; compared as it arrives, it would differ from what is held and notify
    // again.
    model->update(broken);
    int notified = 0;
    QObject::connect(model.get(), &QuorTradeModel::changed, [&] { ++notified; });
    model->update(broken);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(model->snapshot().status.title, "Trading unavailable");
}

TEST_F(TradeModelTest, answersFollowTheDirectionAndAcceptingEndsAtTheExpiry)
{
    // The request itself permits every answer, so the columns show the model's own rule. Accepting
    // needs an expiry later than now: one second ahead is accepted, zero seconds is already too
    // late. Declining an expired incoming request still works, and an outgoing one can be
    // cancelled whether expired or not.
    const struct {
        Direction direction;
        std::optional<std::chrono::seconds> expiresIn;
        bool accept, decline, cancel;
    } cases[] = {
        { Direction::incoming, std::nullopt, true, true, false },
        { Direction::incoming, std::chrono::seconds(1), true, true, false },
        { Direction::incoming, std::chrono::seconds(0), false, true, false },
        { Direction::incoming, std::chrono::seconds(-1), false, true, false },
        { Direction::outgoing, std::nullopt, false, false, true },
        { Direction::outgoing, std::chrono::seconds(-1), false, false, true },
    };
    for (const auto& each : cases) {
        auto snapshot = readySnapshot();
        snapshot.request = pendingRequest(each.direction);
        // Without a value expiresAt stays unset, which means the request does not expire.
        if (each.expiresIn)
            snapshot.request->expiresAt = now + *each.expiresIn;
        const auto model = make(snapshot);
        EXPECT_EQ(model->canAccept(), each.accept) << static_cast<int>(each.direction);
        EXPECT_EQ(model->canDecline(), each.decline);
        EXPECT_EQ(model->canCancel(), each.cancel);
        EXPECT_FALSE(model->showsPartyChoices()) << "a pending request hides the choices";
    }
}

TEST_F(TradeModelTest, choosingTheSamePartnerKeepsItsPokemonAndAnotherDropsIt)
{
    auto snapshot = readySnapshot();
    snapshot.nearbyPlayers.push_back(
        { .id = "brock", .displayName = "Brock", .party = { tradeRow("rock", 0) }, .canSelect = true });
    snapshot.nearbyPlayers.push_back({ .id = "away", .displayName = "Away", .canSelect = false });
    auto model = make(snapshot);
    chooseAll(*model);
    // Choosing misty again must not count as a change of partner, which would drop peer-1.
    model->selectPeer("misty");
    EXPECT_EQ(model->selectedPeerPokemonID(), "peer-1");
    model->selectPeer("away");
    EXPECT_EQ(model->selectedPeerID(), "misty") << "a player who may not be chosen changes nothing";
    // peer-1 belongs to misty's party and cannot stay chosen under brock, while the player's own
    // choice does not depend on the partner.
    model->selectPeer("brock");
    EXPECT_EQ(model->selectedPeerID(), "brock");
    EXPECT_FALSE(model->selectedPeerPokemonID());
    EXPECT_EQ(model->selectedOwnPokemonID(), "own-0");
}

TEST_F(TradeModelTest, rowsThatMayNotBeTradedAreNeitherChosenNorInspected)
{
    auto snapshot = readySnapshot();
    snapshot.ownParty[1].canTrade = false;
    snapshot.ownParty[1].unavailableReason = "Eggs cannot be traded.";
    auto model = make(snapshot);
    // The refusal is silent here: no choice is recorded. beginPokemonDetails reports the same
    // refusal by returning false.
    model->selectOwnPokemon("own-1");
    EXPECT_FALSE(model->selectedOwnPokemonID());
    EXPECT_FALSE(model->beginPokemonDetails("own-1", true));
    EXPECT_FALSE(model->beginPokemonDetails("peer-0", false)) << "no partner chosen";
    EXPECT_FALSE(model->isViewingPokemonDetails());
    // The call refused just above succeeds now, since peer-0 can be found once a partner is
    // chosen.
    model->selectPeer("misty");
    EXPECT_TRUE(model->beginPokemonDetails("peer-0", false));
    EXPECT_TRUE(model->isViewingPokemonDetails());
}

TEST_F(TradeModelTest, theDetailsViewClosesAlwaysButOpensOnlyOverTheChoices)
{
    auto snapshot = readySnapshot();
    snapshot.request = pendingRequest();
    auto model = make(snapshot);
    // Opening is ignored because the pending request hides the choices.
    model->setViewingPokemonDetails(true);
    EXPECT_FALSE(model->isViewingPokemonDetails());

    auto choosing = make(readySnapshot());
    choosing->setViewingPokemonDetails(true);
    // Held so that the refresh stays unfinished and the model stays busy while the view is closed.
    scripted.hold();
    // A QCoro task starts running when it is called and goes on to its first wait, so the model is
    // already busy on the next line.
    auto running = choosing->refresh();
    ASSERT_TRUE(choosing->isBusy());
    choosing->setViewingPokemonDetails(false);
    EXPECT_FALSE(choosing->isViewingPokemonDetails());
    // Must come before runTask, which would otherwise wait for a promise that nobody finishes.
    scripted.release();
    testsupport::runTask(std::move(running));
}

// canPoll as a table: the state the screen is in, and whether the passive poll may run.
TEST_F(TradeModelTest, pollingWaitsForThePlayerButNotForAPendingRequest)
{
    // A chosen Pokémon on either side stops the poll, while a chosen partner alone does not.
    // Recovery and returning to the game stop it too, unless a request is pending, as the last two
    // rows show.
    const struct {
        const char* state;
        std::function<void(QuorTradeSnapshot&)> snapshot;
        std::function<void(QuorTradeModel&)> act;
        bool canPoll;
    } cases[] = {
        { "nothing chosen", [](auto&) {}, [](auto&) {}, true },
        { "only a partner chosen", [](auto&) {}, [](auto& m) { m.selectPeer("misty"); }, true },
        { "own Pokémon chosen", [](auto&) {}, [](auto& m) { m.selectOwnPokemon("own-0"); }, false },
        { "partner's Pokémon chosen", [](auto&) {},
            [](auto& m) {
                m.selectPeer("misty");
                m.selectPeerPokemon("peer-0");
            },
            false },
        { "details open", [](auto&) {}, [](auto& m) { m.setViewingPokemonDetails(true); }, false },
        { "recovery tone", [](auto& s) { s.status.tone = Tone::recovery; }, [](auto&) {}, false },
        { "return to game only", [](auto& s) { s.status.returnToGameOnly = true; }, [](auto&) {}, false },
        { "request in recovery",
            [](auto& s) {
                s.status.tone = Tone::recovery;
                s.request = pendingRequest();
            },
            [](auto&) {}, true },
        { "request while returning to game",
            [](auto& s) {
                s.status.returnToGameOnly = true;
                s.request = pendingRequest();
            },
            [](auto&) {}, true },
    };
    for (const auto& each : cases) {
        auto snapshot = readySnapshot();
        each.snapshot(snapshot);
        // The snapshot is altered before the model exists and the player's action follows, so both
        // columns of the table apply in that order.
        auto model = make(snapshot);
        each.act(*model);
        EXPECT_EQ(model->canPoll(), each.canPoll) << each.state;
    }
}

TEST_F(TradeModelTest, theRetryIsOfferedForRecoveryOrAfterAnError)
{
    // canRetry is necessary but not enough: it takes the recovery tone or an earlier error as
    // well. returnToGameOnly overrides both, as the last row shows.
    const struct {
        const char* state;
        Tone tone;
        bool canRetry, returnToGameOnly, error, shown;
    } cases[] = {
        { "recovery", Tone::recovery, true, false, false, true },
        { "recovery without retry", Tone::recovery, false, false, false, false },
        { "ready", Tone::ready, true, false, false, false },
        { "ready after an error", Tone::ready, true, false, true, true },
        { "recovery returning to game", Tone::recovery, true, true, false, false },
    };
    for (const auto& each : cases) {
        auto snapshot = readySnapshot();
        snapshot.status.tone = each.tone;
        snapshot.status.canRetry = each.canRetry;
        snapshot.status.returnToGameOnly = each.returnToGameOnly;
        auto model = make(snapshot);
        if (each.error) {
            // The error comes from a refresh that fails with a user error, not from the snapshot,
            // whose tone stays ready.
            scripted.failure = std::make_exception_ptr(QuorTradeUserError("No."));
            testsupport::runTask(model->refresh());
            // The script is shared by all rows of the table, so a failure left in place would
            // reach later calls.
            scripted.failure = nullptr;
        }
        EXPECT_EQ(model->showsRecoveryRetry(), each.shown) << each.state;
    }
}

} // namespace
