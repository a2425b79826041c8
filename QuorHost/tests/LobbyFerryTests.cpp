#include "LobbyFixture.hpp"

namespace quorhost::testing {
namespace {

class RecordingDeparture final : public LobbyFerryDeparture {
public:
    QCoro::Task<> abandonUnsent() override
    {
        abandoned += 1;
        if (refusal)
            throw std::runtime_error(*refusal);
        co_return;
    }
    int abandoned = 0;
    std::optional<std::string> refusal;
};

// A journal with nothing unresolved.
class SettledJourney final : public LobbyFerryJourney {
public:
    QCoro::Task<> adoptPendingIfNeeded() override { co_return; }
    QCoro::Task<bool> hasUnresolvedJourney() override { co_return false; }
    QCoro::Task<bool> pendingIsCancel() override { co_return false; }
    QCoro::Task<> resumeArrival() override { co_return; }
    QCoro::Task<FerryRecoveryResponse> recover(prylservices::ServiceFerryCapabilities) override
    {
        throw std::logic_error("A settled journey has nothing to recover.");
    }
    QCoro::Task<> retireAfterAuthoritativeJoin(
        prylservices::ServiceProfileJoin, FerryRecoveryResponse) override
    {
        co_return;
    }
};

// The ferry service's status answers for each transfer, and whether journeys are unresolved.
class ScriptedFerry final : public LobbyFerry {
public:
    std::unique_ptr<LobbyFerryJourney> journey(const prylservices::ServiceProfile&,
        const prylservices::ServiceLoginSession&, const prylservices::ServiceGameProfile&) override
    {
        return std::make_unique<SettledJourney>();
    }
    QCoro::Task<bool> transferTerminal(prylservices::ServiceProfile, prylservices::ServiceLoginSession,
        std::string profile, std::string transfer) override
    {
        asked.push_back(profile + " " + transfer);
        co_return terminal;
    }
    bool terminal = false;
    std::vector<std::string> asked;
};

class LobbyFerryTest : public LobbyTest {
protected:
    void SetUp() override
    {
        environment.ferry = ferry;
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        red = createOnService("Red");
        run(lobby().joinSelected());
        ASSERT_EQ(games.size(), 1u);
    }

    QUuid presentReview()
    {
        auto id = QUuid::createUuid();
        lobby().presentFerryReview(
            QuorProfileLobbyModel::PendingFerryReview { id, red.id, games[0], departure, {} },
            { "johto", true, 0, true });
        return id;
    }

    std::shared_ptr<ScriptedFerry> ferry = std::make_shared<ScriptedFerry>();
    std::shared_ptr<RecordingDeparture> departure = std::make_shared<RecordingDeparture>();
    prylservices::ServiceGameProfile red;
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

} // namespace
} // namespace quorhost::testing
