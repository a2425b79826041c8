/*
 * Plays battles between two or three signed-in players through the fake service and checks what
 * the service tells each of them. A player is a character with a battle client of its own; helpers
 * build an action, send it and wait for its one answer, so the steps of a match run strictly in
 * turn. expect() is for steps that must succeed, refusal() for reading the code of a step that may
 * fail. The tests share one fake per fixture and a clock, `seconds`, that stands still until a
 * test adds to it.
 */
#include "PrylServices/battle/ServiceBattleClient.hpp"

#include "JoinedPlayerFixture.hpp"

#include <gtest/gtest.h>

namespace fakeservice {
namespace battleendtoend {

using prylservices::ServiceBattleAction;
using prylservices::ServiceBattleReply;
using prylservices::ServiceBattleResult;
using prylservices::ServiceGameRegion;
using prylservices::ServiceProfileError;
using Words = std::vector<std::int64_t>;

// Builds a throwaway action just for the nonce it is given on construction; its name and empty
// profile go nowhere.
std::string freshOperation()
{
    return ServiceBattleAction { "challenge", "" }.nonce;
}

// A player signed in with one character and a battle client of their own.
struct Player {
    // The character's id: the sender of an action, or the peer of a challenge.
    std::string profile;
    // Null until player() fills it in.
    std::shared_ptr<prylservices::ServiceBattleClient> client;
    std::string account;
};

// Two players of Kanto, Ash and Gary, who battle through the fake.
class BattleClientEndToEndTest : public ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        // The lambda reads `seconds` at the time of the call, so a test passes a timeout by adding
        // to it instead of waiting.
        fake.battle().setClock([this] { return seconds; });
        ash = player("ash_acct", "ash");
        gary = player("gary_acct", "gary");
    }

    void TearDown() override
    {
        // Misty joins in a few tests; in the others her client is still null and is passed over.
        for (auto* one : { &ash, &gary, &misty })
            if (one->client)
                one->client->shutdown();
    }

    // Signs in, creates the character and hands the same session to a new battle client, which is
    // ready to send once it is set active.
    Player player(const std::string& login, const std::string& username,
        ServiceGameRegion region = ServiceGameRegion::kanto)
    {
        auto profiles = signedIn(login);
        // Braced initialisers run left to right, so the character exists before the session's
        // account is read.
        Player one { create(*profiles, username, region).id,
            prylservices::ServiceBattleClient::create(fake.serverProfile(), http, clock),
            profiles->session()->account };
        one.client->setSession(profiles->session());
        one.client->setActive(true);
        return one;
    }

    static ServiceBattleAction action(
        const std::string& name, const Player& by, const std::optional<std::string>& match = std::nullopt)
    {
        ServiceBattleAction action { name, by.profile };
        action.match = match;
        // These steps carry an operation of their own. challenge() sets one beside the peer, and
        // polls, setups, exchanges and checkpoints go without.
        if (name == "accept" || name == "decline" || name == "cancel" || name == "leave")
            action.operation = freshOperation();
        return action;
    }

    // Starts the action and blocks until its callback has filled in the result, or the deadline
    // passes.
    ServiceBattleResult send(const Player& by, const ServiceBattleAction& action)
    {
        std::optional<ServiceBattleResult> result;
        by.client->start(action, [&](ServiceBattleResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        // A missed deadline has already failed the test above; the timedOut error still gives
        // callers a result they can inspect.
        return result.value_or(ServiceProfileError(ServiceProfileError::Case::timedOut));
    }

    ServiceBattleReply expect(const Player& by, const ServiceBattleAction& action)
    {
        const auto result = send(by, action);
        if (const auto* error = std::get_if<ServiceProfileError>(&result))
            ADD_FAILURE() << action.action << ": " << error->what() << " " << error->code();
        const auto* reply = std::get_if<ServiceBattleReply>(&result);
        // ADD_FAILURE records the refusal but lets the function go on, so the throw is what keeps
        // a caller from reading a reply that is not there.
        if (!reply)
            throw std::runtime_error("The service refused what it should accept.");
        return *reply;
    }

    // The service's refusal code, or "accepted".
    std::string refusal(const Player& by, const ServiceBattleAction& action)
    {
        // A timeout comes back as an error too, so it shows up as that error's code and not as an
        // acceptance.
        const auto result = send(by, action);
        const auto* error = std::get_if<ServiceProfileError>(&result);
        return error ? error->code() : "accepted";
    }

    // Returns the id of the match the challenge opened. The sender gets slot 0 and the challenged
    // player slot 1.
    std::string challenge(const Player& from, const Player& to)
    {
        auto challenge = action("challenge", from);
        challenge.peer = to.profile;
        challenge.operation = freshOperation();
        return expect(from, challenge).match.value().id;
    }

    // Ash is the challenger here, so he holds slot 0 and Gary slot 1, which the stream and packet
    // checks rely on. Neither may still be in a running match, or the challenge is refused.
    std::string runningMatch()
    {
        const auto id = challenge(ash, gary);
        EXPECT_EQ(expect(gary, action("accept", gary, id)).match->state, "running");
        return id;
    }

    // `from` is the index in the sender's own stream of the first word in `keys`; `want` is the
    // index in the peer's stream from which words are asked back. Empty `keys` make it a pure
    // read.
    ServiceBattleReply exchange(
        const Player& by, const std::string& match, std::int64_t from, Words keys, std::int64_t want)
    {
        auto exchange = action("exchange", by, match);
        exchange.from = from;
        exchange.keys = std::move(keys);
        exchange.want = want;
        return expect(by, exchange);
    }

    // Builds the action without sending it, so that a test can pass it to expect() or to
    // refusal(). A result belongs to a "finish"; a "report" leaves it empty.
    ServiceBattleAction checkpoint(const std::string& name, const Player& by, const std::string& match,
        std::int64_t frame, const std::string& hash, const std::optional<std::string>& result = std::nullopt)
    {
        auto checkpoint = action(name, by, match);
        checkpoint.frame = frame;
        checkpoint.hash = hash;
        checkpoint.result = result;
        return checkpoint;
    }

    // The poll names no match: the service picks the player's own. A match that has ended is still
    // reported, so "none" means the reply carried no match at all.
    std::string state(const Player& by)
    {
        const auto reply = expect(by, action("poll", by));
        return reply.match ? reply.match->state : "none";
    }

    std::int64_t seconds = 1'800'000'000;
    Player ash;
    Player gary;
    Player misty;
};

TEST_F(BattleClientEndToEndTest, AnAcceptedChallengeRelaysKeyWordsAndSettlesOnAgreeingResults)
{
    EXPECT_EQ(state(gary), "none");
    const auto id = challenge(ash, gary);
    const auto offered = expect(gary, action("poll", gary)).match.value();
    EXPECT_EQ(offered.id, id);
    EXPECT_EQ(offered.state, "offered");
    EXPECT_EQ(offered.slot, 1);
    EXPECT_EQ(offered.names, (std::vector<std::string> { "ash", "gary" }));
    EXPECT_EQ(expect(gary, action("accept", gary, id)).match->state, "running");

    const auto ashSetup = expect(ash, action("setup", ash, id));
    const auto garySetup = expect(gary, action("setup", gary, id));
    // Both sides must start from the same bytes; what tells them apart is the slot in the reply.
    EXPECT_EQ(ashSetup.packetBytes(), garySetup.packetBytes());
    EXPECT_EQ(ashSetup.rom, ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
    EXPECT_EQ(ashSetup.match->slot, 0);
    EXPECT_EQ(garySetup.match->slot, 1);

    EXPECT_EQ(exchange(ash, id, 0, { 1, 2, 16 }, 0).mine, 3);
    // A resend that agrees with the held words adds only its new tail.
    const auto fromGary = exchange(gary, id, 0, { 32, 64 }, 1);
    // Gary asked from index 1 of 1, 2, 16, so the first word is left out, while the total still
    // counts the whole stream.
    EXPECT_EQ(fromGary.peer->keys, (Words { 2, 16 }));
    EXPECT_EQ(fromGary.peer->total, 3);
    const auto toAsh = exchange(ash, id, 1, { 2, 16, 128 }, 0);
    // Ash's words start at index 1: 2 and 16 match what is held at 1 and 2, and 128 lands at index
    // 3, which makes four.
    EXPECT_EQ(toAsh.mine, 4);
    EXPECT_EQ(toAsh.peer->keys, (Words { 32, 64 }));

    auto history = action("history", ash, id);
    history.from = 2;
    // `of` is the slot whose stream is read, here Ash's own. From index 2 of 1, 2, 16, 128 that
    // leaves 16 and 128.
    history.of = 0;
    const auto own = expect(ash, history);
    EXPECT_EQ(own.keys, (Words { 16, 128 }));
    EXPECT_EQ(own.total, 4);

    expect(ash, checkpoint("report", ash, id, 2, "00000000000000aa"));
    expect(gary, checkpoint("report", gary, id, 2, "00000000000000aa"));
    const auto first = expect(ash, checkpoint("finish", ash, id, 4, "00000000000000bb", "0"));
    // One side's finish settles nothing; the match ends when the other sends the same frame, hash
    // and result.
    EXPECT_EQ(first.match->state, "running");
    const auto settled = expect(gary, checkpoint("finish", gary, id, 4, "00000000000000bb", "0"));
    EXPECT_EQ(settled.match->state, "finished");
    EXPECT_EQ(settled.match->result, "0");
    EXPECT_EQ(state(ash), "finished");
    // Built by hand because exchange() goes through expect(), which throws on a refusal.
    auto late = action("exchange", ash, id);
    late.from = 4;
    late.keys = Words {};
    late.want = 3;
    EXPECT_EQ(refusal(ash, late), "battle_not_running");
}

TEST_F(BattleClientEndToEndTest, CheckpointsOrResultsThatDisagreeAbortTheMatch)
{
    struct Case {
        const char* name;
        const char* ashStep;
        const char* garyStep;
        const char* garyHash;
        // Null in the rows where Gary sends a report, which carries no result.
        const char* garyResult;
    } cases[] = {
        { "report hashes differ", "report", "report", "00000000000000ab", nullptr },
        { "a report differs from the final of its frame", "finish", "report", "00000000000000ab", nullptr },
        { "results differ", "finish", "finish", "00000000000000aa", "1" },
    };
    // Each pass starts a new match between the same two players, which works because the pass
    // before ended in an abort. In the last row the hashes agree, so the results "0" and "1" alone
    // cause it.
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const auto id = runningMatch();
        const auto ashResult
            = std::string(one.ashStep) == "finish" ? std::optional<std::string>("0") : std::nullopt;
        const auto garyResult = one.garyResult ? std::optional<std::string>(one.garyResult) : ashResult;
        expect(ash, checkpoint(one.ashStep, ash, id, 60, "00000000000000aa", ashResult));
        // The step that disagrees is itself accepted: the abort is told in the state of its reply,
        // not as an error.
        EXPECT_EQ(expect(gary,
                      checkpoint(one.garyStep, gary, id, 60, one.garyHash,
                          std::string(one.garyStep) == "finish" ? garyResult : std::nullopt))
                      .match->state,
            "aborted");
        EXPECT_EQ(refusal(ash, checkpoint("report", ash, id, 120, "00000000000000aa")), "battle_not_running");
        EXPECT_EQ(state(ash), "aborted");
    }
}

TEST_F(BattleClientEndToEndTest, ControlStepsFollowTheMatchAndItsPlayersRoles)
{
    misty = player("misty_acct", "misty", ServiceGameRegion::johto);
    auto challengeMisty = action("challenge", ash);
    challengeMisty.peer = misty.profile;
    challengeMisty.operation = freshOperation();
    // Misty plays in Johto and Ash in Kanto, so the challenge fails although both are signed in.
    EXPECT_EQ(refusal(ash, challengeMisty), "battle_same_game_required");
    auto challengeNobody = challengeMisty;
    // A challenge to one's own profile is answered as one to a player who is not there.
    challengeNobody.peer = ash.profile;
    challengeNobody.operation = freshOperation();
    EXPECT_EQ(refusal(ash, challengeNobody), "battle_player_offline");

    struct Case {
        const char* step;
        // Gary receives the challenge, Ash sends it.
        bool byRecipient;
        const char* refusal;
        // The state Ash sees once the step was taken or refused.
        const char* state;
    } cases[] = {
        { "decline", true, "accepted", "declined" },
        { "cancel", false, "accepted", "aborted" },
        { "accept", false, "forbidden", "offered" },
        { "decline", false, "forbidden", "offered" },
        { "cancel", true, "forbidden", "offered" },
        { "leave", false, "battle_not_running", "offered" },
        { "setup", true, "battle_not_running", "offered" },
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.step) + (one.byRecipient ? " by the recipient" : " by the sender"));
        const auto id = challenge(ash, gary);
        const Player& by = one.byRecipient ? gary : ash;
        EXPECT_EQ(refusal(by, action(one.step, by, id)), one.refusal);
        EXPECT_EQ(state(ash), one.state);
        // A refused step leaves the offer standing; cancelling it lets the next row begin with no
        // offer open.
        if (std::string(one.state) == "offered")
            expect(ash, action("cancel", ash, id));
    }
}

TEST_F(BattleClientEndToEndTest, APlayerInAMatchCannotBeChallengedOrChallengeAgain)
{
    misty = player("misty_acct", "misty");
    runningMatch();
    auto again = action("challenge", ash);
    again.peer = misty.profile;
    again.operation = freshOperation();
    // The code tells whose match is in the way: the challenger's own gives battle_in_progress, the
    // challenged player's battle_player_busy.
    EXPECT_EQ(refusal(ash, again), "battle_in_progress");
    auto busy = action("challenge", misty);
    busy.peer = gary.profile;
    busy.operation = freshOperation();
    EXPECT_EQ(refusal(misty, busy), "battle_player_busy");
    EXPECT_EQ(refusal(misty, action("setup", misty, std::string(32, 'f'))), "battle_not_found");
}

TEST_F(BattleClientEndToEndTest, KeyWordsThatContradictOrLeaveAGapAreRefused)
{
    const auto id = runningMatch();
    exchange(ash, id, 0, { 1, 2 }, 0);
    auto contradicting = action("exchange", ash, id);
    // The service holds 1 and 2 at indexes 0 and 1, so sending 16 for index 1 contradicts the 2.
    contradicting.from = 1;
    contradicting.keys = Words { 16 };
    contradicting.want = 0;
    EXPECT_EQ(refusal(ash, contradicting), "battle_keys_conflict");
    auto gap = contradicting;
    // The copy brought the first action's nonce along, so this one gets another.
    gap.nonce = freshOperation();
    // The next free index is 2; starting at 3 would leave it without a word.
    gap.from = 3;
    EXPECT_EQ(refusal(ash, gap), "battle_keys_gap");
    // Neither refused exchange changed the stream: Gary still reads just the two words accepted
    // first.
    EXPECT_EQ(exchange(gary, id, 0, {}, 0).peer->keys, (Words { 1, 2 }));
}

TEST_F(BattleClientEndToEndTest, ARetriedControlStepGetsItsFirstAnswer)
{
    const auto id = challenge(ash, gary);
    // Kept in a constant so that the second send carries the same operation as the first.
    const auto accept = action("accept", gary, id);
    const auto first = expect(gary, accept);
    expect(ash, action("leave", ash, id));
    // Ash has left in between, yet the repeat gets the whole first reply, match state included.
    // The poll below shows where the match really stands.
    EXPECT_EQ(expect(gary, accept), first);
    EXPECT_EQ(state(gary), "aborted");
}

TEST_F(BattleClientEndToEndTest, ASilentPlayerLetsTheMatchSettleWithTheOtherSidesResultOrAbort)
{
    const auto id = runningMatch();
    expect(ash, checkpoint("finish", ash, id, 300, "00000000000000aa", "draw"));
    // Exactly the timeout after Gary's acceptance does not yet count as silence; one second more
    // does.
    seconds += FakeBattleService::peerTimeout;
    // Ash stays, still relaying its last words; Gary went silent at the acceptance.
    EXPECT_EQ(exchange(ash, id, 0, {}, 0).match->state, "running") << "not silent yet";
    seconds += 1;
    // With Gary silent, Ash's finish settles the match without a matching one, and Gary reads the
    // same result when he polls later.
    EXPECT_EQ(state(ash), "finished");
    EXPECT_EQ(expect(gary, action("poll", gary)).match->result, "draw");

    // Nobody sends a finish in this match, so there is no result to settle with and the silence
    // aborts it.
    const auto unsettled = runningMatch();
    seconds += FakeBattleService::peerTimeout + 1;
    EXPECT_EQ(refusal(ash, action("setup", ash, unsettled)), "battle_not_running");
    EXPECT_EQ(state(gary), "aborted");
}

TEST_F(BattleClientEndToEndTest, AnOfferExpiresUnanswered)
{
    challenge(ash, gary);
    // One second past the life of an offer.
    seconds += FakeBattleService::offerSeconds + 1;
    EXPECT_EQ(state(gary), "expired");
}

TEST_F(BattleClientEndToEndTest, TheStoredStateBringsBackMatchesWordsCheckpointsAndOperations)
{
    const auto id = runningMatch();
    exchange(ash, id, 0, { 1, 2 }, 0);
    expect(ash, checkpoint("report", ash, id, 2, "00000000000000aa"));
    // Gary's final has the hash of Ash's report for frame 2, so nothing disagrees and the match is
    // stored with both checkpoints.
    expect(gary, checkpoint("finish", gary, id, 2, "00000000000000aa", "draw"));
    const auto stored = fake.battle().state();
    // Restoring over an empty state means that what the second service knows came from the stored
    // document.
    FakeServiceState empty;
    FakeBattleService restored(empty);
    restored.restore(stored);
    EXPECT_EQ(restored.state(), stored);
    // Keeps the comparison above from passing on two states without a match.
    EXPECT_EQ(stored.at("matches").size(), 1u);
}

// The service puts each player's party, as the save it admitted last holds it, into the packet: player 0's
// records at 38, player 1's at 638, each count before them.
TEST_F(BattleClientEndToEndTest, TheSetupCarriesThePartiesOfTheAdmittedSaves)
{
    const std::vector<pryltrade::PartyMon> ashParty { monster(25, 0x10), monster(1, 0x20) };
    // Ash alone gets an admitted save, so the packet shows a real party beside a blank one.
    fake.ledger().enrol(pryltrade::ServiceSaveScope::make(ash.account, ash.profile,
                            ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(), hexID(1), hexID(1, 8)),
        ashParty);
    const auto id = runningMatch();
    const auto packet = expect(ash, action("setup", ash, id)).packetBytes().value();
    EXPECT_EQ(packet[8], 2);
    EXPECT_EQ(packet[9], 1) << "a player without an admitted save keeps the blank party";
    // Records are 100 bytes long: slot 0 starts at 38 and slot 1 at 138.
    for (std::size_t slot = 0; slot < ashParty.size(); ++slot)
        EXPECT_TRUE(
            std::ranges::equal(std::span(packet).subspan(38 + 100 * slot, 100), ashParty[slot].bytes()))
            << slot;
    // Player 1's part is six records, 600 bytes from 638 up to 1238. It is all zero although the
    // count at byte 9 is 1.
    EXPECT_TRUE(
        std::all_of(packet.begin() + 638, packet.begin() + 1238, [](auto byte) { return byte == 0; }));
}

// A faulty link alters one word of the challenger's stream in the match it names, for the recipient only.
TEST_F(BattleClientEndToEndTest, AFaultyRelayAltersOneWordOfTheNamedMatchForTheRecipientOnly)
{
    // The first number picks the match, counted from one, and the second the index of the word: in
    // the second match the 16 at index 1 reaches Gary as 17.
    fake.battle().setRelayFault(2, 1);
    const Words sent { 16, 16, 16 };
    for (const auto& [match, relayed] :
        { std::pair { 1, Words { 16, 16, 16 } }, std::pair { 2, Words { 16, 17, 16 } } }) {
        SCOPED_TRACE(match);
        const auto id = runningMatch();
        exchange(ash, id, 0, sent, 0);
        EXPECT_EQ(exchange(gary, id, 0, sent, 0).peer->keys, relayed);
        // Starting at 3, the end of his own stream, Ash sends nothing new and just reads Gary's
        // words.
        EXPECT_EQ(exchange(ash, id, 3, {}, 0).peer->keys, sent) << "the challenger is relayed the true words";
        // Ends the match so that the next pass can open the second one, which the fault names.
        expect(ash, action("leave", ash, id));
    }
}

} // namespace battleendtoend
} // namespace fakeservice
