// A joined character's game starts online under the model's own input: a saved game is continued into the
// world once the hub agreed the save with the service, and a new game is played to its introduction. Each
// start holds the game only while it runs, refuses a game something else holds, and leaves the game paused
// however it ends.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

#include "QuorHost/player/LiquidCrystalGeography.hpp"

#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace quorhost::testing {
namespace {

using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::SaveReconciliationError;

class PlayerAdmittedStartTest : public PlayerOnlineWorldTest {
protected:
    Bytes deviceSave() const override { return earlierPlaySave(); }

    // The case of the SaveReconciliationError `task` threw, if it threw one.
    template <typename T> static std::optional<SaveReconciliationError::Case> refusal(QCoro::Task<T> task)
    {
        try {
            testsupport::runTask(std::move(task));
        } catch (const SaveReconciliationError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
    std::optional<SaveReconciliationError::Case> refusal(const ReconciledSaveSession& session)
    {
        return refusal(player->continueAdmittedGame(session));
    }
};

// A new character's game: the device holds no save yet.
class PlayerNewGameStartTest : public PlayerAdmittedStartTest {
protected:
    Bytes deviceSave() const override { return PlayerOnlineWorldTest::deviceSave(); }

    prylsavecoordinator::SaveReconciliationSelection running() const
    {
        const auto identity = testsupport::runTask(player->session().cartridgeIdentity());
        return { player->ownedCartridge()->token, identity.romSHA1, identity.generation };
    }
    bool inIntroduction() const
    {
        return player->frame()
            && player->frame()->memory().read32(veskcore::worldcartridge::main + 4)
            == veskcore::worldcartridge::newGameCallback;
    }
};

TEST_F(PlayerAdmittedStartTest, TheAdmittedSaveIsContinuedIntoTheWorldAndLeftPaused)
{
    const ReconciledSaveSession session = admitted();
    ASSERT_EQ(session.head.counter, 1u);

    // The game already plays, so no cover is up: the one the continue puts over the title screen it drives
    // is lifted again once the continue ends.
    ASSERT_FALSE(player->enteringAdventure());
    EXPECT_FALSE(testsupport::runTask(player->continueAdmittedGame(session)));
    EXPECT_FALSE(player->enteringAdventure());
    EXPECT_TRUE(leftAlone());
    // The continue let go of the game: another can take it.
    EXPECT_FALSE(testsupport::runTask(player->continueAdmittedGame(session)));
}

TEST_F(PlayerAdmittedStartTest, AGameThatIsNotTheAdmittedSaveFailsTheContinueAndIsLetGo)
{
    ReconciledSaveSession later = admitted();
    later.head.counter += 1;

    EXPECT_THROW(
        testsupport::runTask(player->continueAdmittedGame(later)), prylfeatures::FireRedContinueError);
    EXPECT_TRUE(leftAlone());
    EXPECT_FALSE(testsupport::runTask(player->continueAdmittedGame(admitted())));
}

TEST_F(PlayerAdmittedStartTest, AGameHeldElsewhereOrAnotherCartridgeLoadIsRefused)
{
    ReconciledSaveSession otherLoad = admitted();
    otherLoad.selection.token = QUuid::createUuid();
    EXPECT_EQ(refusal(otherLoad), SaveReconciliationError::Case::retired);

    // A trade holding the game: its continue stops without a save counter, the game stays held.
    auto ports = player->makeControlledGameplayPorts();
    const ReconciledSaveSession session = admitted();
    EXPECT_THROW(
        testsupport::runTask(ports.prepareGuest(prylsavecoordinator::SaveTradeCoordinator::hostedIdentity(
            session.selection, session.head.scope.lineage))),
        prylsavecoordinator::ControlledGameplayError);
    EXPECT_EQ(refusal(session), SaveReconciliationError::Case::retired);
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

TEST_F(PlayerAdmittedStartTest, AGameThatIsNoLongerNewIsNotPlayedAsANewGame)
{
    const auto selection = admitted().selection;
    // The saved game stands in the world, where no introduction begins.
    EXPECT_THROW(
        testsupport::runTask(player->initializeFreshProfile(selection)), prylfeatures::FireRedContinueError);
    EXPECT_TRUE(leftAlone());
    EXPECT_THROW(
        testsupport::runTask(player->initializeFreshProfile(selection)), prylfeatures::FireRedContinueError);

    auto otherLoad = selection;
    otherLoad.token = QUuid::createUuid();
    EXPECT_EQ(refusal(player->initializeFreshProfile(otherLoad)), SaveReconciliationError::Case::retired);
    // The model plays the whole introduction only of the region games.
    EXPECT_EQ(refusal(player->initializeManagedProfile(selection)), SaveReconciliationError::Case::retired);
}

TEST_F(PlayerNewGameStartTest, ANewGameStartsAtItsIntroductionOnceAndThePlayerPlaysOn)
{
    EXPECT_EQ(player->saveStatus().toStdString(), "New game · your first save will sync automatically");
    EXPECT_TRUE(inIntroduction()) << "the start did not reach the new game's introduction";
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), std::nullopt) << "nothing sent yet";

    // The player goes on from the introduction; a second start of the same load finds it done.
    ASSERT_TRUE(pressKey(Qt::Key_Right, prylcore::GBAKeys::right));
    EXPECT_FALSE(inIntroduction());
    EXPECT_NO_THROW(testsupport::runTask(player->initializeFreshProfile(running())));
    EXPECT_FALSE(inIntroduction());
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

TEST(LiquidCrystalGeographyTest, IsRequiredOnlyOfJohtoOnTheLiquidCrystalCartridge)
{
    const std::string liquidCrystal = prylruntime::GameSaveProfile::liquidCrystal().romSHA1();
    const struct {
        ServiceGameRegion region;
        std::string rom;
        bool required;
    } cases[] = {
        { ServiceGameRegion::johto, liquidCrystal, true },
        { ServiceGameRegion::kanto, liquidCrystal, false },
        { ServiceGameRegion::johtoRedux, liquidCrystal, false },
        { ServiceGameRegion::johto, prylruntime::GameSaveProfile::redux().romSHA1(), false },
    };
    for (const auto& c : cases) {
        prylservices::ServiceGameProfile profile;
        profile.region = c.region;
        profile.rom = c.rom;
        EXPECT_EQ(LiquidCrystalGeography::required(&profile), c.required) << profile.rom;
    }
    EXPECT_FALSE(LiquidCrystalGeography::required(nullptr)) << "nobody joined";
}

class PlayerGeographyContinueTest : public PlayerAdmittedStartTest {
protected:
    // The model's running game, which it keeps alive throughout the test.
    std::shared_ptr<prylruntime::EmulatorSession> running()
    {
        return std::shared_ptr<prylruntime::EmulatorSession>(std::shared_ptr<void>(), &player->session());
    }
};

TEST_F(PlayerGeographyContinueTest, IsAskedOfTheAdmittedLoadOnlyWhenRequired)
{
    const ReconciledSaveSession session = admitted();
    // A game without the geography is never asked.
    EXPECT_FALSE(testsupport::runTask(LiquidCrystalGeography::continuePending(false, nullptr, session)));
    EXPECT_TRUE(testsupport::runTask(LiquidCrystalGeography::continuePending(true, running(), session)))
        << "nothing armed the continue in this load";

    ReconciledSaveSession otherLoad = session;
    otherLoad.selection.generation += 1;
    EXPECT_EQ(refusal(LiquidCrystalGeography::continuePending(true, running(), otherLoad)),
        SaveReconciliationError::Case::retired);
    // A continue that ran without the policy active proves no repair.
    EXPECT_EQ(refusal(LiquidCrystalGeography::continueRepaired(running(), session.selection)),
        SaveReconciliationError::Case::invalidReply);
}

TEST_F(PlayerGeographyContinueTest, IsArmedOnlyForTheJoinedCharactersSaveAsTheDeviceHoldsIt)
{
    const auto store
        = std::make_shared<prylruntime::BatterySaveStore>(supportDirectory() / "Tellurim" / "Saves");
    const JoinedCharacter& joined = *player->joinedProfile();
    const struct {
        const char* name;
        std::function<void(ReconciledSaveSession&, prylservices::ServiceGameProfile&, std::string&)> change;
    } cases[] = {
        { "another character", [](auto&, auto& profile, auto&) { profile.id = "someone-else"; } },
        { "another account", [](auto&, auto&, auto& account) { account = "another-account"; } },
        { "a save the device does not hold", [](auto& session, auto&, auto&) { session.head.counter += 1; } },
    };
    for (const auto& c : cases) {
        ReconciledSaveSession session = admitted();
        prylservices::ServiceGameProfile profile = joined.profile;
        std::string account = joined.authorityAccount;
        c.change(session, profile, account);
        EXPECT_EQ(refusal(LiquidCrystalGeography::armContinue(running(), store, session, profile, account)),
            SaveReconciliationError::Case::invalidReply)
            << c.name;
    }
    // The character's own stored save passes, and the world cartridge is then no region's to arm.
    EXPECT_THROW(testsupport::runTask(LiquidCrystalGeography::armContinue(
                     running(), store, admitted(), joined.profile, joined.authorityAccount)),
        prylregionalpolicy::RegionalManifestError);
    EXPECT_TRUE(testsupport::runTask(LiquidCrystalGeography::continuePending(true, running(), admitted())))
        << "a refused continue armed nothing";
}

} // namespace
} // namespace quorhost::testing
