/*
 * Drives a private edit of the running game through its idle proof, its save and its closing, and
 * checks what may happen around it. The fixture pauses the game, reserves its input and opens a
 * scope holding that reservation; the tests then hand scope and reservation together to the
 * player. The parameterised cases bring in a rival hold after the idle proof has been asked for
 * and expect it to fail. Closing the scope ends the reservation and frees the game for another
 * edit.
 */
#include "QuorHost/tests/PlayerWorldCartridgeFixture.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <functional>
#include <stop_token>
#include <vector>

namespace quorhost::testing {
namespace {

using testsupport::runTask;

// Compared in full, so a change of wording in the model fails seven of the nine hold cases below.
const std::string busyText = "This character changed or became busy. Nothing else will be applied.";

// A private edit's first steps on the running world cartridge: the game paused, its input reserved and the
// scope in force for a task `stop` stops.
class PlayerAdminScopeTest : public PlayerAutosaveOnWorldCartridge {
public:
    // The competing holds below reach the model and its hub.
    using PlayerAutosaveOnWorldCartridge::hub;
    using PlayerAutosaveOnWorldCartridge::player;

    void SetUp() override
    {
        auto scripted = std::make_unique<ScriptedFerry>(log);
        // Taken before the move, which leaves `scripted` empty; `ferry` owns the object from then
        // on.
        travel = scripted.get();
        ferry = std::move(scripted);
        PlayerAutosaveOnWorldCartridge::SetUp();
        play();
        runTask(player->session().pause());
        const auto identity = runTask(player->session().cartridgeIdentity());
        // The reservation is asked for under the generation and ROM hash just read from the paused
        // session, so it names the very load being edited.
        reservation = runTask(player->session().reserveInput(identity.generation, identity.romSHA1));
        scope = player->openAdminNativeScope(stop.get_token());
        scope->reservation = reservation;
    }

    // The error text `adminIdle` ends with, or none when it proved the game idle.
    std::optional<std::string> idleFailure(std::function<void()> meanwhile = {})
    {
        // The task is created first and awaited only below, so `meanwhile` acts on a proof already
        // asked for rather than on the state before the call.
        auto idle = player->adminIdle(*player->ownedCartridge(), scope, reservation);
        if (meanwhile)
            meanwhile();
        try {
            // Assigned only when the task finishes; a throw leaves `proven` empty, which the hold
            // cases check.
            proven = runTask(std::move(idle));
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::nullopt;
    }

    ScriptedFerry* travel = nullptr;
    // Its token goes into the scope during SetUp, so a stop requested later by a case reaches an
    // edit already under way.
    std::stop_source stop;
    prylruntime::Reservation reservation;
    std::shared_ptr<AdminNativeScope> scope;
    std::optional<AdminIdleGame> proven;
};

TEST_F(PlayerAdminScopeTest, AnIdleGameIsProvenOnlyAfterItsFramesStayTheSame)
{
    // The baseline for the frame count: if it reads 100, the proof has to end at 129 or later.
    const auto before = runTask(player->session().captureReservedMemory(reservation));
    ASSERT_EQ(idleFailure(), std::nullopt);
    // A freshly prepared observer counts stable frames from one: 29 frames stepped at the least.
    EXPECT_GE(proven->snapshot.frameSequence, before.frameSequence + 29);
    EXPECT_TRUE(proven->autoSave.latestIdle());
    player->closeAdminNativeScope(scope);
    EXPECT_FALSE(reservation->isActive());
}

TEST_F(PlayerAdminScopeTest, WhileAnEditHoldsTheGameTheMenuStaysAndNoCharacterSwitchProceeds)
{
    runTask(player->setMenuPresented(true));
    // Both ways out of the menu are tried, and neither throws: the menu simply stays up.
    runTask(player->resumeFromMenu());
    runTask(player->setMenuPresented(false));
    EXPECT_TRUE(player->menuPresented());
    try {
        runTask(player->parkForProfileSwitch());
        // Reached only if nothing was thrown; it records the failure and lets the remaining checks
        // run.
        ADD_FAILURE() << "the character switch went ahead";
    } catch (const prylruntime::EmulatorError& error) {
        EXPECT_STREQ(error.what(), "Finish the private edit save before changing characters.");
    }
    EXPECT_TRUE(player->loaded());

    player->closeAdminNativeScope(scope);
    // The same call that had no effect above now lifts the menu, which shows that the open scope
    // was what kept it.
    runTask(player->resumeFromMenu());
    EXPECT_FALSE(player->menuPresented());
}

TEST_F(PlayerAdminScopeTest, AnEditsSaveTheServiceDoesNotHoldIsKeptForRetry)
{
    scope->applied = true;
    std::optional<std::string> failure;
    try {
        runTask(player->finishAdminSave(*player->ownedCartridge(), scope, reservation));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Signed out, nothing reaches the service, though the game did save on the device: a retry only has to
    // synchronise that save.
    EXPECT_EQ(failure, "The edit is retained, but the completed save still needs synchronization.");
    ASSERT_TRUE(scope->completedSaveDigest);
    ASSERT_TRUE(storedBattery());
    // Ties the digest kept in the scope to the image actually stored on the device, so a retry has
    // a save to refer to.
    EXPECT_EQ(quorhosttests::savedGameDigest(storedBattery()->image), *scope->completedSaveDigest);
    EXPECT_FALSE(player->autosaving());
}

struct CompetingHold {
    const char* name;
    std::function<void(PlayerAdminScopeTest&)> take;
    // None: the revoked reservation is what the session refuses first.
    std::optional<std::string> failure;
};

// Each case runs on a fresh fixture with its own SetUp, so no hold has to be undone.
class PlayerAdminScopeHoldTest : public PlayerAdminScopeTest,
                                 public ::testing::WithParamInterface<CompetingHold> { };

TEST_P(PlayerAdminScopeHoldTest, AnythingElseTakingHoldOfTheGameStopsTheEdit)
{
    const auto failure = idleFailure([this] { GetParam().take(*this); });
    ASSERT_TRUE(failure) << "the edit went on under " << GetParam().name;
    // Without an expected text any error will do, but the assertion above still demands one.
    if (GetParam().failure)
        EXPECT_EQ(*failure, *GetParam().failure);
    EXPECT_FALSE(proven);
}

INSTANTIATE_TEST_SUITE_P(Holds, PlayerAdminScopeHoldTest,
    ::testing::Values(CompetingHold { "trade preparation",
                          [](PlayerAdminScopeTest& test) { test.hub->tradePreparation = true; }, busyText },
        CompetingHold { "controlled trade gameplay",
            [](PlayerAdminScopeTest& test) { test.hub->controllingGameplay = true; }, busyText },
        CompetingHold { "the window leaving the foreground",
            [](PlayerAdminScopeTest& test) { test.player->windowActivityChanged(false); }, std::nullopt },
        CompetingHold { "a ferry departure",
            [](PlayerAdminScopeTest& test) { test.travel->departureHeld = true; }, busyText },
        CompetingHold { "the ferry source save",
            [](PlayerAdminScopeTest& test) { test.travel->sourcePreparing = true; }, busyText },
        CompetingHold { "the ferry destination picker",
            [](PlayerAdminScopeTest& test) { test.travel->ticketRequest = true; }, busyText },
        CompetingHold { "a regional admission",
            [](PlayerAdminScopeTest& test) { test.travel->regionalTask = true; }, busyText },
        CompetingHold {
            "its task stopped", [](PlayerAdminScopeTest& test) { test.stop.request_stop(); }, busyText },
        CompetingHold { "another edit",
            [](PlayerAdminScopeTest& test) {
                // Closing the fixture's scope ends the reservation the pending proof relies on,
                // and only then can a second scope open.
                test.player->closeAdminNativeScope(test.scope);
                test.player->openAdminNativeScope();
            },
            std::nullopt }),
    [](const auto& info) {
        // GoogleTest allows no spaces in test names: "a ferry departure" becomes
        // "aferrydeparture".
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

TEST_F(PlayerAdminScopeTest, OnlyOneEditHoldsTheGameAtATime)
{
    EXPECT_THROW(player->openAdminNativeScope(), prylruntime::EmulatorError);
    player->closeAdminNativeScope(scope);
    // A closed scope stays refused even though no other edit has taken the game.
    EXPECT_THROW(player->requireAdminNative(*scope), prylruntime::EmulatorError);
    EXPECT_NO_THROW(player->closeAdminNativeScope(player->openAdminNativeScope()));
}

} // namespace
} // namespace quorhost::testing
