#include "NuzlockeSessionFixture.hpp"

#include "PrylRuntime/saves/BatterySaveTracker.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"

#include "VeskCore/tests/RecoveryCartridge.hpp"

#include "Platform/Digest.hpp"

#include <chrono>
#include <functional>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using Invalid = prylcore::NuzlockeNativeEventError;

using NuzlockeRecovery = NuzlockeSessionTest;

TEST_F(NuzlockeRecovery, refusesCheckpointsAndIdentitiesThatDoNotBelong)
{
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
    auto altered = checkpoint;
    altered.rngState ^= 1;
    auto otherCartridge = checkpoint;
    otherCartridge.rom = std::string(40, 'f');
    auto otherSeed = checkpoint;
    otherSeed.seed[0] ^= 1;

    struct Refusal {
        const char* name;
        prylcore::NuzlockeNativeCheckpoint checkpoint;
        Bytes deadIdentities;
        bool notReady; // else the bridge's refusal
    };
    // The test cartridge has no save routine to rebuild with, so even its own checkpoint is refused natively.
    const Refusal refusals[] = {
        { "a cartridge without the game's save routine", checkpoint, Bytes(18, 0), false },
        { "17 bytes of dead identities", checkpoint, Bytes(17, 0), false },
        { "589,833 bytes of dead identities", checkpoint, Bytes(589'833, 0), false },
        { "a checkpoint altered after parsing", altered, {}, false },
        { "a checkpoint of another cartridge", otherCartridge, {}, true },
        { "a checkpoint of another run", otherSeed, {}, true },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        for (const bool held : { false, true }) {
            const auto attempt = [&] {
                if (held)
                    run(session->projectNuzlockeHeldSave(refusal.checkpoint, refusal.deadIdentities));
                else
                    run(session->recoverNuzlockeCheckpoint(refusal.checkpoint, refusal.deadIdentities));
            };
            if (refusal.notReady)
                EXPECT_EQ(
                    errorOf<EmulatorError>(attempt), EmulatorError(EmulatorError::Case::nuzlockeNotReady));
            else
                EXPECT_EQ(errorOf<Invalid>(attempt), Invalid(Invalid::Case::invalid));
            EXPECT_EQ(run(session->pendingNuzlockeEvent(identity.generation)), event)
                << "the game still waits";
        }
    }
}

// The run on the recovery cartridge, whose save routines rebuild a checkpoint's save.
class NuzlockeRecoveryCartridge : public NuzlockeSessionTest {
protected:
    const Bytes& runROM() const override
    {
        static const Bytes& rom = []() -> const Bytes& {
            const auto& image = veskcore::testing::recoveryRom();
            veskcore::addRandomizerProfile(runrules::randomProfileOf(platform::sha1(image)));
            return image;
        }();
        return rom;
    }
};

TEST_F(NuzlockeRecoveryCartridge, TheAcceptedHeldSaveBecomesTheGamesSaveAndTheBatteryTrackersBaseline)
{
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
    const auto projected = run(session->projectNuzlockeHeldSave(checkpoint, {}));
    run(session->applyNuzlockeRecoveryBaseline(
        event, checkpoint, projected, platform::sha256Hex(projected.image)));
    EXPECT_EQ(run(session->captureSaveCandidate(identity.generation)).bytes, projected.image);

    run(session->acknowledgeNuzlockeEvent(event, true));
    const auto acknowledgedAt = run(session->cartridgeIdentity()).lastFrameSequence.value_or(0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return run(session->cartridgeIdentity()).lastFrameSequence.value_or(0)
            > acknowledgedAt + 2 * BatterySaveTracker::quietFrames;
    }));
    EXPECT_FALSE(session->pendingBatterySave()) << "the baseline is not a new battery save";
}

// The run on a recovery cartridge whose routine before the save never returns, as a broken game's may not.
class StuckRecoveryCartridge : public NuzlockeSessionTest {
protected:
    const Bytes& runROM() const override
    {
        static const Bytes& rom = []() -> const Bytes& {
            const auto& image = veskcore::testing::recoveryRom({ .spins = true });
            veskcore::addRandomizerProfile(runrules::randomProfileOf(platform::sha1(image)));
            return image;
        }();
        return rom;
    }

    // Rebuilds a wild battle's held save, which never ends, until the session's watch finds the game stuck;
    // the exit status tells which step failed (0: none).
    int rebuildAStuckSave()
    {
        stageWildBattle();
        const auto event = raise(runrules::requestBattleStart);
        const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
        auto rebuilding = session->projectNuzlockeHeldSave(checkpoint, {});
        if (!testsupport::waitUntil(
                [&] { return session->abandonIfUnresponsive(); }, std::chrono::seconds(120)))
            return 1;
        try {
            testsupport::runTask(std::move(rebuilding));
            return 2;
        } catch (const EmulatorError& error) {
            return error == EmulatorError(EmulatorError::Case::stopped) ? 0 : 3;
        }
    }
};

// The thread stuck in the rebuild spins on until its process ends, so the case runs in a child of its own.
TEST_F(StuckRecoveryCartridge, aRebuildThatNeverEndsIsFoundStuckAndAnsweredAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prylruntime::heldthreads::endProcess(rebuildAStuckSave()), ::testing::ExitedWithCode(0), "");
}

} // namespace
