#include "PrylSaveCoordinator/tests/GameStartKillDevice.hpp"

#include "tests/service/tests/DeviceClientFixture.hpp"

#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace prylsavecoordinator::gamestartoldersavetests {
namespace {

namespace fs = std::filesystem;
using gamestartkill::GameStartDevice;
using Reply = pryltrade::ServiceSaveReply;

// A device whose battery holds only saves the service holds, the last one it played online from older than
// the service's head by two saves of another device.
class GameStartOlderSaveTest : public fakeservice::DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        storeInBattery(5);
        saves = std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
        saves->setActive(true);
    }

    // The game's save with `counter` of the character's trainer, stored in the device's battery as the game
    // made it on the one there; its bytes.
    std::vector<std::uint8_t> storeInBattery(std::uint32_t counter)
    {
        return storeInBattery(savefixtures::gameSave(
            testprofile::saveProfile(), counter, veskcore::directsavecartridge::trainerID));
    }
    std::vector<std::uint8_t> storeInBattery(std::vector<std::uint8_t> save)
    {
        prylruntime::BatterySaveStore store(support.path() / "Saves");
        const std::optional<prylruntime::LoadedBatterySave> stored = store.load(testprofile::romSHA1());
        store.commit({ prylruntime::BatterySaveImage(testprofile::romSHA1(), save, std::nullopt), 1, 0,
            stored ? std::optional(stored->image.digest()) : std::nullopt });
        return save;
    }

    // The service's save of the game, as another device downloads it.
    Reply::Snapshot serviceSave()
    {
        return std::get<Reply::Snapshot>(testsupport::runTask(
            sendSaveAction(saves, { pryltrade::ServiceSaveAction::Download { testprofile::romSHA1() } }))
                                             .state);
    }

    bool nothingSetAside() const
    {
        const fs::path setAside = support.path() / "Tellurim" / "SetAsideSaves";
        return !fs::exists(setAside) || fs::is_empty(setAside);
    }

    // The game starts on the device, online: whether it may play, and the head it was admitted on.
    std::optional<pryltrade::ServiceSaveReceipt> startTheGame()
    {
        killdevice::KillSteps unarmed(0);
        GameStartDevice device(gamestartkill::deviceOrders(*account, support.path()), unarmed);
        if (!device.prepare() || !device.hub().admission())
            return std::nullopt;
        EXPECT_TRUE(device.hub().takeSetAsideSaves().empty()) << "a save the service holds was set aside";
        return device.hub().admission()->head;
    }

    // Another device of the player saves on the service's head, `count` times.
    pryltrade::ServiceSaveReceipt anotherDeviceSaves(int count)
    {
        const auto send = [&](pryltrade::ServiceSaveAction action) {
            return testsupport::runTask(sendSaveAction(saves, std::move(action))).state;
        };
        pryltrade::ServiceSaveReceipt head = serviceSave().receipt;
        const std::string session
            = std::get<Reply::Session>(send({ pryltrade::ServiceSaveAction::Begin { head } })).sessionID;
        for (int save = 0; save < count; ++save)
            head
                = std::get<Reply::Accepted>(send(gamestartkill::otherDeviceUpload(head, head.counter + 1,
                                                save % 2, std::string(31, 'c') + std::to_string(head.counter))
                                                     .uploadAction(session)))
                      .receipt;
        return head;
    }

    testsupport::TemporaryFolder support;
    std::shared_ptr<prylservices::ServiceSaveClient> saves;
};

// The device enrols its save, then takes another device's save at its next start and is left; two more
// saves of the other device later it starts again on a save the service holds but neither has as its head
// nor made its head on: the service's save replaces it and nothing is set aside.
TEST_F(GameStartOlderSaveTest, AnOlderSaveTheServiceHoldsIsReplacedWithNothingSetAside)
{
    ASSERT_TRUE(startTheGame()) << "the first start did not enrol the save";
    const pryltrade::ServiceSaveReceipt taken = anotherDeviceSaves(1);
    ASSERT_EQ(startTheGame(), taken);
    const pryltrade::ServiceSaveReceipt head = anotherDeviceSaves(2);
    ASSERT_NE(head.baseDigest, taken.digest);

    ASSERT_EQ(startTheGame(), head);
    EXPECT_TRUE(nothingSetAside()) << "a save the service holds was kept";
}

// The game saved once more after the device enrolled, and the save reached only the battery: the app
// stopped before it journaled the upload, or the game played offline. No other device saved, so the
// service's head is still the save this one was made on: the next start sends it as this device's next
// upload and plays from it, with nothing set aside.
TEST_F(GameStartOlderSaveTest, ASaveNeverSentOnTheSaveItWasMadeOnIsSentAndPlayedFrom)
{
    const std::optional<pryltrade::ServiceSaveReceipt> enrolled = startTheGame();
    ASSERT_TRUE(enrolled) << "the first start did not enrol the save";
    const std::vector<std::uint8_t> unsent = storeInBattery(enrolled->counter + 1);

    const std::optional<pryltrade::ServiceSaveReceipt> played = startTheGame();
    ASSERT_TRUE(played) << "the game start on the unsent save did not let the game play";
    EXPECT_EQ(played->baseDigest, enrolled->digest);
    const Reply::Snapshot held = serviceSave();
    EXPECT_EQ(held.receipt, *played);
    EXPECT_EQ(held.image, unsent) << "the service does not hold the save the battery held";
    EXPECT_EQ(
        prylruntime::BatterySaveStore(support.path() / "Saves").load(testprofile::romSHA1())->image.bytes(),
        unsent);
    EXPECT_TRUE(nothingSetAside()) << "the player's progress on the service's save was set aside";
}

// A save on the battery that is not the player's progress on the service's save, though no other device
// saved: another trainer's, or a save of the character's trainer no newer than the service's. The game start
// sends nothing, plays on the service's save, and sets the battery's save aside once, told for what it is.
TEST_F(GameStartOlderSaveTest, AnotherTrainersSaveOrAnOlderOneIsSetAsideForWhatItIsAndNeverSent)
{
    const std::optional<pryltrade::ServiceSaveReceipt> enrolled = startTheGame();
    ASSERT_TRUE(enrolled) << "the first start did not enrol the save";
    const auto trainers = [](std::uint32_t counter, std::uint32_t trainerID, int slot) {
        return savefixtures::gameSave(testprofile::saveProfile(), counter, trainerID, slot);
    };
    const std::uint32_t trainer = veskcore::directsavecartridge::trainerID;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> battery;
        SetAsideReason reason;
    };
    const std::vector<Case> cases {
        { "another trainer's save", trainers(enrolled->counter + 1, 0x0BAD'F00D, 1),
            SetAsideReason::anotherTrainer },
        { "an older save of the trainer", trainers(enrolled->counter - 2, trainer, 1),
            SetAsideReason::older },
        { "another save of the trainer with the service's counter", trainers(enrolled->counter, trainer, 1),
            SetAsideReason::older },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        storeInBattery(row.battery);
        killdevice::KillSteps unarmed(0);
        GameStartDevice device(gamestartkill::deviceOrders(*account, support.path()), unarmed);
        ASSERT_TRUE(device.prepare()) << "the game start did not let the game play";
        ASSERT_TRUE(device.hub().admission());
        EXPECT_EQ(device.hub().admission()->head, *enrolled) << "the battery's save was sent";
        const Reply::Snapshot held = serviceSave();
        EXPECT_EQ(held.receipt, *enrolled);
        EXPECT_EQ(device.store().load(testprofile::romSHA1())->image.bytes(), held.image)
            << "the game does not play on the service's save";
        const std::vector<SetAsideSave> told = device.hub().takeSetAsideSaves();
        ASSERT_EQ(told.size(), 1u) << "not told once";
        EXPECT_EQ(told[0].reason, row.reason);
        std::ifstream kept(told[0].file, std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(kept), {}), row.battery);
        device.hub().setAsideSaveTold(told[0].file);
    }
}

} // namespace
} // namespace prylsavecoordinator::gamestartoldersavetests
