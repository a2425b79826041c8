// The operator console's private tools as the app builds the console, over the service fake and "red"'s
// running world cartridge: each tool edits the game under the service's grants, and the console's loops
// re-arm 5× experience and deliver the encounter gifts another operator queues.

#include "QuorHost/admin/QuorAdminController.hpp"
#include "QuorHost/app/LobbyEnvironment.hpp"
#include "QuorHost/lobby/LobbyGame.hpp"
#include "QuorHost/tests/PlayerAdminEditFixture.hpp"
#include "QuorHost/tests/RegionStandIn.hpp"

#include "PrylServices/admin/ServiceAdminClient.hpp"

#include <set>
#include <stdexcept>

namespace quorhost::testing {
namespace {

using prylruntime::BattleAdminKind;
using prylruntime::CheatCodeFormat;
using prylservices::ServiceAdminAction;
using testsupport::runTask;

const std::string appliedText = "Applied once, saved and synchronized.";

// The lobby's hold on the fixture's running game, which the console reaches only for its player model. The
// lobby's own requests are no part of these tests.
class HeldGame final : public LobbyGame {
public:
    explicit HeldGame(PlayerModel& model)
        : m_model(model)
    {
    }

    bool loaded() const override { return m_model.loaded(); }
    const std::optional<QuorProfileBinding>& joinedProfile() const override { return m_binding; }
    QString message() const override { return m_model.message(); }
    void setMessage(const QString& message) override { m_model.setMessage(message); }
    QCoro::Task<> parkForProfileSwitch() override { return unused(); }
    QCoro::Task<> pauseForProfileRenewal() override { return unused(); }
    QCoro::Task<> applyProfileRenewal(prylservices::ServiceProfileJoin, prylservices::ServiceProfile) override
    {
        return unused();
    }
    QCoro::Task<> setSceneActive(bool) override { return unused(); }
    QCoro::Task<> refreshLibrary() override { return unused(); }
    QCoro::Task<> playLibraryGame(prylruntime::LoadedGame) override { return unused(); }
    QCoro::Task<std::shared_ptr<LobbyFerryDeparture>> prepareFerryQA(prylferry::FerryRegion) override
    {
        throw std::logic_error("The lobby does not take part in these tests.");
    }
    QCoro::Task<> discardHeldFerrySource() override { return unused(); }
    bool hasHeldFerrySource() const override { return false; }
    QCoro::Task<> retireAfterServerReset(std::string, bool) override { return unused(); }
    void configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess>) override { }
    void setRegionFerryClerk(std::function<bool()>) override { }
    void setFerryRoutes(std::function<void(std::string)>, std::function<void(prylferry::FerryRegion)>,
        std::function<void(std::string)>) override
    {
    }
    QCoro::Task<> reconcilePlayback() override { return unused(); }
    QCoro::Task<> closeFerryTicket() override { return unused(); }
    void setFerryQAPhase(std::string) override { }
    void setBattleChallengeHandler(std::function<void(std::string)>) override { }
    void setAccountCharacterSource(AccountCharacterSource) override { }
    void setWorldSessionRefusedHandler(std::function<void()>) override { }
    QCoro::Task<bool> prepareBattle() override { throw std::logic_error("No battle in these tests."); }
    QCoro::Task<> finishBattle() override { return unused(); }
    QCoro::Task<QUrl> battleROMURL(std::string) override
    {
        throw std::logic_error("No battle in these tests.");
    }
    PlayerModel* playerModel() override { return &m_model; }

private:
    static QCoro::Task<> unused() { throw std::logic_error("The lobby does not take part in these tests."); }

    PlayerModel& m_model;
    std::optional<QuorProfileBinding> m_binding;
};

// "red", signed in as an operator, playing the world cartridge as Kanto's game with its console switched
// on and its access loaded.
class AdminConsoleTools : public PlayerAdminEditTest {
protected:
    void SetUp() override
    {
        coverWorldCartridgeControls();
        ferry = std::make_unique<ScriptedFerry>(log);
        PlayerAdminEditTest::SetUp();
        if (HasFatalFailure())
            return;
        setup.applicationSupport = folder.path() / "app";
        setup.documents = folder.path() / "documents";
        setup.settings = std::make_shared<QSettings>(
            QString::fromStdString((folder.path() / "app-settings.ini").string()), QSettings::IniFormat);
        setup.keychain = std::make_shared<platform::InMemoryKeychain>();
        setup.controllerKeys = [] { return std::uint16_t(0); };
        makeConsole = appLobbyEnvironment(setup).controllers.admin;
        fake.admin().grantOperator(profiles->session()->account);
        game = std::make_shared<HeldGame>(*player);
        console = switchedOn();
        ASSERT_TRUE(console->isAdmin()) << console->message();
    }

    void TearDown() override
    {
        console.reset();
        PlayerAdminEditTest::TearDown();
    }

    // A console of "red"'s running game as the app makes it, switched on with its access loaded.
    std::shared_ptr<QuorAdminController> switchedOn()
    {
        auto made = std::dynamic_pointer_cast<QuorAdminController>(
            makeConsole(fake.serverProfile(), *profiles->session(), red.id, game, [] { return true; }));
        made->setActive(true);
        runTask(made->loadAccess());
        return made;
    }

    // The purposes the service granted edits of, as the console's audit history lists them.
    std::set<std::string> grantedPurposes()
    {
        runTask(console->loadAudit());
        std::set<std::string> purposes;
        for (const auto& event : console->events())
            purposes.insert(event.action);
        return purposes;
    }

    // Queues a natural shiny encounter for "red" as another operator.
    void queueGiftFromAnotherOperator()
    {
        auto operatorProfiles = signedIn("olga_op");
        const auto olga = create(*operatorProfiles, "olga");
        fake.admin().grantOperator(operatorProfiles->session()->account);
        auto client = prylservices::ServiceAdminClient::create(fake.serverProfile(), http, clock);
        client->setSession(*operatorProfiles->session());
        client->setActive(true);
        const auto result = await<prylservices::ServiceAdminResult>([&](auto done) {
            client->start(ServiceAdminAction { olga.id,
                              ServiceAdminAction::GiftCreate { platform::freshIdentifier(), red.id } },
                std::move(done));
        });
        client->shutdown();
        const auto* reply = std::get_if<prylservices::ServiceAdminReply>(&result);
        ASSERT_TRUE(reply && std::holds_alternative<prylservices::ServiceEncounterGiftReply>(*reply));
    }

    // The service's grants name the region's cartridge, which the world cartridge stands in for.
    RegionStandIn kanto { prylservices::ServiceGameRegion::kanto, worldprofile::romSHA1() };
    AppLobbySetup setup;
    std::function<std::shared_ptr<LobbyAdminConsole>(prylservices::ServiceProfile,
        prylservices::ServiceLoginSession, std::string, std::weak_ptr<LobbyGame>, ControllerCurrency)>
        makeConsole;
    std::shared_ptr<HeldGame> game;
    std::shared_ptr<QuorAdminController> console;
};

TEST_F(AdminConsoleTools, EachToolEditsTheOperatorsOwnGameUnderTheServicesGrants)
{
    for (auto purpose : { QuorAdminController::Purpose::cheatCodes, QuorAdminController::Purpose::spawnItem,
             QuorAdminController::Purpose::nextWildEncounter, QuorAdminController::Purpose::nextCatch,
             QuorAdminController::Purpose::battleXP5 })
        EXPECT_TRUE(console->supportsNative(purpose));
    runTask(console->loadNativeCatalog());
    runTask(player->setMenuPresented(true));

    runTask(console->setBattleTool(BattleAdminKind::nextCatch, true), autosaveDeadline);
    EXPECT_EQ(
        console->message(), "Throw a ball in your next eligible wild battle. One ball is consumed normally.");
    EXPECT_EQ(player->adminCatchStatus().toStdString(), catchText);

    runTask(console->armEncounter(0, 0, true), autosaveDeadline);
    EXPECT_EQ(console->message(),
        "Return to the game and enter a normal wild encounter. Trainer and scripted battles are unchanged.");
    EXPECT_EQ(player->adminEncounterStatus().toStdString(), armedText);

    wantedHead = 2;
    runTask(console->applyCodes(CheatCodeFormat::raw, markerCode), autosaveDeadline);
    EXPECT_EQ(console->message(), appliedText);
    EXPECT_EQ(memoryByte(marker), markerValue);
    EXPECT_EQ(headRevision(), 2);

    runTask(
        console->addItem(console->items().empty() ? 1 : console->items().front().id, 1), autosaveDeadline);
    EXPECT_EQ(console->message(),
        console->items().empty() ? "The current bag could not be safely read. No item was added."
                                 : appliedText);

    runTask(console->setBattleTool(BattleAdminKind::battleXP5, true), autosaveDeadline);
    EXPECT_EQ(console->message(),
        "Battle experience is now 5×. This character’s preference is remembered and reauthorized when you "
        "return to safe gameplay.");
    EXPECT_TRUE(player->adminXPEnabled());
    EXPECT_EQ(console->xpStatus(), "5× XP active · 0 native awards boosted this activation");
    EXPECT_FALSE(console->busy());

    EXPECT_EQ(grantedPurposes(),
        (std::set<std::string> { "battle_xp5", "cheat_codes", "next_catch", "next_wild_encounter" }));

    runTask(console->setBattleTool(BattleAdminKind::nextCatch, false));
    console->cancelEncounter();
    runTask(console->setBattleTool(BattleAdminKind::battleXP5, false));
    EXPECT_EQ(player->adminCatchStatus().toStdString(), "");
    EXPECT_EQ(player->adminEncounterStatus().toStdString(), "");
    EXPECT_FALSE(player->adminXPEnabled());
    EXPECT_FALSE(console->xpPreferred());
}

TEST_F(AdminConsoleTools, TheLoopsArmWhatTheGameCouldNotTakeAtOnceAndEndWithTheirConsole)
{
    // Outside the game menu 5× experience waits; the console's loop arms it once the game has settled.
    runTask(console->setBattleTool(BattleAdminKind::battleXP5, true), autosaveDeadline);
    EXPECT_EQ(console->message(),
        "5× XP is waiting, not active: The current game is busy. It will retry when gameplay is ready.");
    EXPECT_TRUE(console->xpPreferred());
    EXPECT_TRUE(tickUntil(*player, [&] { return player->adminXPEnabled(); }));

    // A gift another operator queued is polled for, claimed and armed as the game's own encounter.
    queueGiftFromAnotherOperator();
    // The game arms the gift before the delivery returns it to play; the delivery then lets the gift go.
    EXPECT_TRUE(tickUntil(
        *player, [&] { return player->adminEncounterArmed() && !console->pendingEncounterGift(); }));
    EXPECT_TRUE(player->adminEncounterIsGift());

    // Once the console is gone, no grant is confirmed for them any more: the game ends both at its next
    // confirmation, while the operator's wish for 5× experience stays for the next console.
    console.reset();
    EXPECT_TRUE(
        tickUntil(*player, [&] { return !player->adminXPEnabled() && !player->adminEncounterArmed(); }));
    EXPECT_TRUE(switchedOn()->xpPreferred());
}

} // namespace
} // namespace quorhost::testing
