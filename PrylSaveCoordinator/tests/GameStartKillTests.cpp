#include "PrylSaveCoordinator/tests/GameStartKillDevice.hpp"

#include "tests/service/tests/DeviceClientFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "tests/support/KillPoints.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace prylsavecoordinator::gamestartkilltests {
namespace {

namespace fs = std::filesystem;
using gamestartkill::GameStartDevice;

constexpr const char* childTest = "GameStartKillChild.PlaysUntilItsStep";

// What a device's game start and, unless `startOnly`, its save during play came to.
std::string play(GameStartDevice& device, bool startOnly)
{
    if (!device.prepare())
        return "not admitted for play";
    if (startOnly)
        return "admitted";
    switch (device.saveDuringPlay()) {
    case GameStartDevice::Admission::accepted:
        return "accepted";
    case GameStartDevice::Admission::held:
        return "held";
    case GameStartDevice::Admission::offline:
        return "offline";
    case GameStartDevice::Admission::newCampaign:
        return "new campaign";
    }
    return "unknown";
}

// In the child: the device of the orders starts the game and saves during play (only starts it, with
// "startOnly"), its steps counted, and dies by SIGKILL at the "kill"-th step named "at" (of all steps without
// a name); with none to kill at, it plays to the end and writes the steps it reached to the file "steps".
TEST(GameStartKillChild, PlaysUntilItsStep)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    gamestartkill::watchSavesAsScripted();
    const int kill = orders->at("kill");
    killdevice::KillSteps steps = orders->contains("at") ? killdevice::KillSteps(orders->at("at"), kill)
                                                         : killdevice::KillSteps(kill);
    GameStartDevice device(orders->at("device"), steps);
    steps.armed = true;
    const bool startOnly = orders->value("startOnly", false);
    const std::string outcome = play(device, startOnly);
    steps.armed = false;
    if (kill > 0) {
        ADD_FAILURE() << "the child was not killed; it ended " << outcome;
        return;
    }
    EXPECT_EQ(outcome, startOnly ? "admitted" : "accepted");
    std::ofstream(orders->at("steps").get<std::string>()) << nlohmann::json(steps.reached()).dump();
}

// A character joined on a new account whose device holds a battery save of the cartridge that the service
// does not hold yet. Its first game start enrols that save as the campaign's first save and admits the
// session; the game then saves during play and the save is uploaded. Each kill replays the story from that
// start, prepared on disk once.
class GameStartKillTest : public fakeservice::DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        prylruntime::BatterySaveStore(start.path() / "Saves")
            .commit({ prylruntime::BatterySaveImage(testprofile::romSHA1(),
                          savefixtures::gameSave(
                              testprofile::saveProfile(), 5, veskcore::directsavecartridge::trainerID),
                          std::nullopt),
                1, 0, std::nullopt });
        startingCustody = fake.devices().saves.state();
    }

    // The service's saves and the device's folder back at the story's start.
    void startAgain()
    {
        fake.devices().saves.restore(startingCustody);
        for (const auto& entry : fs::directory_iterator(support.path()))
            fs::remove_all(entry.path());
        fs::copy(start.path(), support.path(), fs::copy_options::recursive);
    }

    nlohmann::json device() const { return gamestartkill::deviceOrders(*account, support.path()); }

    // Every change the service was sent since request `from` went out with one body for its operation id
    // each time (the session it was sent in aside).
    void expectOperationsSentAlike(std::size_t from) const
    {
        std::map<std::string, nlohmann::json> sent;
        const auto& requests = fake.requests();
        for (std::size_t index = from; index < requests.size(); ++index) {
            auto body = nlohmann::json::parse(requests[index].body, nullptr, false);
            // The changes an operation id makes happen once; the queries about one name it too.
            static const std::set<std::string> changes { "enroll", "upload", "replace_campaign" };
            if (!body.is_object() || !changes.contains(body.value("action", "")))
                continue;
            body.erase("session");
            const std::string operation = body["operation"].dump();
            const auto [earlier, first] = sent.emplace(operation, body);
            EXPECT_TRUE(first || earlier->second == body)
                << "the operation " << operation << " was sent again with another body";
        }
    }

    // A fresh process on the same folders starts the game again: it plays online, the campaign was
    // enrolled once, the service's head is the device's battery save and either its first save or the one
    // saved during play, the ordinary journal settled that upload once, and no campaign file is left.
    void expectSettledByAFreshStart(std::size_t fromRequest)
    {
        killdevice::KillSteps unarmed(0);
        GameStartDevice fresh(device(), unarmed);
        ASSERT_TRUE(fresh.prepare()) << "the fresh game start did not admit play";
        const std::optional<ReconciledSaveSession> admitted = fresh.hub().admission();
        ASSERT_TRUE(admitted);

        const nlohmann::json cartridges = fake.devices().saves.state().at("cartridges");
        ASSERT_EQ(cartridges.size(), 1u);
        const nlohmann::json& revisions = cartridges.begin()->at("revisions");
        ASSERT_TRUE(revisions.size() == 1 || revisions.size() == 2) << revisions.size() << " revisions";
        EXPECT_EQ(revisions[0].at("receipt").at("purpose"), "enrollment");
        const nlohmann::json& head = revisions.back().at("receipt");
        EXPECT_EQ(head.at("revision"), admitted->head.revision);
        EXPECT_EQ(head.at("digest"), admitted->head.digest);
        const auto battery = fresh.store().load(testprofile::romSHA1());
        ASSERT_TRUE(battery);
        EXPECT_EQ(platform::sha256Hex(battery->image.bytes()), admitted->head.digest)
            << "the device plays another save than the service's head";

        OrdinarySaveJournal journal(QUrl::fromLocalFile(
            QString::fromStdString((support.path() / "Tellurim" / "OnlineSaves").string()))
                                        .toString()
                                        .toStdString());
        const auto journaled = journal.load(fresh.hub().owner(admitted->head.scope.accountID));
        if (journaled) {
            EXPECT_FALSE(journaled->isPending()) << "the upload saved during play never settled";
            EXPECT_EQ(journaled->acceptedReceipt, admitted->head) << "the journal settled another upload";
        } else {
            EXPECT_EQ(revisions.size(), 1u) << "an upload the journal never held";
        }
        const fs::path campaigns = support.path() / "Tellurim" / "NewCampaigns";
        if (fs::exists(campaigns))
            for (const auto& entry : fs::directory_iterator(campaigns))
                EXPECT_NE(entry.path().extension(), ".json")
                    << "a new campaign's file was left: " << entry.path();
        expectOperationsSentAlike(fromRequest);
    }

    testsupport::TemporaryFolder start;
    testsupport::TemporaryFolder support;
    testsupport::TemporaryFolder orders;
    nlohmann::json startingCustody;
};

// The steps to kill at: every one when `testsupport::allKillPoints()`, otherwise a few spread over the
// story: the first file it writes, each save the service made whose answer the device never saw (the
// enrolment of the game start and the upload of the save during play), and the last step.
std::vector<std::size_t> killSteps(const std::vector<std::string>& steps)
{
    std::vector<std::size_t> chosen;
    const bool every = testsupport::allKillPoints();
    bool firstWrite = true;
    for (std::size_t step = 1; step <= steps.size(); ++step) {
        const std::string& name = steps[step - 1];
        const bool write = name.ends_with("file written, not renamed") && std::exchange(firstWrite, false);
        const bool savedUnheard = name.ends_with("/v2/save enroll answered, not yet seen")
            || name.ends_with("/v2/save upload answered, not yet seen");
        if (every || write || savedUnheard || step == steps.size())
            chosen.push_back(step);
    }
    return chosen;
}

// Killed at a step of the first game start or of the save admitted during play that writes a file or talks
// to the service, a fresh process starts the game again and plays online with nothing lost or doubled.
TEST_F(GameStartKillTest, AGameStartKilledAtItsStepsPlaysOnlineWithNothingLostOrDoubled)
{
    startAgain();
    const fs::path reached = orders.path() / "steps.json";
    ASSERT_FALSE(killchild::diedBySignal(childTest,
        { { "device", device() }, { "kill", 0 }, { "steps", reached.string() } },
        orders.path() / "orders.json"));
    const std::vector<std::string> steps = nlohmann::json::parse(std::ifstream(reached));
    ASSERT_FALSE(steps.empty());
    const std::vector<std::size_t> kills = killSteps(steps);
    for (const std::size_t kill : kills) {
        SCOPED_TRACE(testing::Message() << "killed at step " << kill << ": " << steps[kill - 1]);
        startAgain();
        const std::size_t fromRequest = fake.requests().size();
        const std::string& at = steps[kill - 1];
        const auto occurrence = std::count(steps.begin(), steps.begin() + kill, at);
        ASSERT_TRUE(killchild::diedBySignal(childTest,
            { { "device", device() }, { "at", at }, { "kill", occurrence } }, orders.path() / "orders.json"))
            << "the child was not killed";
        expectSettledByAFreshStart(fromRequest);
    }
    RecordProperty("kills", static_cast<int>(kills.size()));
}

// The story above played to its end; then the device's next save was stored in its battery and the device
// died before it sent it.
class NextSaveKillTest : public GameStartKillTest {
protected:
    using Reply = pryltrade::ServiceSaveReply;

    void SetUp() override
    {
        GameStartKillTest::SetUp();
        startAgain();
        ASSERT_FALSE(killchild::diedBySignal(childTest,
            { { "device", device() }, { "kill", 0 }, { "steps", (orders.path() / "story.json").string() } },
            orders.path() / "orders.json"));
        saves = std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
        saves->setActive(true);
        storyHead = std::get<Reply::Snapshot>(
            send({ pryltrade::ServiceSaveAction::Download { testprofile::romSHA1() } }))
                        .receipt;
        const auto profile = account->profile().value();
        owner = pryltradestorage::OrdinarySaveOwner::make(
            storyHead.scope.accountID, profile.origin, profile.pathPrefix.value_or(""));
        storyUpload = journal().load(owner);
        ASSERT_TRUE(storyUpload && storyUpload->acceptedReceipt == storyHead)
            << "the story's upload is not the head";

        // The device's next save, stored, never sent.
        next = gamestartkill::otherDeviceUpload(storyHead, storyHead.counter + 1, 1, std::string(32, 'b'));
        keptImage = next->image();
        prylruntime::BatterySaveStore store(support.path() / "Saves");
        const std::string before = store.load(testprofile::romSHA1()).value().image.digest();
        store.commit(
            { prylruntime::BatterySaveImage(testprofile::romSHA1(), keptImage, std::nullopt), 1, 0, before });
    }

    // The story's start is from here on the device's folder and the service's saves as they are now.
    void startHere()
    {
        fs::remove_all(start.path());
        fs::copy(support.path(), start.path(), fs::copy_options::recursive);
        startingCustody = fake.devices().saves.state();
    }

    Reply::State send(pryltrade::ServiceSaveAction action)
    {
        return testsupport::runTask(sendSaveAction(saves, std::move(action))).state;
    }

    OrdinarySaveJournal journal() const
    {
        return OrdinarySaveJournal(QUrl::fromLocalFile(
            QString::fromStdString((support.path() / "Tellurim" / "OnlineSaves").string()))
                                       .toString()
                                       .toStdString());
    }

    // The orders of a child that only starts the game.
    nlohmann::json startOrders() const { return { { "device", device() }, { "startOnly", true } }; }

    // The steps of a clean start from the story's end, each kill point of them replayed from there on a
    // fresh child that dies at it, then judged by `expectAfterTheKill` from the first request after it.
    void killAtTheStartsSteps(const std::function<bool(const std::vector<std::string>&)>& stepsFit,
        const std::function<void(std::size_t)>& expectAfterTheKill)
    {
        startAgain();
        const fs::path reached = orders.path() / "steps.json";
        nlohmann::json clean = startOrders();
        clean["kill"] = 0;
        clean["steps"] = reached.string();
        ASSERT_FALSE(killchild::diedBySignal(childTest, clean, orders.path() / "orders.json"));
        const std::vector<std::string> steps = nlohmann::json::parse(std::ifstream(reached));
        ASSERT_TRUE(stepsFit(steps)) << "the start took other steps: " << nlohmann::json(steps).dump();
        const std::vector<std::size_t> kills = testsupport::killPoints(steps, std::identity {});
        for (const std::size_t kill : kills) {
            SCOPED_TRACE(testing::Message() << "killed at step " << kill << ": " << steps[kill - 1]);
            startAgain();
            const std::size_t fromRequest = fake.requests().size();
            const std::string& at = steps[kill - 1];
            nlohmann::json killing = startOrders();
            killing["at"] = at;
            killing["kill"] = std::count(steps.begin(), steps.begin() + kill, at);
            ASSERT_TRUE(killchild::diedBySignal(childTest, killing, orders.path() / "orders.json"))
                << "the child was not killed";
            expectAfterTheKill(fromRequest);
        }
        RecordProperty("kills", static_cast<int>(kills.size()));
    }

    std::shared_ptr<prylservices::ServiceSaveClient> saves;
    pryltrade::ServiceSaveReceipt storyHead;
    pryltradestorage::OrdinarySaveOwner owner;
    std::optional<OrdinarySaveSnapshot> storyUpload;
    std::optional<pryltrade::ServiceSaveIntent> next;
    std::vector<std::uint8_t> keptImage;
};

// Whether the device's next save was journaled to be uploaded before the device died.
enum class KeptSave { journaled, neverJournaled };

// The device's next save, journaled or not, died before its upload was sent, and another device of the
// player saved on the service's save meanwhile. Each kill replays the device's next game start from there:
// it sets the kept save aside, closes its journal entry if it had one, and plays on the other device's save.
class KeptSaveKillTest : public NextSaveKillTest, public testing::WithParamInterface<KeptSave> {
protected:
    void SetUp() override
    {
        NextSaveKillTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        if (GetParam() == KeptSave::journaled)
            journal().prepare(*next, owner, storyUpload->token);
        // Another device's save on the same head.
        const pryltrade::ServiceSaveIntent elsewhere
            = gamestartkill::otherDeviceUpload(storyHead, storyHead.counter + 1, 0, std::string(32, 'c'));
        const std::string session
            = std::get<Reply::Session>(send({ pryltrade::ServiceSaveAction::Begin { storyHead } })).sessionID;
        overtaking = std::get<Reply::Accepted>(send(elsewhere.uploadAction(session))).receipt;
        overtakingImage = elsewhere.image();
        startHere();
    }

    // A fresh process on the same folders starts the game again: it plays online on the other device's
    // save, the device's kept save lies aside once, as a file of its own, its journal entry is closed (a
    // save never journaled leaves the story's upload the journal's last), and the player is told of it once.
    void expectSetAsideByAFreshStart(std::size_t fromRequest)
    {
        killdevice::KillSteps unarmed(0);
        {
            GameStartDevice fresh(device(), unarmed);
            ASSERT_TRUE(fresh.prepare()) << "the fresh game start did not admit play";
            ASSERT_TRUE(fresh.hub().admission());
            EXPECT_EQ(fresh.hub().admission()->head, overtaking);
            EXPECT_EQ(fresh.store().load(testprofile::romSHA1()).value().image.bytes(), overtakingImage);
            if (GetParam() == KeptSave::journaled)
                EXPECT_FALSE(journal().load(owner)) << "the kept upload's entry stays open";
            else
                EXPECT_EQ(journal().load(owner), storyUpload) << "the journal changed";
            const fs::path folder = support.path() / "Tellurim" / "SetAsideSaves";
            std::vector<fs::path> kept;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".sav")
                    kept.push_back(entry.path());
            ASSERT_EQ(kept.size(), 1u) << "set aside more than once";
            std::ifstream file(kept[0], std::ios::binary);
            EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), keptImage);
            EXPECT_EQ(fresh.hub().takeSetAsideSaves(),
                (std::vector<SetAsideSave> { { kept[0], SetAsideReason::overtaken } }))
                << "not told once";
            fresh.hub().setAsideSaveTold(kept[0]);
        }
        GameStartDevice later(device(), unarmed);
        ASSERT_TRUE(later.prepare());
        EXPECT_TRUE(later.hub().takeSetAsideSaves().empty()) << "told again";
        expectOperationsSentAlike(fromRequest);
    }

    pryltrade::ServiceSaveReceipt overtaking;
    std::vector<std::uint8_t> overtakingImage;
};

// Killed at the first of each kind of step of that start (at every one with TELLURIM_ALL_KILL_POINTS=1), a
// fresh process plays online with the kept save set aside once and told once.
TEST_P(KeptSaveKillTest, AGameStartSettingAsideAKeptSaveKilledAtItsStepsPlaysOnlineAndTellsItOnce)
{
    killAtTheStartsSteps(
        [](const std::vector<std::string>& steps) {
            return std::ranges::any_of(
                steps, [](const std::string& step) { return step.starts_with("Tellurim/SetAsideSaves"); });
        },
        [&](std::size_t fromRequest) { expectSetAsideByAFreshStart(fromRequest); });
}

INSTANTIATE_TEST_SUITE_P(Saves, KeptSaveKillTest,
    testing::Values(KeptSave::journaled, KeptSave::neverJournaled),
    [](const testing::TestParamInfo<KeptSave>& info) {
        return info.param == KeptSave::journaled ? "Journaled" : "NeverJournaled";
    });

// No other device saved: the service's head is still the save the device's next save was made on. Each kill
// replays the device's next game start from there: it sends that save once, as the device's next upload on
// the head, and plays on it, with nothing set aside and nothing told.
class UnsentSaveKillTest : public NextSaveKillTest {
protected:
    void SetUp() override
    {
        NextSaveKillTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        startHere();
    }

    void expectSentByAFreshStart(std::size_t fromRequest)
    {
        killdevice::KillSteps unarmed(0);
        GameStartDevice fresh(device(), unarmed);
        ASSERT_TRUE(fresh.prepare()) << "the fresh game start did not admit play";
        const std::optional<ReconciledSaveSession> admitted = fresh.hub().admission();
        ASSERT_TRUE(admitted);
        EXPECT_EQ(admitted->head.baseDigest, storyHead.digest);
        EXPECT_EQ(admitted->head.revision, storyHead.revision + 1) << "not sent once on the story's head";
        const auto held = std::get<Reply::Snapshot>(
            send({ pryltrade::ServiceSaveAction::Download { testprofile::romSHA1() } }));
        EXPECT_EQ(held.receipt, admitted->head);
        EXPECT_EQ(held.image, keptImage) << "the service holds another save than the device's next one";
        EXPECT_EQ(fresh.store().load(testprofile::romSHA1()).value().image.bytes(), keptImage);
        const std::optional<OrdinarySaveSnapshot> journaled = journal().load(owner);
        ASSERT_TRUE(journaled);
        EXPECT_EQ(journaled->acceptedReceipt, admitted->head) << "the journal settled another upload";
        EXPECT_TRUE(fresh.hub().takeSetAsideSaves().empty()) << "told of a save set aside";
        const fs::path folder = support.path() / "Tellurim" / "SetAsideSaves";
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "a save was set aside";
        expectOperationsSentAlike(fromRequest);
    }
};

// Killed at the first of each kind of step of that start (at every one with TELLURIM_ALL_KILL_POINTS=1), a
// fresh process plays online on the device's next save, sent once.
TEST_F(UnsentSaveKillTest, AGameStartSendingAnUnsentSaveKilledAtItsStepsPlaysOnItOnlineWithNothingSetAside)
{
    killAtTheStartsSteps(
        [](const std::vector<std::string>& steps) {
            return std::ranges::any_of(steps, [](const std::string& step) {
                return step.ends_with("/v2/save upload answered, not yet seen");
            }) && std::ranges::none_of(steps, [](const std::string& step) {
                return step.starts_with("Tellurim/SetAsideSaves");
            });
        },
        [&](std::size_t fromRequest) { expectSentByAFreshStart(fromRequest); });
}

// How the upload of the save during play went unsettled: cut off before it reached the service, or applied
// by the service with its answer never seen.
enum class UnsettledUpload { cutOff, answerLost };

// The game saves offline on the save of its battery; the save it made.
std::vector<std::uint8_t> saveOffline(prylruntime::BatterySaveStore& store)
{
    const prylruntime::BatterySaveImage on = store.load(testprofile::romSHA1()).value().image;
    const std::uint32_t counter
        = prylruntime::GameSaveProfile::savedIdentity(testprofile::romSHA1(), on.bytes()).generation;
    std::vector<std::uint8_t> offline = savefixtures::gameSave(
        testprofile::saveProfile(), counter + 1, veskcore::directsavecartridge::trainerID, 1);
    store.commit(
        { prylruntime::BatterySaveImage(testprofile::romSHA1(), offline, std::nullopt), 1, 0, on.digest() });
    return offline;
}

// In the child: the device of the orders starts the game and saves during play, its upload left unsettled
// by the service in the parent, and stores the save once the battery settled; the game then saves offline,
// and Menu › Reconnect Server prepares the same hub again, which lets the game play with nothing set aside.
// The offline save goes to the file "offline".
TEST(GameStartKillChild, SavesOfflineAfterAnUnsettledUploadAndReconnects)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a test";
    gamestartkill::watchSavesAsScripted();
    killdevice::KillSteps unarmed(0);
    GameStartDevice device(orders->at("device"), unarmed);
    ASSERT_TRUE(device.prepare()) << "the game start did not admit play";
    ASSERT_EQ(device.saveDuringPlay(), GameStartDevice::Admission::held) << "the upload was settled";
    ASSERT_EQ(device.admitSettledBattery(), GameStartDevice::Admission::held);
    const std::vector<std::uint8_t> offline = saveOffline(device.store());
    std::ofstream(orders->at("offline").get<std::string>(), std::ios::binary)
        .write(reinterpret_cast<const char*>(offline.data()), static_cast<std::streamsize>(offline.size()));
    ASSERT_TRUE(device.prepare()) << "Reconnect Server did not let the game play";
    EXPECT_TRUE(device.hub().takeSetAsideSaves().empty()) << "told of a save set aside";
}

// The story's save during play is left unsettled as `GetParam()` says; the game then plays offline and saves
// again on it. No other device saved: the device's next game start, after a restart or by Reconnect Server,
// sends the offline save as its next upload and plays on it, with nothing set aside and nothing told.
class UnsettledUploadTest : public GameStartKillTest, public testing::WithParamInterface<UnsettledUpload> {
protected:
    // The service holds the offline save once, as its head, on the save the device last had (the service's
    // save it played from, or its upload the service applied); the device plays on it, nothing set aside.
    void expectSentOnceAndPlayedOn(const std::vector<std::uint8_t>& offline, std::size_t fromRequest)
    {
        const nlohmann::json revisions
            = fake.devices().saves.state().at("cartridges").begin()->at("revisions");
        ASSERT_EQ(revisions.size(), GetParam() == UnsettledUpload::cutOff ? 2u : 3u)
            << "not the enrolment, the applied upload if any, and the offline save once";
        auto client = std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
        client->setActive(true);
        const auto held = std::get<pryltrade::ServiceSaveReply::Snapshot>(testsupport::runTask(
            sendSaveAction(client, { pryltrade::ServiceSaveAction::Download { testprofile::romSHA1() } }))
                                                                              .state);
        EXPECT_EQ(held.image, offline) << "the service holds another save than the offline one";
        EXPECT_EQ(held.receipt.baseDigest, revisions[revisions.size() - 2].at("receipt").at("digest"));
        EXPECT_EQ(prylruntime::BatterySaveStore(support.path() / "Saves")
                      .load(testprofile::romSHA1())
                      .value()
                      .image.bytes(),
            offline)
            << "the device plays another save";
        const fs::path folder = support.path() / "Tellurim" / "SetAsideSaves";
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "a save was set aside";
        expectOperationsSentAlike(fromRequest);
    }
};

// The device dies at the step of the upload: before it is sent, or once the service's answer arrived.
TEST_P(UnsettledUploadTest, AnOfflineSaveAfterAnUploadLeftUnsettledIsSentAndPlayedOnAfterARestart)
{
    startAgain();
    const std::string at = fakeservice::FakeProfileService::pathPrefix
        + std::string(GetParam() == UnsettledUpload::cutOff ? "/v2/save upload before it is sent"
                                                            : "/v2/save upload answered, not yet seen");
    ASSERT_TRUE(killchild::diedBySignal(
        childTest, { { "device", device() }, { "at", at }, { "kill", 1 } }, orders.path() / "orders.json"))
        << "the child was not killed at " << at;
    prylruntime::BatterySaveStore store(support.path() / "Saves");
    const std::vector<std::uint8_t> offline = saveOffline(store);
    const std::size_t fromRequest = fake.requests().size();

    {
        killdevice::KillSteps unarmed(0);
        GameStartDevice fresh(device(), unarmed);
        ASSERT_TRUE(fresh.prepare()) << "the fresh game start did not admit play";
        EXPECT_TRUE(fresh.hub().takeSetAsideSaves().empty()) << "told of a save set aside";
    }
    expectSentOnceAndPlayedOn(offline, fromRequest);
}

// The app lives on: the connection drops as the upload is sent, or instead of its answer.
TEST_P(UnsettledUploadTest, AnOfflineSaveAfterAnUploadLeftUnsettledIsSentAndPlayedOnByReconnecting)
{
    startAgain();
    const std::size_t fromRequest = fake.requests().size();
    if (GetParam() == UnsettledUpload::cutOff)
        fake.dropNextRequest("upload");
    else
        fake.dropNextReply("upload");
    const fs::path saved = orders.path() / "offline.sav";
    ASSERT_FALSE(killchild::diedBySignal("GameStartKillChild.SavesOfflineAfterAnUnsettledUploadAndReconnects",
        { { "device", device() }, { "offline", saved.string() } }, orders.path() / "orders.json"));
    std::ifstream file(saved, std::ios::binary);
    const std::vector<std::uint8_t> offline { std::istreambuf_iterator<char>(file), {} };
    ASSERT_FALSE(offline.empty()) << "the child saved nothing offline";
    expectSentOnceAndPlayedOn(offline, fromRequest);
}

// The device dies once the service applied its upload, before it saw the answer, and another device of the
// player then saves 20 times on it, more saves than the service keeps the operations of. The device's next
// start learns that its upload was applied, never that it was aborted: it closes the upload's journal entry
// as applied, sets nothing aside, tells nothing and plays on the other device's newest save.
TEST_F(GameStartKillTest, AnUploadAppliedWhoseAnswerWasLostSettlesAsAppliedAfterTwentySavesOnAnotherDevice)
{
    using Reply = pryltrade::ServiceSaveReply;
    startAgain();
    const std::string at
        = fakeservice::FakeProfileService::pathPrefix + std::string("/v2/save upload answered, not yet seen");
    ASSERT_TRUE(killchild::diedBySignal(
        childTest, { { "device", device() }, { "at", at }, { "kill", 1 } }, orders.path() / "orders.json"))
        << "the child was not killed at " << at;
    auto client = std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
    client->setActive(true);
    const auto send = [&](pryltrade::ServiceSaveAction action) {
        return testsupport::runTask(sendSaveAction(client, std::move(action))).state;
    };
    const pryltrade::ServiceSaveReceipt applied = std::get<Reply::Snapshot>(
        send({ pryltrade::ServiceSaveAction::Download {
            testprofile::romSHA1() } })).receipt;
    const std::string session
        = std::get<Reply::Session>(send({ pryltrade::ServiceSaveAction::Begin { applied } })).sessionID;
    pryltrade::ServiceSaveReceipt head = applied;
    for (int save = 0; save < 20; ++save) {
        // An operation id of 32 hexadecimal digits, one of its own for each save.
        const std::string number = std::to_string(save);
        head = std::get<Reply::Accepted>(send(gamestartkill::otherDeviceUpload(head, head.counter + 1,
                                             save % 2, std::string(32 - number.size(), 'd') + number)
                                                  .uploadAction(session)))
                   .receipt;
    }

    killdevice::KillSteps unarmed(0);
    GameStartDevice fresh(device(), unarmed);
    ASSERT_TRUE(fresh.prepare()) << "the fresh game start did not admit play";
    EXPECT_TRUE(fresh.hub().takeSetAsideSaves().empty()) << "told of a save set aside";
    const fs::path folder = support.path() / "Tellurim" / "SetAsideSaves";
    EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "a save was set aside";
    EXPECT_EQ(fresh.hub().admission()->head, head) << "the game plays another save than the service's newest";
    EXPECT_EQ(fresh.store().load(testprofile::romSHA1()).value().image.digest(), head.digest);
    const auto journaled = OrdinarySaveJournal(
        QUrl::fromLocalFile(QString::fromStdString((support.path() / "Tellurim" / "OnlineSaves").string()))
            .toString()
            .toStdString())
                               .load(fresh.hub().owner(head.scope.accountID));
    ASSERT_TRUE(journaled) << "the upload's journal entry is gone";
    EXPECT_FALSE(journaled->isPending()) << "the applied upload never settled";
    EXPECT_EQ(journaled->acceptedReceipt, applied) << "the journal did not close the upload as applied";
}

INSTANTIATE_TEST_SUITE_P(Saves, UnsettledUploadTest,
    testing::Values(UnsettledUpload::cutOff, UnsettledUpload::answerLost),
    [](const testing::TestParamInfo<UnsettledUpload>& info) {
        return info.param == UnsettledUpload::cutOff ? "CutOff" : "AnswerLost";
    });

} // namespace
} // namespace prylsavecoordinator::gamestartkilltests
