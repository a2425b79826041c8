// The operator's leased controls on the world cartridge: the next wild encounter and the natural shiny gifts
// an operator queues, and the battle controls, each armed under the service's confirmed grant and followed by
// its watch until the grant, the game or the service ends it.

#include "QuorHost/tests/PlayerAdminEditFixture.hpp"

#include "PrylRuntime/session/NextWildEncounterError.hpp"
#include <stop_token>

namespace quorhost::testing {
namespace {

using prylnetwork::ServiceProfileError;
using prylruntime::BattleAdminKind;
using prylruntime::OperatorControlPhase;
using Purpose = prylservices::ServiceAdminNativeRequest::Purpose;
using testsupport::runTask;

// The text a battle control is refused with when the game is not in a state to take it, as
// `armBattle` returns it.
const std::string busyText = "The current game is busy.";

// Adds a ferry the tests can steer to the edit fixture, with helpers that arm a control and read
// its phase. Requests to the service still go through the fixture's `authorize()`, which records
// them in `asked`.
class PlayerAdminControls : public PlayerAdminEditTest {
protected:
    void SetUp() override
    {
        // The cartridge's coverage and the ferry are put in place first, because the base set-up
        // already brings the game up to playing. `travel` is taken before the move, since `ferry`
        // is empty of its pointer only after the new owner has it.
        coverWorldCartridgeControls();
        auto scripted = std::make_unique<ScriptedFerry>(log);
        travel = scripted.get();
        ferry = std::move(scripted);
        PlayerAdminEditTest::SetUp();
    }

    // An empty target means the fixture's own character. The id is the same on each call, so two
    // gifts made here count as one gift offered twice. `expiresIn` is added to the current time in
    // seconds: 600 gives ten minutes, and 0 gives a gift that is already expired when it is
    // delivered.
    prylservices::ServiceEncounterGift gift(std::string target = "", std::int64_t expiresIn = 600) const
    {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        return { "gift-1", target.empty() ? red.id : target, 0x00C0FFEE, now.count() + expiresIn };
    }

    // True means the gift is settled, whether it was armed or dropped; false means it was not
    // taken this time and may be offered again.
    bool deliver(const prylservices::ServiceEncounterGift& offered)
    {
        return runTask(player->receiveEncounterGift(offered, authorize()), autosaveDeadline);
    }

    // Runs the game until it could take a gift. The experience tests use it too, as their sign
    // that the game plays settled.
    bool waitUntilGiftAccepted()
    {
        return tickUntil(*player, [&] { return player->canAcceptEncounterGift(); });
    }

    // Reads the phase from the session and not from the player model, so a test can compare what
    // the model shows with what is really armed in the game.
    OperatorControlPhase encounterPhase()
    {
        return runTask(player->session().nextWildEncounterStatus()).phase;
    }
    OperatorControlPhase battlePhase(BattleAdminKind kind)
    {
        return runTask(player->session().battleAdminStatus(kind)).phase;
    }

    // Returns an empty string when the control was armed, and otherwise the text of the error, so
    // that a table of cases can compare both outcomes alike.
    std::string armBattle(BattleAdminKind kind, bool resuming = false)
    {
        try {
            runTask(player->armAdminBattle(kind, resuming, authorize()), autosaveDeadline);
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    // Waits on the watches, which tick once a second on the event loop.
    bool within(std::chrono::seconds limit, const std::function<bool()>& condition)
    {
        return testsupport::waitUntil(condition, limit);
    }

    // Borrowed: the ferry is owned through the pointer moved into `ferry` during set-up.
    ScriptedFerry* travel = nullptr;
};

TEST_F(PlayerAdminControls, AGiftIsDeliveredOnceAsTheGamesOwnEncounterMadeShiny)
{
    ASSERT_TRUE(waitUntilGiftAccepted());
    EXPECT_TRUE(deliver(gift()));

    // Arming asks twice: first for a grant, then to confirm that grant with an identical request
    // just before it is used.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].revalidate);
    EXPECT_TRUE(asked[1].revalidate);
    EXPECT_EQ(asked[0].request, asked[1].request);
    const auto& request = asked[1].request;
    EXPECT_EQ(request.purpose, Purpose::nextWildEncounter);
    // Species 0 and level 0 leave the choice to the game, so the gift changes only shininess. The
    // digest below is made from the same four values, which ties the grant to exactly this
    // encounter.
    EXPECT_EQ(request.species, 0);
    EXPECT_EQ(request.level, 0);
    EXPECT_EQ(request.shiny, true);
    EXPECT_EQ(request.personalityEntropy, 0x00C0FFEEu);
    EXPECT_EQ(request.requestSHA256,
        prylruntime::NextWildEncounterRequest(0, 0, true, 0x00C0FFEE).authorizationDigest());
    EXPECT_EQ(request.rom, rom());

    EXPECT_TRUE(player->adminEncounterArmed());
    EXPECT_TRUE(player->adminEncounterIsGift());
    EXPECT_EQ(player->adminEncounterStatus().toStdString(), "") << "a gift shows no status line";
    EXPECT_EQ(encounterPhase(), OperatorControlPhase::pending);
    EXPECT_FALSE(player->busy());
    EXPECT_TRUE(tickUntil(*player, [&] { return !player->paused(); })) << "the game plays on";

    // The console offers it again at its next poll: nothing more is asked of the service.
    EXPECT_FALSE(player->canAcceptEncounterGift());
    // The encounter is still pending, so the same gift is turned away before the service is
    // reached and the count stays at two.
    EXPECT_FALSE(deliver(gift()));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(encounterPhase(), OperatorControlPhase::pending);
}

TEST_F(PlayerAdminControls, AGiftOfNoUseToThisCharacterIsDroppedUnasked)
{
    const std::vector<std::pair<const char*, prylservices::ServiceEncounterGift>> cases {
        { "another character's", gift("another-profile") },
        { "expired", gift("", 0) },
    };
    for (const auto& [name, offered] : cases) {
        SCOPED_TRACE(name);
        // Settled although nothing was armed: a gift that can never be used here must not keep
        // coming back.
        EXPECT_TRUE(deliver(offered));
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(player->adminEncounterArmed());
    }
}

TEST_F(PlayerAdminControls, AGiftRefusedOnTheNetworkIsRetriedWithTheSameRequest)
{
    // Stands for a failure to reach the service, which says nothing about the gift itself, so the
    // gift has to stay on offer.
    refusal = [](const Asked&) { return ServiceProfileError::network(7); };
    ASSERT_TRUE(waitUntilGiftAccepted());
    EXPECT_FALSE(deliver(gift())) << "offered again later";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(player->adminEncounterArmed());
    EXPECT_NE(encounterPhase(), OperatorControlPhase::pending);
    EXPECT_TRUE(leftAlone(false));

    refusal = nullptr;
    ASSERT_TRUE(waitUntilGiftAccepted());
    EXPECT_TRUE(deliver(gift()));
    // One refused request, then a request and its confirmation, make three. Keeping the operation
    // id lets the retry count as the same operation and not as a second one.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].request, asked[0].request) << "the same operation id";
    EXPECT_TRUE(player->adminEncounterArmed());
}

TEST_F(PlayerAdminControls, AGiftTheServiceRefusesIsDropped)
{
    // An answer from the service itself is final, unlike a network failure: `deliver` reports the
    // gift as settled and it is not tried again.
    refusal = [](const Asked&) { return ServiceProfileError::server("gift_claimed"); };
    ASSERT_TRUE(waitUntilGiftAccepted());
    EXPECT_TRUE(deliver(gift()));
    EXPECT_FALSE(player->adminEncounterArmed());
}

TEST_F(PlayerAdminControls, AnOperatorEncounterIsArmedFromTheMenuAndEndsWithItsGrant)
{
    // Without the menu the call must throw before it asks for a grant, so `asked` is still empty
    // afterwards.
    try {
        runTask(player->armAdminEncounter(0, 0, true, std::nullopt, authorize()));
        ADD_FAILURE() << "armed without the game menu";
    } catch (const prylruntime::NextWildEncounterError& error) {
        EXPECT_EQ(error.errorCase(), prylruntime::NextWildEncounterError::Case::invalidOwner);
    }
    EXPECT_TRUE(asked.empty());

    // Has to be set before arming, since `authorize()` works out the expiry when it is asked.
    // Three seconds let the grant run out soon; the two minutes below are only an upper limit.
    grantSeconds = 3;
    runTask(player->setMenuPresented(true));
    runTask(player->armAdminEncounter(0, 0, true, std::nullopt, authorize()), autosaveDeadline);
    EXPECT_EQ(player->adminEncounterStatus().toStdString(), armedText);
    EXPECT_FALSE(player->adminEncounterIsGift());
    EXPECT_EQ(encounterPhase(), OperatorControlPhase::pending);
    EXPECT_TRUE(leftAlone());

    // Unused when its grant runs out, the encounter is disarmed and the watch empties the line, though the
    // game stands paused under its menu.
    EXPECT_TRUE(within(std::chrono::minutes(2), [&] { return player->adminEncounterStatus().isEmpty(); }));
    EXPECT_FALSE(player->adminEncounterArmed());
    // Cancelled in the session as well: an emptied status line alone would not show that the game
    // had let go of the encounter.
    EXPECT_EQ(encounterPhase(), OperatorControlPhase::cancelled);
}

TEST_F(PlayerAdminControls, BattleControlsNeedTheMenuButAResumed5xExperience)
{
    struct Case {
        BattleAdminKind kind;
        bool resuming;
        std::string outcome;
    };
    // The menu stays closed throughout. A resumed next catch and a fresh 5x experience are
    // refused, and only a resumed 5x experience is taken. That case comes last, so no earlier case
    // meets a control already armed.
    for (const Case& attempt : { Case { BattleAdminKind::nextCatch, true, busyText },
             Case { BattleAdminKind::battleXP5, false, busyText },
             Case { BattleAdminKind::battleXP5, true, "" } }) {
        SCOPED_TRACE(
            std::string(prylruntime::rawValue(attempt.kind)) + (attempt.resuming ? " resuming" : ""));
        // An automatic save the game begins meanwhile makes it busy too: the arm that is to be taken waits
        // until the game plays settled, so it meets only what this case is about.
        if (attempt.outcome.empty())
            ASSERT_TRUE(waitUntilGiftAccepted()) << "the game plays settled";
        // `asked` grows over the whole loop, so each case counts only its own requests: 2 for the
        // one that is armed, 0 for a refusal. A refusal must also leave the phase as it found it.
        const auto before = asked.size();
        const auto phaseBefore = battlePhase(attempt.kind);
        EXPECT_EQ(armBattle(attempt.kind, attempt.resuming), attempt.outcome);
        EXPECT_EQ(asked.size() - before, attempt.outcome.empty() ? 2u : 0u);
        EXPECT_EQ(
            battlePhase(attempt.kind), attempt.outcome.empty() ? OperatorControlPhase::pending : phaseBefore);
    }
    ASSERT_TRUE(player->adminXPEnabled());
    ASSERT_FALSE(asked.empty());
    // The last request is the confirmation. The digest of a battle control depends on its kind
    // alone, as it has no other settings.
    EXPECT_EQ(asked.back().request.purpose, Purpose::battleXP5);
    EXPECT_EQ(
        asked.back().request.requestSHA256, prylruntime::authorizationDigest(BattleAdminKind::battleXP5));
}

TEST_F(PlayerAdminControls, ANextCatchLeaseEndsOnlyWhenTheServiceTakesItsGrantBack)
{
    runTask(player->setMenuPresented(true));
    ASSERT_EQ(armBattle(BattleAdminKind::nextCatch), "");
    EXPECT_EQ(player->adminCatchStatus().toStdString(), catchText);
    EXPECT_EQ(asked.back().request.purpose, Purpose::nextCatch);

    // A network failure keeps the lease, to be confirmed again at the next tick.
    refusal = [](const Asked&) { return ServiceProfileError::network(7); };
    // Arming made requests 0 and 1, so a third one can only come from the watch. It confirms the
    // original request again and does not make a new one.
    ASSERT_TRUE(within(std::chrono::minutes(2), [&] { return asked.size() >= 3; }));
    EXPECT_TRUE(asked.back().revalidate);
    EXPECT_EQ(asked.back().request, asked[0].request);
    EXPECT_EQ(player->adminCatchStatus().toStdString(), catchText);
    EXPECT_EQ(battlePhase(BattleAdminKind::nextCatch), OperatorControlPhase::pending);

    // A changed session is no passing failure: the watch must now cancel the control and clear its
    // line, where the network error above left both alone.
    refusal = [](const Asked&) { return ServiceProfileError(ServiceProfileError::Case::sessionChanged); };
    EXPECT_TRUE(within(std::chrono::minutes(2), [&] { return player->adminCatchStatus().isEmpty(); }));
    EXPECT_EQ(battlePhase(BattleAdminKind::nextCatch), OperatorControlPhase::cancelled);
}

TEST_F(PlayerAdminControls, FiveTimesExperienceIsRenewedWithAFreshGrantRetriedUnchanged)
{
    // With grants this short, the watch's first request is already a renewal. The expected order
    // is: 0 the request, 1 its confirmation, 2 the renewal that fails, 3 the same renewal again, 4
    // its confirmation.
    grantSeconds = 30;
    runTask(player->setMenuPresented(true));
    ASSERT_EQ(armBattle(BattleAdminKind::battleXP5), "");
    // The first renewal fails on the network; the next tick sends the very same request again.
    refusal = [&](const Asked&) {
        // The fixture records a request before it consults `refusal`, so a size of 3 means the
        // third request itself. An empty optional lets the others be granted.
        return asked.size() == 3 ? std::optional(ServiceProfileError::network(7)) : std::nullopt;
    };
    ASSERT_TRUE(within(std::chrono::minutes(2), [&] { return asked.size() >= 5; }));
    EXPECT_FALSE(asked[2].revalidate);
    EXPECT_NE(asked[2].request.operation, asked[0].request.operation) << "a renewal is a request of its own";
    EXPECT_EQ(asked[3].request, asked[2].request);
    EXPECT_FALSE(asked[3].revalidate);
    EXPECT_EQ(asked[4].request, asked[2].request);
    EXPECT_TRUE(asked[4].revalidate);
    // The failed renewal did not switch the control off: the earlier grant carried it until the
    // retry succeeded.
    EXPECT_TRUE(player->adminXPEnabled());
    EXPECT_EQ(battlePhase(BattleAdminKind::battleXP5), OperatorControlPhase::pending);
}

TEST_F(PlayerAdminControls, FiveTimesExperienceResumesOnceTheGameSettlesAtMostOnceInAPause)
{
    ASSERT_TRUE(waitUntilGiftAccepted()) << "the game plays settled";
    runTask(player->resumeAdminXPIfReady(authorize()), autosaveDeadline);
    EXPECT_TRUE(player->adminXPEnabled());
    // A resumption goes through the same request and confirmation as a control armed from the
    // menu, but needs no menu.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(tickUntil(*player, [&] { return !player->paused(); })) << "the game plays on";

    player->cancelAdminBattle(BattleAdminKind::battleXP5);
    EXPECT_FALSE(player->adminXPEnabled());
    EXPECT_EQ(battlePhase(BattleAdminKind::battleXP5), OperatorControlPhase::cancelled);
    // Tried again straight after the cancellation, so it falls within the pause between attempts.
    // The count still at two shows that it ended before asking the service.
    runTask(player->resumeAdminXPIfReady(authorize()), autosaveDeadline);
    EXPECT_FALSE(player->adminXPEnabled()) << "not again within 15 seconds";
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(PlayerAdminControls, AResumptionForAStoppedTaskArmsNothing)
{
    // Without a settled game the resumption might arm nothing for that reason alone, and the test
    // would not show the effect of the stop.
    ASSERT_TRUE(waitUntilGiftAccepted()) << "the game plays settled";
    std::stop_source stopped;
    stopped.request_stop();
    runTask(player->resumeAdminXPIfReady(authorize(), stopped.get_token()), autosaveDeadline);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(player->adminXPEnabled());

    // Stopped while it waits for the game to stand idle, it goes no further.
    std::stop_source running;
    // The coroutine runs up to its first wait as soon as it is called, so the model is already
    // busy here. That leaves a moment to request the stop before `runTask` drives the rest.
    auto resumption = player->resumeAdminXPIfReady(authorize(), running.get_token());
    ASSERT_TRUE(player->busy()) << "the resumption did not begin";
    running.request_stop();
    runTask(std::move(resumption), autosaveDeadline);
    EXPECT_TRUE(asked.empty()) << "the service was asked for a stopped task's grant";
    EXPECT_FALSE(player->adminXPEnabled());
    EXPECT_FALSE(player->busy());
    // The stopped resumption gave the game back, still playing, since it was not paused to begin
    // with.
    EXPECT_TRUE(leftAlone(false));
}

TEST_F(PlayerAdminControls, TheFerryTakingTheGameEndsItsControlsAtTheNextTick)
{
    // Two controls are armed side by side, because each has its own watch and both must notice the
    // ferry.
    runTask(player->setMenuPresented(true));
    ASSERT_EQ(armBattle(BattleAdminKind::nextCatch), "");
    runTask(player->armAdminEncounter(0, 0, true, std::nullopt, authorize()), autosaveDeadline);
    ASSERT_EQ(player->adminEncounterStatus().toStdString(), armedText);
    // From here the scripted ferry asks for the game. Nothing is called on the player: the watches
    // have to find this out at their own tick.
    travel->ticketRequest = true;
    EXPECT_TRUE(within(std::chrono::minutes(2),
        [&] { return player->adminCatchStatus().isEmpty() && player->adminEncounterStatus().isEmpty(); }));
    EXPECT_EQ(battlePhase(BattleAdminKind::nextCatch), OperatorControlPhase::cancelled);
    EXPECT_EQ(encounterPhase(), OperatorControlPhase::cancelled);
}

TEST(AdminTrainerIDs, comeFromLineagesOfFourHexadecimalBytes)
{
    // The cases fit one rule: characters that are not hexadecimal digits are dropped, and exactly
    // eight digits must remain, in either letter case. So "zz393031d4" still gives four bytes,
    // "3930zzd4" is left with six digits and gives none, and the ten digits of "393031d4aa" are
    // refused, not cut short.
    const std::vector<std::pair<std::string, std::optional<prylruntime::Bytes>>> cases {
        { "393031d4", prylruntime::Bytes { 0x39, 0x30, 0x31, 0xD4 } },
        { "393031D4", prylruntime::Bytes { 0x39, 0x30, 0x31, 0xD4 } },
        { "zz393031d4", prylruntime::Bytes { 0x39, 0x30, 0x31, 0xD4 } },
        { "393031d", std::nullopt },
        { "393031", std::nullopt },
        { "393031d4aa", std::nullopt },
        { "3930zzd4", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [lineage, trainerID] : cases)
        EXPECT_EQ(adminTrainerID(lineage), trainerID) << lineage;
}

} // namespace
} // namespace quorhost::testing
