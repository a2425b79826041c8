#include "LobbyFixture.hpp"

namespace quorhost::testing {
namespace {

class CountingBattle final : public QuorBattleController {
public:
    explicit CountingBattle(ControllerCurrency test)
        : current(std::move(test))
    {
    }
    QCoro::Task<> challenge(std::string player) override
    {
        challenged.push_back(player);
        co_return;
    }
    ControllerCurrency current;
    std::vector<std::string> challenged;
};

class ClosingAdmin final : public LobbyAdminConsole {
public:
    explicit ClosingAdmin(ControllerCurrency test)
        : current(std::move(test))
    {
    }
    bool isCurrent() const override { return current(); }
    void close() override { closed = true; }
    ControllerCurrency current;
    bool closed = false;
};

class LobbyControllerTest : public LobbyTest {
protected:
    void SetUp() override
    {
        environment.controllers.battle = [this](auto, auto, auto, ControllerCurrency current) {
            auto made = std::make_shared<CountingBattle>(std::move(current));
            battlesMade.push_back(made);
            return std::static_pointer_cast<QuorBattleController>(made);
        };
        environment.controllers.admin
            = [this](auto, auto, std::string actor, auto, ControllerCurrency current) {
                  actors.push_back(actor);
                  auto made = std::make_shared<ClosingAdmin>(std::move(current));
                  adminsMade.push_back(made);
                  return std::static_pointer_cast<LobbyAdminConsole>(made);
              };
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        createOnService("Red");
        run(lobby().joinSelected());
        ASSERT_EQ(games.size(), 1u);
    }

    // A game of the given account that the lobby did not join.
    std::shared_ptr<RecordingGame> strangerGame(const std::string& account)
    {
        QuorProfileBinding binding;
        binding.loginAccount = account;
        binding.profile.id = "someone";
        return std::make_shared<RecordingGame>(binding, nullptr);
    }

    std::vector<std::shared_ptr<CountingBattle>> battlesMade;
    std::vector<std::shared_ptr<ClosingAdmin>> adminsMade;
    std::vector<std::string> actors;
};

TEST_F(LobbyControllerTest, OneBattleControllerPerGameWhoseChallengesReachIt)
{
    auto game = std::static_pointer_cast<LobbyGame>(games[0]);
    auto first = lobby().battles(game);
    ASSERT_TRUE(first);
    EXPECT_TRUE(battlesMade[0]->current());
    // A renewed sign-in of the same account: the same controller, whose test now fails.
    run(lobby().authenticate("trainer", "a long password!", false, false, ""));
    EXPECT_EQ(lobby().battles(game), first);
    EXPECT_FALSE(battlesMade[0]->current());

    ASSERT_TRUE(games[0]->challenge);
    games[0]->challenge("rival-character");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !battlesMade[0]->challenged.empty(); }));
    EXPECT_EQ(battlesMade[0]->challenged, std::vector<std::string> { "rival-character" });

    // Another account's game gets none, and the stored controller stays.
    EXPECT_FALSE(lobby().battles(strangerGame("another-account")));
    EXPECT_EQ(lobby().battles(game), first);
    EXPECT_EQ(battlesMade.size(), 1u);
}

TEST_F(LobbyControllerTest, TheOperatorControllerIsReplacedWhenItNoLongerFits)
{
    auto game = std::static_pointer_cast<LobbyGame>(games[0]);
    auto first = lobby().administration(game);
    ASSERT_TRUE(first);
    EXPECT_EQ(actors, std::vector<std::string> { games[0]->binding->profile.id });
    EXPECT_EQ(lobby().administration(game), first);

    run(lobby().authenticate("trainer", "a long password!", false, false, ""));
    auto second = lobby().administration(game);
    EXPECT_TRUE(adminsMade[0]->closed);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    // A game that is not the lobby's own: the stale controller is closed and none is kept.
    games[0]->binding->profile.id = "changed";
    EXPECT_FALSE(lobby().administration(strangerGame(lobby().login()->account)));
    EXPECT_TRUE(adminsMade[1]->closed);
}

} // namespace
} // namespace quorhost::testing
