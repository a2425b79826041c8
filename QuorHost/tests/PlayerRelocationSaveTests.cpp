// The save after a geography repair: the model drives the game's own save menu under its own input, idles
// the game once the menu is done until its save reaches the battery, proves that save to be the admitted
// session's next one and stores and admits it. One runs at a time, and a save it cannot prove still reaches
// the device.

#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

#include "PrylRuntime/session/StillFrame.hpp"
#include "PrylSaveCoordinator/tests/GameplayFailure.hpp"

namespace quorhost::testing {
namespace {

using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::ReconciledSaveSession;
using prylsavecoordinator::controlledtests::gameplayFailure;

constexpr const char* relocating = "Returning to Johto and saving your progress…";

class PlayerRelocationSaveTest : public PlayerOnlineWorldTest {
protected:
    Bytes deviceSave() const override { return earlierPlaySave(); }

    // The hub's own watch on the game's completed saves, against which it admits them.
    std::shared_ptr<prylruntime::GameSaveObservation> hubWatch()
    {
        const auto& selection = admitted().selection;
        auto& saveHub = const_cast<SaveHubCompanion&>(player->saveHub());
        return testsupport::runTask(
            saveHub.observeOrdinaryAutosave(selection.token, selection.romSHA1, selection.generation));
    }

    // The game's save counter in the save stored on the device.
    std::uint32_t storedCounter() const
    {
        const auto stored = storedBattery();
        EXPECT_TRUE(stored.has_value()) << "nothing was stored on the device";
        return stored ? worldprofile::saveProfile().validate(stored->image.bytes()).generation : 0;
    }

    // Whether playback was reconciled since `lifecycle`, counting reconciliations already queued.
    bool reconciledSince(std::uint64_t lifecycle)
    {
        QCoreApplication::sendPostedEvents();
        return player->lifecycleGeneration() != lifecycle;
    }
};

TEST_F(PlayerRelocationSaveTest, TheGameSavesAsTheAdmittedSessionsNextSaveAndASecondSaveMeanwhileIsRefused)
{
    const ReconciledSaveSession session = admitted();
    ASSERT_EQ(session.head.counter, 1u);
    const auto watch = hubWatch();

    // The save runs until its first wait, the reservation of the game.
    auto first = player->saveLiquidCrystalRelocation(session, watch);
    EXPECT_TRUE(player->geographySaveInProgress());
    EXPECT_EQ(gameplayFailure(player->saveLiquidCrystalRelocation(session, watch)), GameplayCase::busy);
    EXPECT_TRUE(player->geographySaveInProgress()) << "the refused save cleared the running one's flag";
    testsupport::runTask(std::move(first));

    EXPECT_FALSE(player->geographySaveInProgress());
    EXPECT_TRUE(shown(relocating));
    EXPECT_FALSE(player->session().pendingBatterySave());
    EXPECT_EQ(storedCounter(), 2u) << "the game's own next save is on the device";
    EXPECT_EQ(headRevision(), 2) << "and with the service";
    ASSERT_TRUE(hub().admission());
    EXPECT_EQ(hub().admission()->head.counter, 2u);
    EXPECT_EQ(hub().admission()->selection, session.selection);
    EXPECT_TRUE(leftAlone(false)) << "the game was let go";
}

// A watch the running game reports to never saw the save complete: nothing proves the battery save, which the
// failed relocation still hands to the device, and the hub, proving it on its own watch, admits it.
TEST_F(PlayerRelocationSaveTest, ASaveNothingProvesFailsAndIsStillStoredOnTheDevice)
{
    const ReconciledSaveSession session = admitted();
    const auto unreported = std::make_shared<prylruntime::GameSaveObservation>(session.selection.generation,
        session.selection.romSHA1, std::make_shared<prylruntime::RAMMutationPermit>());

    EXPECT_EQ(gameplayFailure(player->saveLiquidCrystalRelocation(session, unreported)),
        GameplayCase::invalidSaveProof);

    EXPECT_FALSE(player->geographySaveInProgress());
    EXPECT_TRUE(leftAlone(false)) << "the failed save let go of the game";
    EXPECT_FALSE(player->session().pendingBatterySave());
    EXPECT_EQ(storedCounter(), 2u);
    EXPECT_EQ(headRevision(), 2);
}

// The relocation runs inside the game start that asked for it, which resumes the game itself: a
// reconciliation of the save's own would start the game over under it.
TEST_F(PlayerRelocationSaveTest, TheStoredSaveLeavesResumingTheGameToTheStartThatAskedForIt)
{
    const ReconciledSaveSession session = admitted();
    const auto unreported = std::make_shared<prylruntime::GameSaveObservation>(session.selection.generation,
        session.selection.romSHA1, std::make_shared<prylruntime::RAMMutationPermit>());
    struct Case {
        const char* name;
        std::shared_ptr<prylruntime::GameSaveObservation> watch;
        std::optional<GameplayCase> failure;
    };
    for (const Case& test : { Case { "a save nothing proves", unreported, GameplayCase::invalidSaveProof },
             Case { "a proven save", hubWatch(), std::nullopt } }) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(player->wantsPlayback());
        const std::uint64_t lifecycle = player->lifecycleGeneration();
        const std::int64_t head = headRevision().value_or(0);
        EXPECT_EQ(gameplayFailure(player->saveLiquidCrystalRelocation(admitted(), test.watch)), test.failure);
        EXPECT_EQ(headRevision(), head + 1) << "the save reached the service";
        EXPECT_FALSE(reconciledSince(lifecycle));
    }
}

TEST_F(PlayerRelocationSaveTest, AnotherLoadOrAWatchThatEndedIsRefusedBeforeTheGameIsTouched)
{
    ReconciledSaveSession otherLoad = admitted();
    otherLoad.selection.token = QUuid::createUuid();
    EXPECT_THROW(testsupport::runTask(player->saveLiquidCrystalRelocation(otherLoad, hubWatch())),
        prylsavecoordinator::SaveReconciliationError);
    const auto cancelled = hubWatch();
    cancelled->cancel();
    EXPECT_THROW(testsupport::runTask(player->saveLiquidCrystalRelocation(admitted(), cancelled)),
        prylsavecoordinator::SaveReconciliationError);
    EXPECT_FALSE(player->geographySaveInProgress());
    EXPECT_FALSE(shown(relocating));
    EXPECT_EQ(storedCounter(), 1u);
}

Bytes directSave(std::uint32_t counter)
{
    return savefixtures::gameSave(testprofile::saveProfile(), counter, directsave::trainerID);
}

// A completed battery save of the admitted load, made from frame 100 on, and the save the game was seen to
// complete for it.
struct DrivenSave {
    static constexpr std::uint64_t startFrame = 100;

    prylruntime::CompletedBatterySave battery { prylruntime::BatterySaveImage(
                                                    testprofile::romSHA1(), directSave(5), std::nullopt),
        7, 180, std::nullopt };
    std::optional<prylruntime::CompletedGameSave> completion
        = prylruntime::CompletedGameSave { testprofile::saveProfile().validate(directSave(5)), 7, 170,
              std::nullopt, std::nullopt };
    ReconciledSaveSession session = [] {
        ReconciledSaveSession admitted;
        admitted.selection.generation = 7;
        admitted.head.counter = 4;
        return admitted;
    }();

    // The relocation's proof: the admitted load's next save, driven from `startFrame`.
    bool proves() const
    {
        return provesDrivenSave(
            completion, battery, session.selection.generation, startFrame, session.head.counter + 1u);
    }
};

TEST(DrivenSaveProof, OnlyTheAdmittedLoadsNextSaveCompletedInTheDrivenWindowProvesTheBattery)
{
    ASSERT_TRUE(DrivenSave().completion->image.generation == 5u);
    const std::vector<std::pair<std::string, std::function<void(DrivenSave&)>>> cases {
        { "no completion seen", [](DrivenSave& s) { s.completion.reset(); } },
        { "another load", [](DrivenSave& s) { ++s.completion->sessionGeneration; } },
        { "completed before the save was driven",
            [](DrivenSave& s) { s.completion->frameSequence = DrivenSave::startFrame; } },
        { "completed after the battery save",
            [](DrivenSave& s) { s.completion->frameSequence = s.battery.frameSequence + 1; } },
        { "the admitted head's own counter", [](DrivenSave& s) { s.completion->image.generation = 4; } },
        { "a counter past the next", [](DrivenSave& s) { s.completion->image.generation = 6; } },
        { "other battery bytes",
            [](DrivenSave& s) {
                s.battery.image
                    = prylruntime::BatterySaveImage(testprofile::romSHA1(), directSave(6), std::nullopt);
            } },
    };
    const DrivenSave proven;
    EXPECT_TRUE(proven.proves());
    for (const auto& [name, change] : cases) {
        DrivenSave save;
        change(save);
        EXPECT_FALSE(save.proves()) << name;
    }
    DrivenSave atBattery;
    atBattery.completion->frameSequence = atBattery.battery.frameSequence;
    EXPECT_TRUE(atBattery.proves()) << "a save completed on the battery's own frame";
    DrivenSave wrapped;
    wrapped.session.head.counter = 0xFFFFFFFF;
    wrapped.completion->image.generation = 0;
    EXPECT_TRUE(wrapped.proves()) << "the save counter wraps as the game's 32-bit counter does";
}

TEST(StillFrame, HoldsNoKeyAndGuardsWhatTheLastInputGuardedAsItReadsNow)
{
    std::vector<std::uint8_t> ewram(256 * 1024);
    std::vector<std::uint8_t> iwram(32 * 1024);
    ewram[0x10] = 7;
    ewram[0x11] = 8;
    iwram[0x20] = 5;
    const prylruntime::ReservedEmulatorSnapshot last { 3, testprofile::romSHA1(), 42, 40,
        prylcore::MemorySnapshot(ewram, iwram, nullptr, {}) };
    const std::vector<prylcore::RAMExpectation> guarded { { 0x02000010, { 1, 2 } }, { 0x03000020, { 9 } } };

    const prylruntime::GuardedInputBatch idle = prylruntime::stillFrame(last, guarded);
    EXPECT_EQ(idle.expectedFrameSequence(), 42u);
    EXPECT_EQ(idle.expectations(),
        (std::vector<prylcore::RAMExpectation> { { 0x02000010, { 7, 8 } }, { 0x03000020, { 5 } } }));
    EXPECT_EQ(idle.script(), prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, 1) }, 1));
}

} // namespace
} // namespace quorhost::testing
