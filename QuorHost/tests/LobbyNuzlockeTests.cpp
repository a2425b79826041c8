#include "LobbyFixture.hpp"

#include "QuorHost/lobby/CharacterScope.hpp"

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

class LobbyNuzlockeTest : public LobbyTest {
protected:
    void SetUp() override
    {
        environment.nuzlockeRecovery
            = [this](QuorNuzlockeRecoveryContext context, std::filesystem::path folder,
                  NuzlockeRecoveryCartridge cartridge) -> QCoro::Task<> {
            recoveries.push_back(folder);
            cartridges.push_back(std::move(cartridge));
            EXPECT_TRUE(context.isCurrent());
            EXPECT_EQ(context.authorization.profile().id, misty.id);
            if (settles)
                fake.settleRecovery(misty.id);
            co_return;
        };
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        library->add(ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
        run(lobby().create("Misty", ServiceGameRegion::kanto, true));
        ASSERT_TRUE(lobby().selected()) << lobby().message();
        misty = *lobby().selected();
    }

    std::size_t joins() const
    {
        auto actions = accountActions();
        return static_cast<std::size_t>(std::count(actions.begin(), actions.end(), "join"));
    }

    void endTheRun(bool recoveryPending)
    {
        fake.endRun(misty.id, recoveryPending);
        run(lobby().refreshAccountAvailability());
        lobby().setSelected(lobby().profiles().front());
        ASSERT_TRUE(lobby().selected()->runEnded());
    }

    prylservices::ServiceGameProfile misty;
    std::vector<std::filesystem::path> recoveries;
    std::vector<NuzlockeRecoveryCartridge> cartridges;
    bool settles = true;
};

TEST_F(LobbyNuzlockeTest, AnEndedRunIsNotJoined)
{
    endTheRun(false);
    run(lobby().joinSelected());
    EXPECT_EQ(
        lobby().message(), "This run has ended. Its final results are preserved; it cannot be resumed.");
    EXPECT_EQ(accountActions().back(), "profile");
    EXPECT_EQ(joins(), 0u);
    EXPECT_TRUE(games.empty());
    EXPECT_FALSE(lobby().busy());
}

TEST_F(LobbyNuzlockeTest, AnEndedRunWithPendingWorkIsFinishedFromTheLobby)
{
    endTheRun(true);
    ASSERT_TRUE(lobby().canRecoverNuzlocke(*lobby().selected()));
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    EXPECT_EQ(lobby().message(), "Final run progress synchronized. This finished run remains read-only.");
    EXPECT_FALSE(lobby().selected()->runRecoveryPending());
    ASSERT_EQ(recoveries.size(), 1u);
    auto digest = characterScopeDigest(*lobby().server(), lobby().login()->account, misty.id);
    EXPECT_EQ(
        recoveries[0], folder() / "support" / "Tellurim" / "GameProfiles" / digest / "Tellurim" / "Nuzlocke");
    // Nothing waits any more.
    EXPECT_FALSE(lobby().canRecoverNuzlocke(*lobby().selected()));
}

// The recovery asks for the character's cartridge after its own waits: a lobby gone by then gives none.
TEST_F(LobbyNuzlockeTest, TheCartridgeOfARecoveryWhoseLobbyIsGoneIsRefused)
{
    endTheRun(true);
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    ASSERT_EQ(cartridges.size(), 1u);
    closeLobby();
    EXPECT_THROW(run(cartridges[0]()), prylnetwork::ServiceProfileError);
}

TEST_F(LobbyNuzlockeTest, ARecoveryTheServiceHasNotConfirmedSaysSo)
{
    endTheRun(true);
    settles = false;
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    EXPECT_EQ(lobby().message(),
        "Final run synchronization is not confirmed yet. Refresh this character; do not create a replacement "
        "run.");
}

TEST_F(LobbyNuzlockeTest, WithoutARecoveryInThisBuildNothingIsSent)
{
    endTheRun(true);
    environment.nuzlockeRecovery = nullptr;
    QuorProfileLobbyModel plain(environment);
    run(plain.start(true));
    monitor->report(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return plain.online() && !plain.busy(); }));
    plain.setSelected(plain.profiles().front());
    auto before = fake.requests().size();
    run(plain.recoverEndedNuzlocke(*plain.selected()));
    EXPECT_EQ(plain.message(),
        "Final-save recovery needs an update with full Nuzlocke recovery support. Your finished run is "
        "preserved.");
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(LobbyNuzlockeTest, NuzlockeCreationFollowsTheServersFlags)
{
    EXPECT_TRUE(lobby().nuzlockeCreationAvailable("kanto"));
    // The fake offers no replacement-rules runs.
    EXPECT_FALSE(lobby().nuzlockeCreationAvailable("kanto-radical"));
}

} // namespace
} // namespace quorhost::testing
