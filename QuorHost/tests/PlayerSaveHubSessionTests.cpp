// A joined character's online session through what happens to the app around it: the app going to the
// background and back, the character's credential renewed while a save is on its way, and a nuzlocke
// character whose run cannot check its saves.

#include "QuorHost/companions/NuzlockeSessionError.hpp"
#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"
#include "tests/service/tests/HeldRepliesHTTPClient.hpp"

#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"

#include <QUrl>

namespace quorhost::testing {
namespace {

// The save actions the service was sent from request `from` on, in order.
std::vector<std::string> saveActionsSince(const fakeservice::FakeProfileService& fake, std::size_t from)
{
    std::vector<std::string> actions;
    for (std::size_t index = from; index < fake.requests().size(); ++index) {
        const auto body = nlohmann::json::parse(fake.requests()[index].body, nullptr, false);
        if (fake.requests()[index].path.ends_with("/v2/save") && body.is_object() && body.contains("action"))
            actions.push_back(body["action"].get<std::string>());
    }
    return actions;
}

// Ticks the model until the hub has admitted the game again and says so.
void waitUntilAdmitted(PlayerModel& player, const prylsavecoordinator::SaveTradeCoordinator& hub)
{
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player.tick();
            return hub.admission().has_value() && player.saveStatus().toStdString() == synchronized;
        },
        deadline))
        << "status: " << player.saveStatus().toStdString() << "; message: " << player.message().toStdString();
}

using PlayerSaveHubSessionTest = PlayerSaveHubTest;

TEST_F(PlayerSaveHubSessionTest, TheBackgroundKeepsTheSessionAndTheGameResumesOnTheSameHeadWithNothingWritten)
{
    storeOnDevice(gameSave(5));
    makePlayer();
    openGame();
    ASSERT_TRUE(hub().admission());
    const prylsavecoordinator::ReconciledSaveSession before = *hub().admission();
    const auto stored = [&] {
        return prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves")
            .load(rom())
            ->image.digest();
    };
    const std::string storedDigest = stored();

    testsupport::runTask(player->setSceneActive(false));
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(hub().admission()) << "the online session ends with the scene";
    ASSERT_TRUE(hub().pausedGame()) << "the session in step with the stored save is kept to resume";
    EXPECT_EQ(hub().pausedGame()->session, before);
    EXPECT_EQ(hub().pausedGame()->storageDigest, storedDigest);

    const std::size_t fromRequest = fake.requests().size();
    testsupport::runTask(player->setSceneActive(true));
    waitUntilAdmitted(*player, hub());
    waitUntilPlaying();
    EXPECT_EQ(hub().admission()->head, before.head);
    EXPECT_EQ(hub().admission()->selection, before.selection) << "the running game was not restored";
    EXPECT_FALSE(hub().pausedGame());
    EXPECT_EQ(stored(), storedDigest);
    // The service's head is read to compare, never written.
    for (const std::string& action : saveActionsSince(fake, fromRequest))
        EXPECT_TRUE(action != "upload" && action != "enroll" && action != "replace_campaign")
            << "the service was sent " << action;
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 1);
}

TEST_F(PlayerSaveHubSessionTest, OnlyANuzlockeCharactersHubHasTheRunsSaveHooksAndWithoutARunTheyRefuse)
{
    for (const bool nuzlocke : { false, true }) {
        SCOPED_TRACE(nuzlocke ? "nuzlocke" : "plain");
        character.nuzlockeFlag = nuzlocke;
        makePlayer();
        ASSERT_EQ(static_cast<bool>(hub().beforeNuzlockeSaveCommit), nuzlocke);
        ASSERT_EQ(static_cast<bool>(hub().afterNuzlockeSaveCommit), nuzlocke);
        if (nuzlocke) {
            const auto refusal = [](QCoro::Task<> hook) {
                try {
                    testsupport::runTask(std::move(hook));
                } catch (const NuzlockeSessionError& error) {
                    return std::optional(error.errorCase());
                }
                return std::optional<NuzlockeSessionError::Case>();
            };
            EXPECT_EQ(refusal(hub().beforeNuzlockeSaveCommit()), NuzlockeSessionError::Case::notConnected);
            EXPECT_EQ(refusal(hub().afterNuzlockeSaveCommit({})), NuzlockeSessionError::Case::notConnected);
        }
        player.reset();
    }
}

// A nuzlocke character joins whose profile the rules cannot run: its game is not loaded and no save is sent.
TEST_F(PlayerSaveHubSessionTest, ANuzlockeCharacterTheRulesCannotRunIsNotLoadedAndSendsNoSave)
{
    character.nuzlockeFlag = true;
    storeOnDevice(gameSave(5));
    makePlayer();
    EXPECT_FALSE(testsupport::runTask(player->open(cartridge(), title())));
    EXPECT_EQ(
        player->message(), "Could not open this game. This build cannot safely start Nuzlocke mode yet.");
    EXPECT_FALSE(player->loaded());
    EXPECT_FALSE(hub().admission());
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), std::nullopt) << "nothing sent";
    for (const std::string& action : saveActionsSince(fake, 0))
        EXPECT_NE(action, "enroll");
}

// "red" on the world cartridge, whose save client's answers to uploads the test can hold back.
class PlayerHeldUploadTest : public PlayerOnlineWorldTest {
protected:
    void SetUp() override
    {
        serviceHTTP = held;
        PlayerOnlineWorldTest::SetUp();
        ASSERT_TRUE(goOnFromIntroduction());
    }

    void holdUploads()
    {
        held->hold([](const prylnetwork::HTTPRequest& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            return body.is_object() && body.value("action", "") == "upload";
        });
    }

    // The index of the first status shown from `from` on that equals `status`; the end when none does.
    std::size_t shownAt(const std::string& status, std::size_t from = 0) const
    {
        return std::find(statuses.begin() + from, statuses.end(), status) - statuses.begin();
    }

    std::shared_ptr<fakeservice::HeldRepliesHTTPClient> held
        = std::make_shared<fakeservice::HeldRepliesHTTPClient>(http);
};

// The save the game made during play reaches the service, whose answer is held back. The automatic save
// that sent it runs until the answer comes, and a renewal of the character's credential meanwhile is refused
// and changes nothing; once the answer is in, the save is admitted once, the renewal goes on, and once
// renewed the game starts on the uploaded save.
TEST_F(PlayerHeldUploadTest, ACredentialRenewalWaitsForTheUploadAndTheSaveIsAdmittedOnce)
{
    ASSERT_TRUE(autosaveUntilHead(1));
    waitUntilAdmitted(*player, hub());
    holdUploads();
    ASSERT_TRUE(autosaveUntilHead(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->answered() == 1; }, deadline));
    const std::size_t uploadShown = shownAt("Saved on this computer · synchronizing server…");
    ASSERT_LT(uploadShown, statuses.size());

    const std::uint64_t revision = hub().revision();
    try {
        testsupport::runTask(player->pauseForProfileRenewal());
        ADD_FAILURE() << "the renewal went on beneath the automatic save";
    } catch (const std::exception& refusal) {
        EXPECT_STREQ(refusal.what(), "Please let the current save finish.");
    }
    EXPECT_EQ(hub().revision(), revision) << "the hub was prepared for a renewal";
    EXPECT_FALSE(player->busy());

    held->release();
    ASSERT_TRUE(tickUntil(*player,
        [&] { return !player->autosaving() && hub().admission() && hub().admission()->head.revision == 2; }))
        << "status: " << player->saveStatus().toStdString();
    EXPECT_EQ(shownAt("Saved on this computer. Server confirmation is still required."), statuses.size())
        << "the held upload failed";

    // The lobby renews now that nothing waits.
    testsupport::runTask(player->pauseForProfileRenewal());
    auto renewal = expect<prylservices::ServiceProfileReply::Joined>(
        *profiles, prylservices::ServiceProfileAction::Join { red.id, std::nullopt })
                       .join;
    renewal.profile = character;
    testsupport::runTask(player->applyProfileRenewal(renewal, fake.serverProfile(red.id)), autosaveDeadline);
    waitUntilAdmitted(*player, hub());

    // The enrolment, then one upload: the custody numbers each save it admits, wherever it keeps them.
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom()), 2) << "the save was uploaded once";
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(hub().admission()->head.revision, 2);
    EXPECT_EQ(hub().admission()->head.digest, quorhosttests::savedGameDigest(stored->image));
    prylsavecoordinator::OrdinarySaveJournal journal(QUrl::fromLocalFile(
        QString::fromStdString((supportDirectory() / "Tellurim" / "OnlineSaves").string()))
                                                         .toString()
                                                         .toStdString());
    const auto settled = journal.load(hub().owner(authority));
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->isPending());
    EXPECT_EQ(settled->acceptedReceipt, hub().admission()->head);
    EXPECT_LT(shownAt("Synchronizing server save…", uploadShown), statuses.size());
    EXPECT_TRUE(tickUntil(*player, [&] { return !player->paused(); })) << "the game plays on";
}

} // namespace
} // namespace quorhost::testing
