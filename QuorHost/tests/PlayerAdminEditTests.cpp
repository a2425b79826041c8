// Guarded private edits of the operator's own game on the world cartridge: cheat codes run for one frame
// under the service's confirmed grant, then the game saves itself and the save is synchronised, or the
// game is held in save recovery until a retry of that save succeeds.

#include "QuorHost/tests/PlayerAdminEditFixture.hpp"
#include "tests/service/tests/HeldRepliesHTTPClient.hpp"

#include "PrylRuntime/session/CheatCodeProgram.hpp"

#include <functional>

namespace quorhost::testing {
namespace {

using prylruntime::CheatCodeFormat;
using testsupport::runTask;

const std::string refusedText = "Finish saving, trading or travel before using private tools.";

class PlayerAdminEdit : public PlayerAdminEditTest {
protected:
    QCoro::Task<QString> applyMarker()
    {
        return player->applyAdminCodes(CheatCodeFormat::raw, markerCode, authorize());
    }

    void openMenu() { runTask(player->setMenuPresented(true)); }

    void goOffline()
    {
        network(Path::unsatisfied);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return player->services()->savePolicy() != prylservices::QuorServices::SavePolicy::online;
            },
            deadline));
    }

    // Nothing of an edit is left: no recovery, no busy model, no reservation on the game.
    void expectReleased(bool paused = true)
    {
        EXPECT_FALSE(player->adminRecoveryPending());
        EXPECT_FALSE(player->busy());
        EXPECT_TRUE(leftAlone(paused));
    }
};

TEST_F(PlayerAdminEdit, CodesRunOnceUnderTheConfirmedGrantAndTheirSaveIsSynchronized)
{
    wantedHead = 2;
    openMenu();
    ASSERT_NE(memoryByte(marker), markerValue);

    EXPECT_EQ(
        runTask(applyMarker(), autosaveDeadline).toStdString(), "Applied once, saved and synchronized.");

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].revalidate);
    EXPECT_TRUE(asked[1].revalidate);
    EXPECT_EQ(asked[0].request, asked[1].request) << "the confirmation asks for the same edit";
    const auto& request = asked[1].request;
    EXPECT_EQ(request.purpose, prylservices::ServiceAdminNativeRequest::Purpose::cheatCodes);
    EXPECT_EQ(request.requestSHA256,
        prylruntime::CheatCodeProgram(CheatCodeFormat::raw, markerCode).authorizationDigest());
    EXPECT_EQ(request.format, "raw");
    EXPECT_EQ(request.codeCount, 1);
    EXPECT_EQ(request.rom, rom());
    EXPECT_EQ(request.operation.size(), 32u);

    EXPECT_EQ(memoryByte(marker), markerValue);
    EXPECT_EQ(headRevision(), 2);
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(hub().admission()->head.digest, quorhosttests::savedGameDigest(stored->image));
    expectReleased();
    EXPECT_TRUE(player->menuPresented());

    // The codes were removed after their frame: the game runs on without them setting the byte again.
    runTask(player->resumeFromMenu());
    ASSERT_TRUE(tickUntil(*player, [&] { return !player->paused(); }));
    runTask(player->session().execute(prylcore::RAMWrite(marker, { 0 })));
    const auto frameSequence
        = [&] { return runTask(player->session().cartridgeIdentity()).lastFrameSequence.value_or(0); };
    const std::uint64_t before = frameSequence();
    ASSERT_TRUE(tickUntil(*player, [&] { return frameSequence() > before + 2; }));
    runTask(player->session().pause());
    EXPECT_EQ(memoryByte(marker), 0);
}

TEST_F(PlayerAdminEdit, AnEditIsRefusedUntouchedUnlessTheMenuIsOpenAndTheServiceOnline)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases {
        { "the game menu closed", [] {} },
        { "the service offline",
            [this] {
                openMenu();
                goOffline();
            } },
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        refused.arrange();
        const bool paused = player->paused();
        EXPECT_EQ(outcome(applyMarker()), refusedText);
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(player->paused(), paused);
        expectReleased(paused);
        EXPECT_NE(memoryByte(marker), markerValue);
    }
}

TEST_F(PlayerAdminEdit, AGrantWithNoTimeLeftAppliesNothing)
{
    grantSeconds = -1;
    openMenu();
    EXPECT_EQ(outcome(applyMarker()), "Authorization expired. Try again.");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_NE(memoryByte(marker), markerValue);
    EXPECT_EQ(headRevision(), 1);
    expectReleased();
}

// The service's answers to uploads are held back: the edit's save reaches the service, but the hub still
// waits for its answer when the edit ends.
class PlayerAdminEditHeldUpload : public PlayerAdminEdit {
protected:
    void SetUp() override
    {
        serviceHTTP = held;
        PlayerAdminEdit::SetUp();
    }

    void holdUploads()
    {
        held->hold([](const prylnetwork::HTTPRequest& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            return body.is_object() && body.value("action", "") == "upload";
        });
    }

    std::shared_ptr<fakeservice::HeldRepliesHTTPClient> held
        = std::make_shared<fakeservice::HeldRepliesHTTPClient>(http);
};

TEST_F(PlayerAdminEditHeldUpload, AnEditWhoseSaveIsNotSynchronizedHoldsTheGameUntilARetrySynchronizesIt)
{
    wantedHead = 2;
    openMenu();
    holdUploads();
    EXPECT_EQ(
        outcome(applyMarker()), "The edit is retained, but the completed save still needs synchronization.");
    EXPECT_EQ(memoryByte(marker), markerValue);
    EXPECT_TRUE(player->adminRecoveryPending());
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(player->adminRecoveryDigest(), quorhosttests::savedGameDigest(stored->image))
        << "the save that holds the edit";
    EXPECT_FALSE(player->busy());
    EXPECT_TRUE(leftAlone());
    EXPECT_EQ(player->saveStatus().toStdString(), "Private edit save recovery required");
    EXPECT_EQ(player->message().toStdString(),
        "The private edit was applied but saving did not finish. Keep this game open and retry saving from "
        "Admin Controls.");
    runTask(player->setMenuPresented(false));
    EXPECT_TRUE(player->paused()) << "the game stays held while its edit is not synchronised";

    // Once the service's answer arrives, the retry only synchronises the save the edit completed.
    held->release();
    EXPECT_EQ(runTask(player->retryAdminSave(), autosaveDeadline).toStdString(),
        "Private edit saved and synchronized. Return to Game to continue.");
    EXPECT_FALSE(player->adminRecoveryPending());
    EXPECT_EQ(headRevision(), 2) << "no second save";
    EXPECT_TRUE(player->paused()) << "the game waits for the player to return to it";
    runTask(player->resumeFromMenu());
    EXPECT_TRUE(tickUntil(*player, [&] { return !player->paused(); }));
}

} // namespace
} // namespace quorhost::testing
