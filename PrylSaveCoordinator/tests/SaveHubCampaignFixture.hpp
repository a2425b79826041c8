#pragma once

#include "SaveHubGameFixture.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace savehubtests {

// Expects `call` to fail with the hub's error `expected`.
inline void expectHubFailure(
    prylsavecoordinator::SaveReconciliationError::Case expected, const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const prylsavecoordinator::SaveReconciliationError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

// The game hub of SaveHubGameTest whose presence really connects for the running cartridge, so that the
// hub admits sessions of its own, and the saves of a new trainer the player may start in the cartridge.
// Every status text the hub shows is kept in `statuses`.
class SaveHubCampaignTest : public SaveHubGameTest {
protected:
    using Selection = prylsavecoordinator::SaveReconciliationSelection;
    static constexpr std::uint32_t newTrainer = 0x00070000;

    void SetUp() override
    {
        presenceROMs = { rom() };
        SaveHubGameTest::SetUp();
        hub = makeHub(campaignPorts());
        hub->onStatus = [this](const std::string& text) { statuses.push_back(text); };
    }

    prylsavecoordinator::SaveTradeCoordinatorPorts campaignPorts()
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made = gamePorts();
        made.connect = [this](Selection selection) -> QCoro::Task<> {
            services->presence()->setGame(selection.romSHA1, selection.generation);
            co_return;
        };
        return made;
    }

    // Admits, through reconciliation, a session on the service's head over a running watch.
    std::shared_ptr<prylruntime::GameSaveObservation> admitOnline()
    {
        reach(Path::unsatisfied, Policy::offline);
        auto watching = watch();
        reach(Path::satisfied, Policy::online);
        hub->setAdmission(
            testsupport::runTask(hub->reconciliation().beginEnrolledSave(head, game, player, *stored)));
        EXPECT_TRUE(hub->canStartOrdinaryAutosave(game.token, rom()));
        return watching;
    }

    // The trainer ID's four bytes in memory order, as save lineages name a trainer.
    static std::string lineageOf(std::uint32_t trainer)
    {
        std::string hex;
        for (const std::uint8_t byte : savefixtures::littleEndian(trainer)) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        return hex;
    }

    // What the autosave sampler reports of a new game of `trainer` standing in the overworld.
    prylfeatures::GameAutoSaveSample newGameSample(std::uint32_t trainer = newTrainer) const
    {
        prylfeatures::GameAutoSaveSample sample;
        sample.identity = { game.generation, rom(), lineageOf(trainer) };
        sample.newGame = true;
        return sample;
    }

    // Leaves a battery on the device that is no save of the cartridge: a new campaign starts fresh.
    void storeNoSave()
    {
        stored = store
                     ->commit({ prylruntime::BatterySaveImage(rom(), Bytes(131072, 0xFF), std::nullopt),
                         game.generation, 0, stored->digest() })
                     .image;
    }

    // The game saves through its own menu as `trainer` with save counter `counter`, the one after the
    // flash's: the battery save it
    // wrote, once the watch saw the save complete, with the game paused and nothing acknowledged yet.
    prylruntime::CompletedBatterySave saveGame(
        const prylruntime::GameSaveObservation& watching, std::uint32_t trainer, std::uint32_t counter)
    {
        namespace directsave = veskcore::directsavecartridge;
        testsupport::runTask(
            session->execute(prylcore::RAMWrite(directsave::saveBlockAddress + directsave::trainerIDOffset,
                savefixtures::littleEndian(trainer))));
        startGen3Save(counter - 1);
        std::optional<prylruntime::CompletedGameSave> completed;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            completed = watching.latestCompletion();
            return completed && completed->image.generation == counter;
        }));
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const std::optional<prylruntime::CompletedBatterySave> pending = session->pendingBatterySave();
            return pending && completed && pending->image.bytes() == completed->image.bytes;
        }));
        testsupport::runTask(session->pause());
        return session->pendingBatterySave().value();
    }

    // Stores the battery save over the stored one, as the player model does after the hub's check, and
    // acknowledges it.
    void commit(const prylruntime::CompletedBatterySave& save)
    {
        prylruntime::CompletedBatterySave onDevice = save;
        onDevice.previousDigest = stored->digest();
        stored = store->commit(onDevice).image;
        testsupport::runTask(session->acknowledgeBatterySave(save.image.digest(), game.generation));
        if (const std::optional<prylruntime::CompletedGameSave> completed = session->pendingCompletedSave())
            testsupport::runTask(session->acknowledgeCompletedSave(completed->image.digest, game.generation));
    }

    std::filesystem::path replacements() const
    {
        return support.path() / "Tellurim" / "CampaignReplacements";
    }
    // The files directly in `folder`, none when it is missing.
    static std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> found;
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.is_regular_file())
                    found.push_back(entry.path());
        return found;
    }

    std::vector<std::string> statuses;
};

} // namespace savehubtests
