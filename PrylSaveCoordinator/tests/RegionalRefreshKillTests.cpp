#include "PrylSaveCoordinator/tests/GameStartKillDevice.hpp"
#include "PrylSaveCoordinator/tests/RegionalRefreshFixture.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "tests/support/KillChild.hpp"
#include "tests/support/KillPoints.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prylsavecoordinator {
namespace {

namespace fs = std::filesystem;
using fixtures::RegionalRefreshDevice;

constexpr const char* childTest = "RegionalRefreshKillChild.RefreshesUntilItsStep";

nlohmann::json sessionOrders(const ReconciledSaveSession& session)
{
    const std::vector<std::uint8_t> head = pryltrade::ServiceSaveReceiptPersistence::encode(session.head);
    return { { "head", std::string(head.begin(), head.end()) }, { "session", session.sessionID },
        { "token", session.selection.token.toString().toStdString() }, { "player", session.account.playerID },
        { "origin", session.account.origin }, { "prefix", session.account.pathPrefix } };
}

// The session of the orders, for the credential this process restored.
ReconciledSaveSession sessionOf(const nlohmann::json& orders, const prylservices::ServiceAccount& account)
{
    const std::string head = orders.at("head");
    return { { QUuid::fromString(QString::fromStdString(orders.at("token"))),
                 RegionalRefreshDevice::profile().romSHA1(), RegionalRefreshDevice::generation },
        SaveReconciliationAccount::make(
            account.credentialRevision(), orders.at("player"), orders.at("origin"), orders.at("prefix")),
        pryltrade::ServiceSaveReceiptPersistence::decode(std::vector<std::uint8_t>(head.begin(), head.end())),
        orders.at("session"), prylservices::ServicePresenceContext { "", 7, 1, {} } };
}

// In the child: the device of the orders installs the policy of its admitted save, a Pokémon moves in and
// the refresh runs with its steps counted, dying by SIGKILL at the "kill"-th step named "at"; with none to
// kill at, it refreshes to the end and writes the steps it reached to the file "steps".
TEST(RegionalRefreshKillChild, RefreshesUntilItsStep)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const int kill = orders->at("kill");
    killdevice::KillSteps steps = orders->contains("at") ? killdevice::KillSteps(orders->at("at"), kill)
                                                         : killdevice::KillSteps(kill);
    const fs::path support = orders->at("device").at("support").get<std::string>();
    const gamestartkill::SteppedFlushes flushes(steps, support);
    auto storage = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string credential = orders->at("device").at("credential");
    storage->record = std::vector<std::uint8_t>(credential.begin(), credential.end());
    const auto account = prylservices::ServiceAccount::create(storage);
    testsupport::runTask(account->restore());
    RegionalRefreshDevice device(account, gamestartkill::steppedHTTPClient(steps),
        std::make_shared<prylnetwork::SystemSpeechScheduler>(), support,
        sessionOf(orders->at("session"), *account), orders->at("regionRevision"));
    device.installPolicy();
    device.moveInOne();
    steps.armed = true;
    testsupport::runTask(device.runRefresh());
    steps.armed = false;
    if (kill > 0) {
        ADD_FAILURE() << "the child was not killed";
        return;
    }
    EXPECT_TRUE(device.controller->isCurrent());
    std::ofstream(orders->at("steps").get<std::string>()) << nlohmann::json(steps.reached()).dump();
}

// The character's device with its admitted save's policy installed; each kill replays the refresh from
// there, the service's saves and the device's folder back where they were.
class RegionalRefreshKillTest : public fixtures::RegionalRefreshTest {
protected:
    void SetUp() override
    {
        RegionalRefreshTest::SetUp();
        startingCustody = fake.devices().saves.state();
    }

    void startAgain()
    {
        fake.devices().saves.restore(startingCustody);
        for (const auto& entry : fs::directory_iterator(folder.path()))
            fs::remove_all(entry.path());
    }

    nlohmann::json childOrders(nlohmann::json kill) const
    {
        kill["device"] = gamestartkill::deviceOrders(*account, folder.path());
        kill["session"] = sessionOrders(admittedOnEnrolled());
        kill["regionRevision"] = red.regionRevision;
        return kill;
    }

    // A fresh process on the same folders settles the journaled upload, refreshes again when the service
    // never got the save, and ends with the save accepted once and the policy of its manifest current.
    void expectSettledByAFreshProcess()
    {
        device.emplace(account, http, clock, folder.path(), admittedOnEnrolled(), red.regionRevision);
        recovery = makeRecovery();
        if (const auto retained = resolve())
            testsupport::runTask(recovery->retry(*retained, admittedOnEnrolled()));
        if (head() == 1) {
            device->installPolicy();
            device->moveInOne();
            testsupport::runTask(device->runRefresh());
        } else {
            device->hub->head = reply<pryltrade::ServiceSaveReply::Snapshot>(
                { pryltrade::ServiceSaveAction::Download {
                    rom } }).receipt;
            device->game.place(prylregionalpolicy::RegionalHoldingLocation::party(2), 9);
            device->installPolicy();
        }
        EXPECT_EQ(head(), 2) << "the save was not accepted exactly once";
        EXPECT_EQ(fake.devices().saves.state().at("cartridges").begin()->at("revisions").size(), 2u);
        EXPECT_TRUE(device->controller->isCurrent());
        EXPECT_EQ(device->servedHoldings(), 3u);
        const auto journaled = testsupport::runTask(device->ordinary->load(owner));
        ASSERT_TRUE(journaled);
        EXPECT_FALSE(journaled->isPending());
    }

    testsupport::TemporaryFolder orders;
    nlohmann::json startingCustody;
};

TEST_F(RegionalRefreshKillTest, ARefreshKilledAtItsStepsEndsInAFreshProcessWithTheSaveAcceptedOnce)
{
    const fs::path reached = orders.path() / "steps.json";
    ASSERT_FALSE(killchild::diedBySignal(childTest,
        childOrders({ { "kill", 0 }, { "steps", reached.string() } }), orders.path() / "orders.json"));
    const std::vector<std::string> steps = nlohmann::json::parse(std::ifstream(reached));
    ASSERT_FALSE(steps.empty());
    const std::vector<std::size_t> kills
        = testsupport::killPoints(steps, [](const std::string& step) { return step; });
    for (const std::size_t kill : kills) {
        SCOPED_TRACE(testing::Message() << "killed at step " << kill << ": " << steps[kill - 1]);
        startAgain();
        const std::string& at = steps[kill - 1];
        const auto occurrence = std::count(steps.begin(), steps.begin() + kill, at);
        ASSERT_TRUE(killchild::diedBySignal(
            childTest, childOrders({ { "at", at }, { "kill", occurrence } }), orders.path() / "orders.json"))
            << "the child was not killed";
        expectSettledByAFreshProcess();
    }
    RecordProperty("kills", static_cast<int>(kills.size()));
}

} // namespace
} // namespace prylsavecoordinator
