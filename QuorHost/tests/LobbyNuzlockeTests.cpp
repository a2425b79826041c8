#include "LobbyFixture.hpp"

#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/nuzlocke/NuzlockeLobbyRecovery.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"
#include "PrylRuntime/session/WatchedGame.hpp"
#include "PrylRuntime/tests/NuzlockeSessionFixture.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "VeskCore/tests/RecoveryCartridge.hpp"

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

class LobbyNuzlockeTest : public LobbyTest {
protected:
    void SetUp() override
    {
        environment.nuzlockeRecovery = recoveryRunner();
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        library->add(ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
        run(lobby().create("Misty", ServiceGameRegion::kanto, true));
        ASSERT_TRUE(lobby().selected()) << lobby().message();
        misty = *lobby().selected();
    }

    // A recovery that records what it was handed and settles the run on the service when the test says.
    virtual NuzlockeRecoveryRunner recoveryRunner()
    {
        return [this](QuorNuzlockeRecoveryContext context, std::filesystem::path folder,
                   NuzlockeRecoveryCartridge cartridge) -> QCoro::Task<> {
            recoveries.push_back(folder);
            cartridges.push_back(std::move(cartridge));
            EXPECT_TRUE(context.isCurrent());
            EXPECT_EQ(context.authorization.profile().id, misty.id);
            if (settles)
                fake.settleRecovery(misty.id);
            co_return;
        };
    }

    std::size_t joins() const
    {
        auto actions = accountActions();
        return static_cast<std::size_t>(std::count(actions.begin(), actions.end(), "join"));
    }

    void endTheRun(bool recoveryPending)
    {
        fake.endRun(misty.id, recoveryPending);
        run(lobby().refreshAccountAvailability());
        lobby().setSelected(lobby().profiles().front());
        ASSERT_TRUE(lobby().selected()->runEnded());
    }

    prylservices::ServiceGameProfile misty;
    std::vector<std::filesystem::path> recoveries;
    std::vector<NuzlockeRecoveryCartridge> cartridges;
    bool settles = true;
};

TEST_F(LobbyNuzlockeTest, AnEndedRunIsNotJoined)
{
    endTheRun(false);
    run(lobby().joinSelected());
    EXPECT_EQ(
        lobby().message(), "This run has ended. Its final results are preserved; it cannot be resumed.");
    EXPECT_EQ(accountActions().back(), "profile");
    EXPECT_EQ(joins(), 0u);
    EXPECT_TRUE(games.empty());
    EXPECT_FALSE(lobby().busy());
}

TEST_F(LobbyNuzlockeTest, AnEndedRunWithPendingWorkIsFinishedFromTheLobby)
{
    endTheRun(true);
    ASSERT_TRUE(lobby().canRecoverNuzlocke(*lobby().selected()));
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    EXPECT_EQ(lobby().message(), "Final run progress synchronized. This finished run remains read-only.");
    EXPECT_FALSE(lobby().selected()->runRecoveryPending());
    ASSERT_EQ(recoveries.size(), 1u);
    auto digest = characterScopeDigest(*lobby().server(), lobby().login()->account, misty.id);
    EXPECT_EQ(
        recoveries[0], folder() / "support" / "Tellurim" / "GameProfiles" / digest / "Tellurim" / "Nuzlocke");
    // Nothing waits any more.
    EXPECT_FALSE(lobby().canRecoverNuzlocke(*lobby().selected()));
}

// The recovery asks for the character's cartridge after its own waits: a lobby gone by then gives none.
TEST_F(LobbyNuzlockeTest, TheCartridgeOfARecoveryWhoseLobbyIsGoneIsRefused)
{
    endTheRun(true);
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    ASSERT_EQ(cartridges.size(), 1u);
    closeLobby();
    EXPECT_THROW(run(cartridges[0]()), prylnetwork::ServiceProfileError);
}

TEST_F(LobbyNuzlockeTest, ARecoveryTheServiceHasNotConfirmedSaysSo)
{
    endTheRun(true);
    settles = false;
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    EXPECT_EQ(lobby().message(),
        "Final run synchronization is not confirmed yet. Refresh this character; do not create a replacement "
        "run.");
}

TEST_F(LobbyNuzlockeTest, WithoutARecoveryInThisBuildNothingIsSent)
{
    endTheRun(true);
    environment.nuzlockeRecovery = nullptr;
    QuorProfileLobbyModel plain(environment);
    run(plain.start(true));
    monitor->report(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return plain.online() && !plain.busy(); }));
    plain.setSelected(plain.profiles().front());
    auto before = fake.requests().size();
    run(plain.recoverEndedNuzlocke(*plain.selected()));
    EXPECT_EQ(plain.message(),
        "Final-save recovery needs an update with full Nuzlocke recovery support. Your finished run is "
        "preserved.");
    EXPECT_EQ(fake.requests().size(), before);
}

// The lobby's own recovery over a checkpoint that Misty's run left on a recovery cartridge, which the lobby
// hands the recovery for her region's game.
class LobbyNuzlockeRecoveryGameTest : public LobbyNuzlockeTest {
protected:
    NuzlockeRecoveryRunner recoveryRunner() override { return finishNuzlockeRunRecovery; }

    void TearDown() override
    {
        if (standIn)
            prylfeatures::withdrawNuzlockeCartridgeStandIn(*standIn);
    }

    std::filesystem::path nuzlockeFolder()
    {
        const auto digest = characterScopeDigest(*lobby().server(), lobby().login()->account, misty.id);
        return folder() / "support" / "Tellurim" / "GameProfiles" / digest / "Tellurim" / "Nuzlocke";
    }

    std::filesystem::path recordFile() { return nuzlockeFolder() / "nuzlocke-recovery-v1.json"; }

    // Misty's rules session, opened on the service by her run on this device, which is then gone.
    prylfeatures::NuzlockeBinding openMistysRun()
    {
        run(lobby().joinSelected());
        auto account = prylservices::ServiceAccount::create(games.back()->storage);
        run(account->restore());
        auto owner = QuorNuzlockeRunOwner::create(
            misty, account, nuzlockeFolder(), [] { return true; }, false);
        run(owner->seedBeforeLoad(misty.rom));
        const auto snapshot = run(owner->areaTracker());
        run(lobby().returnToProfiles());
        return prylfeatures::NuzlockeBinding::make(misty.id, snapshot.session.value(), snapshot.seedVersion);
    }

    // The checkpoint of a wild battle's start, taken in a game of `rom` seeded for the run of `binding`.
    static std::pair<prylcore::NuzlockeNativeEvent, prylcore::NuzlockeNativeCheckpoint> checkpointOf(
        const prylruntime::Bytes& rom, const prylfeatures::NuzlockeBinding& binding)
    {
        auto game = std::make_shared<prylruntime::EmulatorSession>(
            false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
        const std::string sha1 = platform::sha1Hex(rom);
        testsupport::runTask(game->load(rom, prylruntime::Bytes(sessiontest::cartridge::saveSize, 0xFF),
            std::nullopt, binding.seed(sha1)));
        const auto identity = testsupport::runTask(game->cartridgeIdentity());
        testsupport::runTask(game->prepareNuzlocke(identity.generation, identity.romSHA1, {}));
        testsupport::runTask(game->resume());
        sessiontest::stageWildBattleRAM(*game);
        sessiontest::putRAM<std::uint8_t>(
            *game, sessiontest::runrules::runRulesRequests, sessiontest::runrules::requestBattleStart);
        std::optional<prylcore::NuzlockeNativeEvent> event;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            event = testsupport::runTask(game->pendingNuzlockeEvent(identity.generation));
            return event.has_value();
        }));
        auto checkpoint = testsupport::runTask(game->captureNuzlockeCheckpoint(event.value()));
        testsupport::runTask(game->unload());
        return { *event, std::move(checkpoint) };
    }

    // Misty's run, played on `rom` as her region's game, ended with the checkpoint of a wild battle's start
    // pending, its rule event recorded and its save not yet rebuilt.
    void leaveAPendingCheckpoint(const prylruntime::Bytes& rom)
    {
        standIn = platform::sha1Hex(rom);
        veskcore::addRandomizerProfile(sessiontest::runrules::randomProfileOf(platform::sha1(rom)));
        prylfeatures::standInNuzlockeCartridge(*standIn,
            { .national = sessiontest::runrules::speciesToNationalOffset,
                .evolutions = sessiontest::runrules::evolutionsOffset,
                .families = 386 - 6 });
        library->cartridges[misty.rom] = rom;
        const auto binding = openMistysRun();
        const auto [event, checkpoint] = checkpointOf(rom, binding);
        prylfeatures::NuzlockeRecoveryStore store(nuzlockeFolder(), misty.id);
        const auto record = store.prepare(binding, nuzlocketest::ownerToken, event, checkpoint, 0, 0, {});
        store.markRulesRecorded(record.checkpointSHA256, 0);
        endTheRun(true);
    }

    // Recovers Misty's run from the lobby, twice, over a game whose full save never returns, then starts
    // another character; the exit status tells which step failed (0: none).
    int recoverARunWhoseGameIsStuck()
    {
        leaveAPendingCheckpoint(veskcore::testing::recoveryRom({ .spins = true }));
        const auto record = readBytes(recordFile());
        const auto& rules = fake.devices().nuzlocke.rules();
        const auto runState = rules.runState(misty.id);
        // A second try meets the game again: the first left nothing in the way of a later one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            testsupport::runTask(
                lobby().recoverEndedNuzlocke(*lobby().selected()), std::chrono::seconds(170));
            if (lobby().message() != std::string(prylruntime::UnresponsiveGameError().what())) {
                std::cerr << "The recovery ended with: " << lobby().message() << "\n";
                return 1;
            }
            if (lobby().busy())
                return 2;
            // Nothing was sealed, sent or settled: the record, the run and the saves stand as before.
            if (readBytes(recordFile()) != record || rules.runState(misty.id) != runState
                || fake.devices().saves.headReceipt(misty.id, misty.rom))
                return 3;
            if (!lobby().selected()->runRecoveryPending() || !lobby().canRecoverNuzlocke(*lobby().selected()))
                return 4;
        }
        const auto joined = games.size();
        createOnService("Brock");
        run(lobby().joinSelected());
        if (games.size() != joined + 1 || !lobby().showingPlayer())
            return 5;
        return 0;
    }

    // The cartridge the run was played on, known to the run rules for the test.
    std::optional<std::string> standIn;
};

// The stuck game's emulator thread is held until the process ends, so the case runs in a child of its own.
TEST_F(LobbyNuzlockeRecoveryGameTest, ARecoveryWhoseGameStopsRespondingSaysSoAndLeavesTheRunAsItWas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prylruntime::heldthreads::endProcess(recoverARunWhoseGameIsStuck()),
        ::testing::ExitedWithCode(0), "");
}

// The same pending checkpoint on the sound cartridge: its rebuilt save reaches the service and the record
// is retired.
TEST_F(LobbyNuzlockeRecoveryGameTest, ARecoveryOverASoundGameSendsTheRebuiltSave)
{
    leaveAPendingCheckpoint(veskcore::testing::recoveryRom());
    run(lobby().recoverEndedNuzlocke(*lobby().selected()));
    EXPECT_FALSE(lobby().busy());
    EXPECT_TRUE(fake.devices().saves.headReceipt(misty.id, misty.rom)) << lobby().message();
    EXPECT_FALSE(prylfeatures::NuzlockeRecoveryStore(nuzlockeFolder(), misty.id).current());
}

TEST_F(LobbyNuzlockeTest, NuzlockeCreationFollowsTheServersFlags)
{
    EXPECT_TRUE(lobby().nuzlockeCreationAvailable("kanto"));
    // The fake offers no replacement-rules runs.
    EXPECT_FALSE(lobby().nuzlockeCreationAvailable("kanto-radical"));
}

// A server that offers runs, but not for the region chosen, is not said to offer none yet: the sheet says
// where it does, or that it does only where no new character may start now.
TEST_F(LobbyNuzlockeTest, ARegionWithoutRunsSaysWhereTheServerOffersThem)
{
    const std::string notOffered
        = "Iron Man Randomizer Nuzlocke is not offered for Kanto \u00B7 Radical Red 4.1 on this server.";
    EXPECT_EQ(lobby().nuzlockeUnavailableText("kanto-radical"),
        notOffered + " It is offered for regions this server does not open for new characters now.");

    fake.openReplacementRegions(false);
    run(lobby().refreshAccountAvailability());
    EXPECT_EQ(lobby().nuzlockeUnavailableText("kanto-radical"),
        notOffered
            + " Choose Classic Kanto \u00B7 FireRed 1.0, Classic Johto \u00B7 Liquid Crystal or Classic "
              "Hoenn "
              "\u00B7 Emerald to play one.");
}

} // namespace
} // namespace quorhost::testing
