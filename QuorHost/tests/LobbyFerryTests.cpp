#include "LobbyFerryDoubles.hpp"
#include "LobbyFixture.hpp"

#include <gmock/gmock.h>

#include "PrylFerry/FerryError.hpp"

#include <filesystem>

namespace quorhost::testing {
namespace {

class LobbyFerryTest : public LobbyTest {
protected:
    void SetUp() override { prepare(false); }

    // Red joined; `ferryServer`: the fake is the app's default server, so it offers ferry travel.
    void prepare(bool ferryServer)
    {
        if (ferryServer)
            environment.defaultServerOrigin = fake.serverProfile().origin;
        environment.ferry = ferry;
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        red = createOnService("Red");
        run(lobby().joinSelected());
        ASSERT_EQ(games.size(), 1u);
        ASSERT_EQ(lobby().ferryTravelAvailable(), ferryServer);
    }

    QUuid presentReview(std::shared_ptr<RecordingGame> player = nullptr)
    {
        auto id = QUuid::createUuid();
        lobby().presentFerryReview(QuorProfileLobbyModel::PendingFerryReview { id, red.id,
                                       player ? player : games[0], departure, { 'J', 'O', 'H', 'T', 'O' } },
            { "johto", true, 0, true });
        return id;
    }

    void reportNetwork(bool online)
    {
        monitor->report(
            online ? platform::NetworkPathStatus::satisfied : platform::NetworkPathStatus::unsatisfied);
        ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().online() == online && !lobby().busy(); }));
    }

    std::shared_ptr<ScriptedLobbyFerry> ferry = std::make_shared<ScriptedLobbyFerry>();
    std::shared_ptr<RecordingFerryDeparture> departure
        = std::make_shared<RecordingFerryDeparture>(ferry->steps);
    prylservices::ServiceGameProfile red;
};

class LobbyFerryServerTest : public LobbyFerryTest {
protected:
    void SetUp() override { prepare(true); }
};

TEST_F(LobbyFerryTest, CancellingAReviewAbandonsTheUnsentDeparture)
{
    auto id = presentReview();
    EXPECT_EQ(games[0]->ferryQAPhase, "review ferry trip");

    run(lobby().cancelFerryReview(QUuid::createUuid()));
    EXPECT_EQ(departure->abandoned, 0);
    EXPECT_TRUE(lobby().ferryReview());

    departure->refusal = "held";
    run(lobby().cancelFerryReview(id));
    EXPECT_TRUE(lobby().ferryReview());
    EXPECT_TRUE(lobby().pendingFerryReview());
    EXPECT_EQ(lobby().message(),
        "Quor could not complete this step. Your saved progress has been kept. Please retry.");

    departure->refusal.reset();
    run(lobby().cancelFerryReview(id));
    EXPECT_FALSE(lobby().ferryReview());
    EXPECT_FALSE(lobby().pendingFerryReview());
    EXPECT_EQ(games[0]->ferryQAPhase, "idle");
}

TEST_F(LobbyFerryTest, LeavingTheForegroundCancelsTheShownReview)
{
    presentReview();
    lobby().setActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().ferryReview() && !lobby().busy(); }));
    EXPECT_EQ(departure->abandoned, 1);
}

TEST_F(LobbyFerryTest, CheckingSavedTravelAsksTheFerryAndRefreshesTheCharacter)
{
    // Not travelling: nothing is asked.
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(), "Connect to the internet to access your account.");

    const std::string transfer = "0123456789abcdef0123456789abcdef";
    fake.setTravelling(red.id, transfer, "johto");
    run(lobby().refreshAccountAvailability());
    ASSERT_TRUE(lobby().selected());
    ASSERT_EQ(lobby().selected()->state, prylservices::ServiceGameProfile::State::travelPending);

    // The join refuses a travelling character before any game file is looked up.
    run(lobby().returnToProfiles());
    run(lobby().select(*std::find_if(lobby().profiles().begin(), lobby().profiles().end(),
        [&](const auto& profile) { return profile.id == red.id; })));
    auto lookups = library->calls.size();
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(),
        "This character has a saved journey to finish. Choose Check Saved Travel before joining.");
    EXPECT_EQ(library->calls.size(), lookups);

    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(),
        "Ferry recovery is not available on this server right now. Your journey and Pokémon remain saved.");
    EXPECT_TRUE(ferry->asked.empty());

    fake.setFerryMode("recovery");
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(),
        "Your journey is saved and still pending. This build cannot complete native ferry arrival yet.");
    EXPECT_EQ(ferry->asked, std::vector<std::string> { red.id + " " + transfer });

    ferry->terminal = true;
    run(lobby().checkPendingTravel());
    EXPECT_EQ(lobby().message(), "Travel status refreshed. Select Join Server when your character is ready.");
    EXPECT_EQ(lobby().selected()->id, red.id);
}

TEST_F(LobbyFerryTest, FerryTravelIsOfferedOnlyOnTheDefaultServer)
{
    EXPECT_FALSE(lobby().ferryTravelAvailable());
    EXPECT_TRUE(lobby().supportsFerry(std::string("https://quor.tellurim.app"), std::string("/quor")));
    EXPECT_FALSE(lobby().supportsFerry(std::string("https://quor.tellurim.app"), std::nullopt));
    EXPECT_FALSE(lobby().supportsFerry(std::nullopt, std::string("/quor")));
}

constexpr const char* stepFailedText
    = "Quor could not complete this step. Your saved progress has been kept. Please retry.";

// One way the lobby can have moved on between showing a review and its confirmation.
enum class ConfirmRefusal { otherReview, otherGame, otherCharacter, noFerryServer, sceneInactive, offline };

class LobbyFerryConfirmRefusalTest : public LobbyFerryTest,
                                     public ::testing::WithParamInterface<ConfirmRefusal> {
protected:
    void SetUp() override { prepare(GetParam() != ConfirmRefusal::noFerryServer); }
};

TEST_P(LobbyFerryConfirmRefusalTest, ARefusedConfirmationKeepsTheReviewAndBeginsNothing)
{
    auto id = presentReview();
    auto reviewer = games[0];
    switch (GetParam()) {
    case ConfirmRefusal::otherReview:
        id = QUuid::createUuid();
        break;
    case ConfirmRefusal::otherGame:
        reviewer = std::make_shared<RecordingGame>(*games[0]->binding, nullptr);
        id = presentReview(reviewer);
        break;
    case ConfirmRefusal::otherCharacter: {
        auto blue = createOnService("Blue");
        lobby().setSelected(blue);
        break;
    }
    case ConfirmRefusal::noFerryServer:
        break;
    case ConfirmRefusal::sceneInactive:
        // Leaving the foreground cancels a shown review; this one is shown while in the background.
        lobby().setActive(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().ferryReview() && !lobby().busy(); }));
        id = presentReview();
        break;
    case ConfirmRefusal::offline:
        reportNetwork(false);
        break;
    }
    const auto requests = fake.requests().size();

    run(lobby().confirmFerryReview(id));

    EXPECT_EQ(lobby().message(), stepFailedText);
    EXPECT_TRUE(lobby().ferryReview());
    EXPECT_TRUE(lobby().pendingFerryReview());
    EXPECT_EQ(reviewer->ferryQAPhase, "review ferry trip");
    EXPECT_TRUE(ferry->steps->empty());
    EXPECT_EQ(fake.requests().size(), requests);
    EXPECT_EQ(games.size(), 1u);
    EXPECT_FALSE(lobby().busy());
}

std::string confirmRefusalName(const ::testing::TestParamInfo<ConfirmRefusal>& info)
{
    static constexpr const char* names[]
        = { "otherReview", "otherGame", "otherCharacter", "noFerryServer", "sceneInactive", "offline" };
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachChange, LobbyFerryConfirmRefusalTest,
    ::testing::Values(ConfirmRefusal::otherReview, ConfirmRefusal::otherGame, ConfirmRefusal::otherCharacter,
        ConfirmRefusal::noFerryServer, ConfirmRefusal::sceneInactive, ConfirmRefusal::offline),
    confirmRefusalName);

TEST_F(LobbyFerryServerTest, AConfirmedTripBeginsArrivesAndJoinsTheCharacterAgain)
{
    auto id = presentReview();
    ferry->journals.clear();
    // The prepared departure holds the source game, which is no longer loaded.
    games[0]->isLoaded = false;

    run(lobby().confirmFerryReview(id));

    EXPECT_EQ(lobby().message(), "");
    EXPECT_FALSE(lobby().ferryReview());
    EXPECT_FALSE(lobby().pendingFerryReview());
    EXPECT_EQ(games[0]->ferryQAPhase, "begin");
    EXPECT_EQ(*ferry->steps, (std::vector<std::string> { "begin JOHTO", "arrive" }));
    // The arrival and the new join both work on Red's journal.
    ASSERT_EQ(ferry->journals.size(), 2u);
    EXPECT_EQ(ferry->journals[0], ferry->journals[1]);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(lobby().player(), games[1]);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_THAT(games[0]->calls, ::testing::Contains("park"));

    // A second confirmation of the same review finds nothing to begin.
    run(lobby().confirmFerryReview(id));
    EXPECT_EQ(lobby().message(), stepFailedText);
    EXPECT_EQ(ferry->steps->size(), 2u);
}

TEST_F(LobbyFerryTest, JoiningOpensTheCharactersJournalAndGivesTheGameItsFerryAccess)
{
    const auto& server = *lobby().server();
    const auto journal = QuorProfileLobbyModel::ferryJournal(environment.applicationSupport, server.origin,
        server.pathPrefix.value_or(""), lobby().login()->account, red.id);
    ASSERT_EQ(ferry->journals.size(), 1u);
    EXPECT_EQ(ferry->journals[0], journal->root());

    auto access = games[0]->ferryAccess;
    ASSERT_TRUE(access);
    EXPECT_EQ(access->profileID(), red.id);
    EXPECT_EQ(access->account(), lobby().login()->account);
    EXPECT_TRUE(access->isCurrent());
    // Current only while the lobby stays on that character, at its region revision, and online.
    lobby().setSelected(std::nullopt);
    EXPECT_FALSE(access->isCurrent());
    auto moved = red;
    ++moved.regionRevision;
    lobby().setSelected(moved);
    EXPECT_FALSE(access->isCurrent());
    lobby().setSelected(red);
    EXPECT_TRUE(access->isCurrent());
    reportNetwork(false);
    EXPECT_FALSE(access->isCurrent());
    reportNetwork(true);
    EXPECT_TRUE(access->isCurrent());

    // Rejoining the loaded character renews it in place with a fresh access.
    games[0]->isLoaded = true;
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 1u) << lobby().message();
    ASSERT_TRUE(games[0]->ferryAccess);
    EXPECT_NE(games[0]->ferryAccess, access);
    EXPECT_TRUE(games[0]->ferryAccess->isCurrent());

    closeLobby();
    EXPECT_FALSE(games[0]->ferryAccess->isCurrent());
}

TEST_F(LobbyFerryTest, TheRegionFerryGateNeedsAReplacementRegionTheForegroundAndTheNetwork)
{
    ASSERT_TRUE(games[0]->regionFerryClerk);
    EXPECT_FALSE(games[0]->regionFerryClerk()) << "Kanto travels by the durable ferry";

    createOnService("Radical", prylservices::ServiceGameRegion::kantoRadical);
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 2u) << lobby().message();
    const auto gate = games[1]->regionFerryClerk;
    ASSERT_TRUE(gate);

    struct Row {
        bool active;
        bool online;
        bool offered;
    };
    for (const Row& row : { Row { true, true, true }, Row { false, true, false }, Row { true, false, false },
             Row { false, false, false }, Row { true, true, true } }) {
        SCOPED_TRACE(
            std::string("active ") + (row.active ? "yes" : "no") + ", online " + (row.online ? "yes" : "no"));
        lobby().setActive(row.active);
        reportNetwork(row.online);
        EXPECT_EQ(gate(), row.offered);
    }

    closeLobby();
    EXPECT_FALSE(gate());
}

class FerryJournalFolderTest : public testsupport::TemporaryFolderTest { };

TEST_F(FerryJournalFolderTest, EachScopeHasItsOwnOwnerOnlyFolderNamedByItsDigest)
{
    const auto support = folder() / "support";
    const auto journal = QuorProfileLobbyModel::ferryJournal(support, "https://o", "", "a", "c");
    // SHA-256 of {"account":"a","origin":"https://o","pathPrefix":"","profile":"c"}.
    EXPECT_EQ(journal->root(),
        support / "FerryDepartures" / "8273b7648820dca99968913747603f5ed9bd7b5f4d8d10955e790cd460902e34");
    EXPECT_EQ(journal->scope(), prylferry::FerryJournalScope::make("https://o", "", "a", "c"));
    for (const auto& made : { support, support / "FerryDepartures" }) {
        SCOPED_TRACE(made.string());
        ASSERT_TRUE(std::filesystem::is_directory(made));
        EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
    }
    EXPECT_FALSE(std::filesystem::exists(journal->root())) << "the journal makes its own folder";

    EXPECT_EQ(
        QuorProfileLobbyModel::ferryJournal(support, "https://o", "", "a", "c")->root(), journal->root());
    EXPECT_NE(
        QuorProfileLobbyModel::ferryJournal(support, "https://o", "", "a", "d")->root(), journal->root());
    EXPECT_NE(QuorProfileLobbyModel::ferryJournal(support, "https://o", "/quor", "a", "c")->root(),
        journal->root());
}

TEST_F(FerryJournalFolderTest, ARefusedScopeMakesNoFolder)
{
    struct Refused {
        const char* origin;
        const char* pathPrefix;
        const char* account;
        const char* profile;
    };
    const auto support = folder() / "support";
    for (const Refused& refused :
        { Refused { "http://o", "", "a", "c" }, Refused { "https://o", "quor", "a", "c" },
            Refused { "https://o", "", "a@b", "c" }, Refused { "https://o", "", "a", "" } }) {
        SCOPED_TRACE(std::string(refused.origin) + " " + refused.pathPrefix + " " + refused.account + " "
            + refused.profile);
        try {
            QuorProfileLobbyModel::ferryJournal(
                support, refused.origin, refused.pathPrefix, refused.account, refused.profile);
            ADD_FAILURE() << "accepted";
        } catch (const prylferry::FerryError& error) {
            EXPECT_EQ(error.errorCase(), prylferry::FerryError::Case::invalidRequest);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(support));
}

} // namespace
} // namespace quorhost::testing
