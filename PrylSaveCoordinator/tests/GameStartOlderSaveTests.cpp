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
        prylruntime::BatterySaveStore(support.path() / "Saves")
            .commit({ prylruntime::BatterySaveImage(testprofile::romSHA1(),
                          savefixtures::gameSave(
                              testprofile::saveProfile(), 5, veskcore::directsavecartridge::trainerID),
                          std::nullopt),
                1, 0, std::nullopt });
        saves = std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
        saves->setActive(true);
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
        pryltrade::ServiceSaveReceipt head = std::get<Reply::Snapshot>(
            send({ pryltrade::ServiceSaveAction::Download {
                testprofile::romSHA1() } })).receipt;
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
    const fs::path setAside = support.path() / "Tellurim" / "SetAsideSaves";
    EXPECT_FALSE(fs::exists(setAside) && !fs::is_empty(setAside)) << "a save the service holds was kept";
}

} // namespace
} // namespace prylsavecoordinator::gamestartoldersavetests
