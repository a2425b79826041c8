#include "JoinedPlayerFixture.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/LedgerRefusals.hpp"
#include "tests/support/RunTask.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace fakeservice {
namespace {

using namespace prylservices;
using namespace pryltrade;
using Action = ServiceLedgerTradeAction;
using Mutation = ServiceLedgerTradeMutation;
using ErrorCase = ServiceLedgerTradeError::Case;

// One player of the fake: a signed-in account with a joined FireRed character whose save the ledger holds,
// and a ledger client on that character's device credential.
struct Player {
    std::string account;
    std::string id;
    std::string session;
    std::shared_ptr<ServiceAccount> credential;
    std::shared_ptr<trade::ServiceLedgerTradeClient> client;
};

class LedgerEndToEndTest : public JoinedPlayerTest {
protected:
    void SetUp() override
    {
        JoinedPlayerTest::SetUp();
        // The service holds the players' cartridge: every species has a name in it.
        std::map<int, std::vector<std::uint8_t>> names;
        for (int species = 1; species <= 411; ++species)
            names[species] = std::vector<std::uint8_t>(10, 0xBB);
        fake.ledger().setCartridgeNames([names](const std::string&) { return std::optional(names); });
    }

    Player join(const std::string& login, std::uint64_t seed, std::vector<PartyMon> party)
    {
        const JoinedCharacter character = joinCharacter(login);
        Player player { character.account, character.id, enrolWithSession(character, seed, std::move(party)),
            character.credential,
            trade::ServiceLedgerTradeClient::create(character.credential, http, clock) };
        player.client->setActive(true);
        return player;
    }

    trade::ServiceLedgerTradeOutcome send(Player& player, Action action)
    {
        return sendLedger(*player.client, player.session, std::move(action));
    }

    template <typename State> State expect(Player& player, Action action)
    {
        return expectLedger<State>(*player.client, player.session, std::move(action));
    }

    ServiceLedgerTradeError expectError(Player& player, Action action)
    {
        auto outcome = send(player, std::move(action));
        if (!std::holds_alternative<ServiceLedgerTradeError>(outcome))
            throw std::runtime_error("The ledger accepted what it should refuse.");
        return std::get<ServiceLedgerTradeError>(outcome);
    }

    using ProfileClientEndToEndTest::expect;
    using ProfileClientEndToEndTest::expectError;

    std::optional<ServiceLedgerTradeWork> work(Player& player)
    {
        return expect<ServiceLedgerTradeReply::Work>(player, Action { Action::Work {} }).work;
    }

    ServiceLedgerTradeResult mutate(Player& player, Mutation mutation)
    {
        return expect<ServiceLedgerTradeResult>(player, Action { Action::Mutate { std::move(mutation) } });
    }

    ServiceLedgerTradeQuote quote(Player& from, const Player& to, std::optional<std::string> preparation = {})
    {
        return expect<ServiceLedgerTradeQuote>(from,
            Action { Action::Quote { fake.ledger().current(from.id), to.id, 0, 1, std::move(preparation) } });
    }

    std::vector<std::uint8_t> image(std::uint8_t fill) const
    {
        return std::vector<std::uint8_t>(131072, fill);
    }

    // Delivers and collects the side of `debt` that `player` is owed.
    void settle(Player& player, const ServiceLedgerTradeDebt& debt, std::uint64_t seed)
    {
        auto delivered = mutate(player, Mutation { Mutation::Deliver { debt, image(0x5a), hexID(seed) } });
        ASSERT_TRUE(delivered.receipt);
        EXPECT_EQ(fake.ledger().current(player.id), *delivered.receipt);
        EXPECT_EQ(fake.ledger().record(player.id, debt.slot), debt.expectedReceived());
        auto collected
            = mutate(player, Mutation { Mutation::Collect { debt, *delivered.receipt, hexID(seed + 1) } });
        EXPECT_EQ(collected.receipt, delivered.receipt);
    }

    Player ash = join("ash_k", 1, { monster(25, 0x10), monster(1, 0x20) });
    Player gary = join("gary_o", 2, { monster(7, 0x30), monster(133, 0x40) });
};

TEST_F(LedgerEndToEndTest, TwoPlayersPrepareQuoteReserveCommitDeliverAndCollectATrade)
{
    const auto preparationID = hexID(10);
    auto opened = expect<ServiceLedgerTradeReply::Preparation>(ash,
        Action { Action::Prepare { fake.ledger().current(ash.id), gary.id, preparationID, std::nullopt } })
                      .preparation;
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->state, ServiceLedgerTradePreparationState::preparing);

    // Each side proves readiness with a fresh checkpoint; the second makes the preparation ready.
    auto ashReady = expect<ServiceLedgerTradeReply::Preparation>(
        ash, Action { Action::Ready { *opened, fake.ledger().checkpoint(ash.id) } })
                        .preparation;
    auto bothReady = expect<ServiceLedgerTradeReply::Preparation>(
        gary, Action { Action::Ready { *ashReady, fake.ledger().checkpoint(gary.id) } })
                         .preparation;
    EXPECT_EQ(bothReady->state, ServiceLedgerTradePreparationState::ready);

    auto offer = quote(ash, gary, preparationID);
    EXPECT_EQ(offer.given, *fake.ledger().record(ash.id, 0));
    EXPECT_EQ(offer.incoming, *fake.ledger().record(gary.id, 1));
    auto reserved = mutate(ash, Mutation { Mutation::Reserve { offer, hexID(11), std::nullopt } });
    ASSERT_TRUE(reserved.request);
    auto consumed = expect<ServiceLedgerTradeReply::Preparation>(
        ash, Action { Action::InspectPreparation { offer.baseline.scope, preparationID } })
                        .preparation;
    EXPECT_EQ(consumed->state, ServiceLedgerTradePreparationState::consumed);
    EXPECT_EQ(consumed->requestID, reserved.request->requestID);

    // The receiver sees the request, commits it and settles its side; then the sender settles its own.
    ServiceLedgerTradeWork incoming { ServiceLedgerTradeWork::Request {
        ServiceLedgerTradeDirection::incoming, *reserved.request } };
    EXPECT_EQ(work(gary), incoming);
    auto committed
        = mutate(gary, Mutation { Mutation::Accept { *reserved.request, hexID(12), std::nullopt } });
    ASSERT_TRUE(committed.debt);
    settle(gary, *committed.debt, 13);

    auto owed = work(ash);
    ASSERT_TRUE(owed);
    const auto* debt = std::get_if<ServiceLedgerTradeWork::Debt>(&owed->value);
    ASSERT_NE(debt, nullptr);
    EXPECT_EQ(debt->stage, ServiceLedgerTradeStage::committed);
    EXPECT_EQ(debt->debt.incoming, offer.incoming);
    settle(ash, debt->debt, 15);

    EXPECT_FALSE(work(ash));
    EXPECT_FALSE(work(gary));
    EXPECT_EQ(fake.ledger().record(ash.id, 0)->species(), 133);
    EXPECT_EQ(fake.ledger().record(gary.id, 1)->species(), 25);
}

// Each side of a request receives its Pokémon under the receiving game's own name of the species, whatever
// the given record was called; a species that game has no name for is not traded, nor anything into a game
// the service holds no image of.
TEST_F(LedgerEndToEndTest, ARequestNamesEachReceivedPokemonByTheReceivingGamesSpeciesName)
{
    // Names unlike the records' own, which each game keeps by species.
    std::map<int, std::vector<std::uint8_t>> names { { 25, std::vector<std::uint8_t>(10, 0xCA) },
        { 133, std::vector<std::uint8_t>(10, 0xBF) } };
    fake.ledger().setCartridgeNames([&names](const std::string&) { return std::optional(names); });

    auto reserved = mutate(ash, Mutation { Mutation::Reserve { quote(ash, gary), hexID(26), std::nullopt } });
    ASSERT_TRUE(reserved.request);
    EXPECT_EQ(reserved.request->fromNickname, names.at(133)) << "Ash receives Gary's Eevee";
    EXPECT_EQ(reserved.request->toNickname, names.at(25)) << "Gary receives Ash's Pikachu";
    mutate(ash, Mutation { Mutation::Cancel { *reserved.request, reserved.request->from.scope, hexID(27) } });

    names.erase(133);
    EXPECT_EQ(expectError(ash,
                  Action { Action::Mutate {
                      Mutation { Mutation::Reserve { quote(ash, gary), hexID(28), std::nullopt } } } })
                  .reason(),
        ledgerrefusals::speciesUnavailable);

    // A game whose cartridge the service holds no image of is named by nothing: nothing is traded into it.
    fake.ledger().setCartridgeNames([](const std::string&) { return std::nullopt; });
    EXPECT_EQ(expectError(ash,
                  Action { Action::Mutate {
                      Mutation { Mutation::Reserve { quote(ash, gary), hexID(29), std::nullopt } } } })
                  .reason(),
        ledgerrefusals::cartridgeUnavailable);
}

// The names of a game come from its cartridge: given, or found in a game library by its SHA-1.
TEST(FakeCartridgeNames, ReadsACartridgesSpeciesNamesFromAGameLibrary)
{
    QTemporaryDir library;
    const std::string& rom = worldprofile::romSHA1();
    const auto folder = std::filesystem::path(library.path().toStdString()) / rom;
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "game.gba", std::ios::binary)
        .write(reinterpret_cast<const char*>(worldprofile::cartridgeROM().data()),
            static_cast<std::streamsize>(worldprofile::cartridgeROM().size()));
    fakeservice::FakeCartridgeNames names;
    names.addLibrary(library.path().toStdString());
    EXPECT_EQ(names(rom), worldprofile::tradeSession().speciesNames());
    EXPECT_EQ(names(std::string(40, 'a')), std::nullopt) << "a cartridge the library does not hold";
    EXPECT_EQ(names("../" + rom.substr(3)), std::nullopt) << "not a SHA-1: names no folder";
}

TEST_F(LedgerEndToEndTest, ACancelledRequestFreesBothSavesAndCannotBeCommitted)
{
    auto reserved = mutate(ash, Mutation { Mutation::Reserve { quote(ash, gary), hexID(20), std::nullopt } });
    ASSERT_TRUE(reserved.request);
    // While the request is open, neither save can be reserved again.
    EXPECT_EQ(expectError(gary,
                  Action { Action::Mutate {
                      Mutation { Mutation::Reserve { quote(gary, ash), hexID(21), std::nullopt } } } })
                  .reason(),
        ledgerrefusals::saveReserved);

    auto cancelled = mutate(
        gary, Mutation { Mutation::Cancel { *reserved.request, reserved.request->to.scope, hexID(22) } });
    EXPECT_EQ(cancelled.reference, reserved.request->requestID);
    EXPECT_FALSE(work(ash));
    EXPECT_FALSE(work(gary));
    auto late = expectError(gary,
        Action { Action::Mutate {
            Mutation { Mutation::Accept { *reserved.request, hexID(23), std::nullopt } } } });
    EXPECT_EQ(late.errorCase(), ErrorCase::refused);
    EXPECT_EQ(late.reason(), ledgerrefusals::requestUnavailable);
    // The sender's own cancel of the request the other side declined is answered for the ended request.
    auto again = mutate(
        ash, Mutation { Mutation::Cancel { *reserved.request, reserved.request->from.scope, hexID(25) } });
    EXPECT_EQ(again.reference, reserved.request->requestID);
    mutate(gary, Mutation { Mutation::Reserve { quote(gary, ash), hexID(24), std::nullopt } });
}

// A request past its expiry is no player's work and can no longer be accepted; each side's cancel is still
// answered, so that both journals can end it, and both saves are free again.
TEST_F(LedgerEndToEndTest, AnExpiredRequestEndsForBothPlayers)
{
    fake.ledger().setRequestLifetime(1);
    auto reserved = mutate(ash, Mutation { Mutation::Reserve { quote(ash, gary), hexID(30), std::nullopt } });
    ASSERT_TRUE(reserved.request);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !work(gary); }));
    EXPECT_FALSE(work(ash));
    auto late = expectError(gary,
        Action { Action::Mutate {
            Mutation { Mutation::Accept { *reserved.request, hexID(31), std::nullopt } } } });
    EXPECT_EQ(late.reason(), ledgerrefusals::requestExpired);
    auto cancelled = mutate(
        ash, Mutation { Mutation::Cancel { *reserved.request, reserved.request->from.scope, hexID(32) } });
    EXPECT_EQ(cancelled.reference, reserved.request->requestID);
    fake.ledger().setRequestLifetime(600);
    mutate(gary, Mutation { Mutation::Reserve { quote(gary, ash), hexID(33), std::nullopt } });
}

// The connection drops after the ledger applied the reserve: sent again with the same operation id, the
// reserve gets the answer it was given the first time and reserves nothing more.
TEST_F(LedgerEndToEndTest, AMutationSentAgainAfterALostReplyIsAppliedOnce)
{
    Mutation reserve { Mutation::Reserve { quote(ash, gary), hexID(30), std::nullopt } };
    fake.ledger().dropReplies(1);
    EXPECT_EQ(expectError(ash, Action { Action::Mutate { reserve } }).errorCase(), ErrorCase::network);

    auto first = mutate(ash, reserve);
    EXPECT_EQ(mutate(ash, reserve), first);
    EXPECT_EQ(expect<ServiceLedgerTradeResult>(ash, Action { Action::Operation { reserve } }), first);
    ServiceLedgerTradeWork outgoing { ServiceLedgerTradeWork::Request {
        ServiceLedgerTradeDirection::outgoing, *first.request } };
    EXPECT_EQ(work(ash), outgoing);

    // Another body under the same operation id is refused, not applied.
    auto otherQuote = std::get<Mutation::Reserve>(reserve.value()).quote;
    otherQuote.slot = 1;
    otherQuote.given = *fake.ledger().record(ash.id, 1);
    Mutation other { Mutation::Reserve { otherQuote, hexID(30), std::nullopt } };
    EXPECT_EQ(
        expectError(ash, Action { Action::Mutate { other } }).reason(), ledgerrefusals::operationConflict);
}

TEST_F(LedgerEndToEndTest, AnAbortedMutationIsNeverApplied)
{
    Mutation reserve { Mutation::Reserve { quote(ash, gary), hexID(40), std::nullopt } };
    Mutation abort { Mutation::Abort { std::make_shared<const Mutation>(reserve), hexID(41) } };
    auto proof = expect<ServiceLedgerTradeAbort>(ash, Action { Action::Mutate { abort } });
    EXPECT_EQ(proof.targetOperationID, hexID(40));
    EXPECT_EQ(expect<ServiceLedgerTradeAbort>(ash, Action { Action::Mutate { reserve } }), proof);
    EXPECT_FALSE(work(ash));
    EXPECT_FALSE(work(gary));
}

TEST_F(LedgerEndToEndTest, AnAbortAfterTheMutationWasAppliedAnswersWithItsResult)
{
    Mutation reserve { Mutation::Reserve { quote(ash, gary), hexID(50), std::nullopt } };
    auto reserved = mutate(ash, reserve);
    Mutation abort { Mutation::Abort { std::make_shared<const Mutation>(reserve), hexID(51) } };
    EXPECT_EQ(mutate(ash, abort), reserved);
}

// Each step of a trade is applied and its reply lost; then the two players trade on, each of Ash's rounds
// aborting a reserve that never arrived. Long after, each lost step is answered by what it did, asked after,
// aborted or sent again, never proved aborted; and the aborts kept stop growing once Ash's game saved 16
// times more than the oldest of them.
TEST_F(LedgerEndToEndTest, StepsAppliedLongBeforeAreAnsweredByWhatTheyDidAndTheAbortsKeptStopGrowing)
{
    const auto lost = [&](Player& player, const Mutation& mutation) {
        fake.ledger().dropReplies(1);
        EXPECT_EQ(
            expectError(player, Action { Action::Mutate { mutation } }).errorCase(), ErrorCase::network);
    };
    const Mutation reserve { Mutation::Reserve { quote(ash, gary), hexID(90), std::nullopt } };
    lost(ash, reserve);
    const auto incoming = work(gary);
    ASSERT_TRUE(incoming);
    const auto request = std::get<ServiceLedgerTradeWork::Request>(incoming->value).request;
    const Mutation accept { Mutation::Accept { request, hexID(91), std::nullopt } };
    lost(gary, accept);
    const auto owed = work(gary);
    ASSERT_TRUE(owed);
    const auto debt = std::get<ServiceLedgerTradeWork::Debt>(owed->value).debt;
    const Mutation deliver { Mutation::Deliver { debt, image(0x5a), hexID(92) } };
    lost(gary, deliver);
    const ServiceSaveReceipt delivered = fake.ledger().current(gary.id);
    const Mutation collect { Mutation::Collect { debt, delivered, hexID(93) } };
    lost(gary, collect);
    const auto ashOwed = work(ash);
    ASSERT_TRUE(ashOwed);
    settle(ash, std::get<ServiceLedgerTradeWork::Debt>(ashOwed->value).debt, 94);

    const auto abortsKept = [&] { return fake.ledger().held().operations; };
    std::optional<std::size_t> keptOnceSettled;
    constexpr std::uint64_t rounds = 2 * (FakeSaveCustody::askedRevisions + 2);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint64_t seed = 100 + 10 * round;
        const Mutation neverSent { Mutation::Reserve { quote(ash, gary), hexID(seed), std::nullopt } };
        expect<ServiceLedgerTradeAbort>(ash,
            Action { Action::Mutate { Mutation {
                Mutation::Abort { std::make_shared<const Mutation>(neverSent), hexID(seed + 1) } } } });
        auto reserved
            = mutate(ash, Mutation { Mutation::Reserve { quote(ash, gary), hexID(seed + 2), std::nullopt } });
        ASSERT_TRUE(reserved.request);
        auto committed = mutate(
            gary, Mutation { Mutation::Accept { *reserved.request, hexID(seed + 3), std::nullopt } });
        ASSERT_TRUE(committed.debt);
        settle(gary, *committed.debt, seed + 4);
        const auto owedToAsh = work(ash);
        ASSERT_TRUE(owedToAsh);
        settle(ash, std::get<ServiceLedgerTradeWork::Debt>(owedToAsh->value).debt, seed + 6);
        if (round == rounds / 2)
            keptOnceSettled = abortsKept().size();
    }
    // Two operations of each abort: the aborted reserve's and the abort's own.
    EXPECT_EQ(abortsKept().size(), keptOnceSettled);
    EXPECT_LE(abortsKept().size(), 2 * (FakeSaveCustody::askedRevisions + 1));

    struct Step {
        const char* name;
        Player* player;
        const Mutation* mutation;
    };
    const Step steps[] = { { "reserve", &ash, &reserve }, { "accept", &gary, &accept },
        { "deliver", &gary, &deliver }, { "collect", &gary, &collect } };
    std::uint64_t abortSeed = 900;
    for (const auto& [name, player, mutation] : steps) {
        SCOPED_TRACE(name);
        const auto asked
            = expect<ServiceLedgerTradeResult>(*player, Action { Action::Operation { *mutation } });
        EXPECT_EQ(mutate(*player, *mutation), asked);
        EXPECT_EQ(mutate(*player,
                      Mutation { Mutation::Abort {
                          std::make_shared<const Mutation>(*mutation), hexID(++abortSeed) } }),
            asked);
        EXPECT_FALSE(abortsKept().contains(hexID(abortSeed))) << "an abort of an applied step keeps nothing";
        EXPECT_EQ(
            expect<ServiceLedgerTradeResult>(*player, Action { Action::Operation { *mutation } }), asked);
    }
    const auto result = [&](Player& player, const Mutation& mutation) {
        return expect<ServiceLedgerTradeResult>(player, Action { Action::Operation { mutation } });
    };
    EXPECT_EQ(result(ash, reserve).request, request);
    EXPECT_EQ(result(gary, accept).debt, debt);
    EXPECT_EQ(result(gary, deliver).receipt, delivered);
    EXPECT_EQ(result(gary, collect).receipt, delivered);
}

// The reply state a save request was answered with; a refusal fails the test.
template <typename State> State answered(const ServiceSaveResult& result)
{
    if (const auto* error = std::get_if<ServiceSaveError>(&result))
        throw std::runtime_error(std::string("The save service refused: ") + error->what());
    return std::get<State>(std::get<ServiceSaveReply>(result).state);
}

// The service keeps one custody: the save a trade delivered is the head a save session begins on and a
// download answers, the save it replaced is stale, the session begun is the one the ledger then takes, and
// an upload in it is the ledger's next save.
TEST_F(LedgerEndToEndTest, TheSaveServiceAndTheLedgerShareOneHeadAndOneSession)
{
    auto reserved = mutate(ash, Mutation { Mutation::Reserve { quote(ash, gary), hexID(80), std::nullopt } });
    ASSERT_TRUE(reserved.request);
    auto committed
        = mutate(gary, Mutation { Mutation::Accept { *reserved.request, hexID(81), std::nullopt } });
    ASSERT_TRUE(committed.debt);
    settle(gary, *committed.debt, 82);
    const ServiceSaveReceipt delivered = fake.ledger().current(gary.id);

    auto saves = std::make_shared<ServiceSaveClient>(gary.credential, http, clock);
    saves->setActive(true);
    auto send = [&](ServiceSaveAction action) {
        return awaitOutcome<ServiceSaveResult>([&](auto completion) {
            saves->start(std::move(action), std::move(completion));
        }).value_or(ServiceSaveError(ServiceSaveError::Case::timedOut));
    };
    EXPECT_EQ(std::get<ServiceSaveError>(send({ ServiceSaveAction::Begin { committed.debt->baseline } })),
        ServiceSaveError::httpStatus(409));
    const auto begun = answered<ServiceSaveReply::Session>(send({ ServiceSaveAction::Begin { delivered } }));
    EXPECT_EQ(begun.receipt, delivered);
    const auto snapshot = answered<ServiceSaveReply::Snapshot>(
        send({ ServiceSaveAction::Download { delivered.scope.romSHA1 } }));
    EXPECT_EQ(snapshot.receipt, delivered);
    EXPECT_EQ(snapshot.image, image(0x5a));

    const Action quoted { Action::Quote { delivered, ash.id, 1, 0, std::nullopt } };
    EXPECT_EQ(expectError(gary, quoted).reason(), ledgerrefusals::saveSessionRequired);
    gary.session = begun.sessionID;
    EXPECT_EQ(expect<ServiceLedgerTradeQuote>(gary, quoted).baseline, delivered);

    const ServiceSaveIntent checkpoint(delivered, hexID(83), image(0x5b),
        ServiceSaveProvenance::make(
            QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'd'), 0));
    const auto accepted
        = answered<ServiceSaveReply::Accepted>(send(checkpoint.uploadAction(begun.sessionID)));
    EXPECT_EQ(fake.ledger().current(gary.id), accepted.receipt);
}

TEST_F(LedgerEndToEndTest, RefusesWhatTheLedgerRulesRefuse)
{
    auto stale = fake.ledger().current(ash.id);
    fake.ledger().checkpoint(ash.id);
    EXPECT_EQ(expectError(ash, Action { Action::Quote { stale, gary.id, 0, 1, std::nullopt } }).reason(),
        ledgerrefusals::staleSave);
    EXPECT_EQ(expectError(ash,
                  Action { Action::Quote { fake.ledger().current(ash.id), gary.id, 3, 1, std::nullopt } })
                  .reason(),
        ledgerrefusals::emptySlot);
    // The save-session header must name the player's open session.
    ash.session = hexID(60);
    EXPECT_EQ(expectError(ash,
                  Action { Action::Quote { fake.ledger().current(ash.id), gary.id, 0, 1, std::nullopt } })
                  .reason(),
        ledgerrefusals::saveSessionRequired);
}

// The status of a ledger request with `body` and the bearer `token`.
int post(prylnetwork::SpeechHTTPClient& http, const FakeProfileService& fake, const std::string& body,
    const std::string& token)
{
    auto endpoint = fake.serverProfile().endpoint();
    prylnetwork::HTTPRequest request;
    request.url = endpoint.url();
    request.url.setPath(QStringLiteral("/quor/v3/trade"));
    request.method = "POST";
    request.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
        { "Accept-Encoding", "identity" }, { "Authorization", "Bearer " + token } };
    request.body.assign(body.begin(), body.end());
    std::optional<int> status;
    auto cancel = http.start(request, endpoint.tls(), [&](const prylnetwork::HTTPEvent& event) {
        if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value))
            status = response->head.status();
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return status.has_value(); })) << body;
    return status.value_or(0);
}

// A body that reads as the same value but is not written canonically is refused.
TEST_F(LedgerEndToEndTest, OnlyCanonicalBodiesAreRead)
{
    struct Case {
        const char* body;
        int status;
    };
    const Case cases[] = { { R"({"action":"work"})", 200 }, { R"({ "action":"work"})", 400 },
        { R"({"action":"w\u006frk"})", 400 }, { R"({"action":"work","action":"work"})", 400 },
        { R"({"action":"work","extra":1})", 400 }, { R"(["action","work"])", 400 } };
    auto token = *ash.credential->token(ServiceAccount::credentialID);
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(post(*http, fake, body, token), expected) << body;
    EXPECT_EQ(post(*http, fake, R"({"action":"work"})", "another-token"), 401);
}

class FakeLedgerStore : public ProfileClientTest { };

TEST_F(FakeLedgerStore, ARestartedServiceKeepsItsLedger)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    auto certificate = networktest::TestCertificate::generate();
    auto scope = ServiceSaveScope::make("account-1", "player-1",
        ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(), hexID(70), hexID(70, 8));
    ServiceSaveReceipt checkpoint;
    {
        FakeProfileService stored(std::make_unique<FakeServiceStore>(path), certificate);
        stored.ledger().enrol(scope, { monster(25, 0x10) });
        checkpoint = stored.ledger().checkpoint("player-1");
        // Every ledger request stores the state, an unauthorised one too.
        EXPECT_EQ(post(*http, stored, R"({"action":"work"})", "no-device"), 401);
    }
    FakeProfileService restarted(std::make_unique<FakeServiceStore>(path), certificate);
    EXPECT_EQ(restarted.ledger().current("player-1"), checkpoint);
    EXPECT_EQ(restarted.ledger().record("player-1", 0), monster(25, 0x10));
}

} // namespace
} // namespace fakeservice
