// Handing the running game over to a link battle: refused (changing nothing) while something else holds the
// game or the character's game may not battle, saved before the battle and handed over only with its
// progress admitted online, paused while the battle owns it and played again once it ends; and the battle
// game's image from the library.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <fstream>

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;
using testsupport::runTask;

constexpr const char* fireRedROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

// The world cartridge plays as Kanto Radical's game, as the tests' build of the app plays it, so that its
// character's game is a region game that may battle. Every battle test stands it in before the battle games
// are first asked for, and the region gets its own cartridge back afterwards.
class WorldCartridgeAsRegionGame {
public:
    WorldCartridgeAsRegionGame() { ServiceGameRegion::standIn(region, worldprofile::romSHA1()); }
    ~WorldCartridgeAsRegionGame() { ServiceGameRegion::standIn(region, original); }

private:
    static constexpr ServiceGameRegion region = ServiceGameRegion::kantoRadical;
    std::string original = ServiceGameRegion(region).romSHA1();
};

// What a refused preparation must leave as it was.
struct MenuState {
    bool open;
    bool ready;
    PrylInteractionPage page;
    bool menuPresented;
    bool operator==(const MenuState&) const = default;
};

MenuState menuState(const PlayerModel& player)
{
    return { player.prylInteractionOpen(), player.prylInteractionReady(), player.prylInteractionPage(),
        player.menuPresented() };
}

// A character of the world cartridge over a scripted save hub and meeting side; once playing, another
// player's exchange is open in the meeting menu.
class PlayerBattleRefusalTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        auto scripted = std::make_unique<ScriptedMeeting>();
        trades = scripted.get();
        meeting = std::move(scripted);
        auto hub = std::make_unique<HeldRenewalHub>(log);
        saveHub = hub.get();
        player = makePlayer(joinedCharacter(worldprofile::romSHA1(), folder() / "character"), std::move(hub));
    }

    void play()
    {
        runTask(player->importGame(veskcore::worldcartridge::imagePath));
        ASSERT_EQ(player->gameList()->count(), 1);
        runTask(player->setSceneActive(true));
        runTask(player->playLibraryGame(player->gameList()->games().front()));
        ASSERT_TRUE(player->loaded()) << player->message().toStdString();
        trades->admission = prylsavecoordinator::ReconciledSaveSession { { player->ownedCartridge()->token,
                                                                             worldprofile::romSHA1(), 1 },
            { 1, "player-1", "", "" }, {}, "session-1", {} };
        runTask(trades->presentation.incomingExchange("misty", "Misty"));
        ASSERT_TRUE(player->prylInteractionReady());
    }

    WorldCartridgeAsRegionGame regionGame;
    ScriptedMeeting* trades = nullptr;
    HeldRenewalHub* saveHub = nullptr;
    std::unique_ptr<PlayerModel> player;
};

TEST_F(PlayerBattleRefusalTest, AGameSomethingElseHoldsIsRefusedAndTheMeetingMenuStaysAsItWas)
{
    EXPECT_FALSE(runTask(player->prepareBattle())) << "no game is loaded";
    play();
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
        // Whether the meeting menu is still open under the hold.
        bool meeting;
    };
    const std::vector<Case> cases {
        { "a trade preparation", [&] { saveHub->tradePreparation = true; },
            [&] { saveHub->tradePreparation = false; }, true },
        { "a controlled trade", [&] { saveHub->controllingGameplay = true; },
            [&] { saveHub->controllingGameplay = false; }, true },
        { "a busy model",
            [&] {
                player->pauseForProfileRenewal();
                ASSERT_TRUE(testsupport::waitUntil([&] { return player->busy(); }));
            },
            [&] {
                saveHub->release->finish();
                ASSERT_TRUE(testsupport::waitUntil([&] { return !player->busy(); }));
            },
            false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.hold();
        const MenuState before = menuState(*player);
        ASSERT_EQ(before.open, test.meeting);
        const std::size_t mark = log->size();

        EXPECT_FALSE(runTask(player->prepareBattle()));

        EXPECT_EQ(menuState(*player), before);
        EXPECT_FALSE(player->battlePresented());
        EXPECT_EQ(callsSince(mark), std::vector<std::string> {}) << "nothing was saved or paused";
        test.release();
    }
}

TEST_F(PlayerBattleRefusalTest, ACharacterWhoseGameIsNoRegionGameIsRefused)
{
    auto directSave = makePlayer(joinedCharacter(testCartridgeROMID(), folder() / "direct-save"),
        std::make_unique<ScriptedSaveHub>(log));
    openTestCartridge(*directSave);
    runTask(directSave->setMenuPresented(true));

    EXPECT_FALSE(runTask(directSave->prepareBattle()));

    EXPECT_TRUE(directSave->menuPresented());
    EXPECT_FALSE(directSave->battlePresented());
}

// "red" playing the world cartridge online from a save the service holds, the game running in its world.
class PlayerBattleTest : public PlayerOnlineWorldTest {
protected:
    Bytes deviceSave() const override
    {
        return quorhosttests::worldCartridgeSave(1,
            prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset,
            std::array<std::uint8_t, 4> { 0x39, 0x30, 0x31, 0xD4 });
    }

    // The generation of the save the device holds.
    std::uint32_t storedGeneration() const
    {
        const auto stored = storedBattery();
        return stored ? worldprofile::saveProfile().validate(stored->image.bytes()).generation : 0;
    }

    // Every value of battlePresented the model announces from now on.
    std::shared_ptr<std::vector<bool>> announcedPresentations() const
    {
        auto shown = std::make_shared<std::vector<bool>>();
        QObject::connect(player.get(), &PlayerModel::battlePresentedChanged, player.get(),
            [shown, model = player.get()] { shown->push_back(model->battlePresented()); });
        return shown;
    }

    WorldCartridgeAsRegionGame regionGame;
};

TEST_F(PlayerBattleTest, TheGameIsSavedAndAdmittedThenPausedUnderTheBattleUntilItEnds)
{
    ASSERT_TRUE(hub().tradeAdmission()) << player->saveStatus().toStdString();
    const auto head = headRevision();
    const auto generation = storedGeneration();
    const auto shown = announcedPresentations();

    ASSERT_TRUE(runTask(player->prepareBattle(), deadline)) << player->message().toStdString();

    EXPECT_TRUE(player->battlePresented());
    EXPECT_TRUE(player->paused());
    EXPECT_GT(storedGeneration(), generation) << "the game saved itself before the battle";
    EXPECT_GT(headRevision().value_or(0), head.value_or(0)) << "and the service holds that save";

    const auto savedHead = headRevision();
    const auto savedGeneration = storedGeneration();
    EXPECT_TRUE(runTask(player->prepareBattle(), deadline)) << "the battle already owns the game";
    EXPECT_EQ(headRevision(), savedHead);
    EXPECT_EQ(storedGeneration(), savedGeneration);
    EXPECT_TRUE(player->paused());

    runTask(player->finishBattle(), deadline);

    EXPECT_FALSE(player->battlePresented());
    waitUntilPlaying();
    EXPECT_EQ(*shown, (std::vector<bool> { true, false }));
}

TEST_F(PlayerBattleTest, OfflineTheGameIsSavedButNotHandedOver)
{
    player->services()->updatePreferences([](auto& preferences) { preferences.offlineMode = true; });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return player->services()->savePolicy() == prylservices::QuorServices::SavePolicy::offline; },
        deadline));
    waitUntilPlaying();
    const auto generation = storedGeneration();
    const auto shown = announcedPresentations();

    EXPECT_FALSE(runTask(player->prepareBattle(), deadline));

    EXPECT_GT(storedGeneration(), generation) << "the game saved itself first";
    EXPECT_FALSE(player->battlePresented());
    EXPECT_TRUE(shown->empty());
}

TEST_F(PlayerBattleTest, TheBattleImageIsAnImportedBattleGameAndNoOther)
{
    const auto missing = [&](std::string sha) {
        try {
            runTask(player->battleROMURL(std::move(sha)));
        } catch (const prylruntime::LibraryError& error) {
            return error.errorCase() == prylruntime::LibraryError::Case::missingGame;
        }
        return false;
    };
    EXPECT_TRUE(missing(fireRedROM)) << "FireRed is not in the library";

    const auto world = runTask(player->importGame(veskcore::worldcartridge::imagePath));
    const auto direct = runTask(player->importGame(veskcore::testcartridge::imagePath));
    EXPECT_TRUE(missing(direct.romSHA1)) << "a game that may not battle";

    const QUrl image = runTask(player->battleROMURL(worldprofile::romSHA1()));
    ASSERT_TRUE(image.isLocalFile());
    std::ifstream file(image.toLocalFile().toStdString(), std::ios::binary);
    const Bytes bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    EXPECT_EQ(prylruntime::GameSaveProfile::identify(bytes), world.romSHA1);
}

} // namespace
} // namespace quorhost::testing
