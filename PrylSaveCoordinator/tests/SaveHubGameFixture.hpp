#pragma once

#include "SaveHubFixture.hpp"

#include "PrylCore/EmulatorCommand.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <QUrl>

#include <optional>
#include <vector>

namespace savehubtests {

// The save hub of a session that plays the direct-save test cartridge from its stored battery save, which
// the service holds as the player's enrolment. The hub's identity port names the running cartridge.
class SaveHubGameTest : public SaveHubTest {
protected:
    using Bytes = std::vector<std::uint8_t>;
    using Path = platform::NetworkPathStatus;
    using Policy = prylservices::QuorServices::SavePolicy;

    void SetUp() override
    {
        SaveHubTest::SetUp();
        reach(Path::satisfied, Policy::online);
        stored = store
                     ->commit(
                         { prylruntime::BatterySaveImage(rom(), image(5), std::nullopt), 1, 0, std::nullopt })
                     .image;
        testsupport::runTask(session->load(testprofile::cartridgeROM(), stored->bytes()));
        testsupport::runTask(session->resume());
        // The cartridge sets its variables up on its first frames.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return testsupport::runTask(session->cartridgeIdentity()).lastFrameSequence.value_or(0) >= 2;
        }));
        game = { QUuid::createUuid(), rom(), testsupport::runTask(session->cartridgeIdentity()).generation };
        hub = makeHub(gamePorts());
        player = hub->currentAccount();
        if (!enrolled)
            return;
        head = std::get<pryltrade::ServiceSaveReply::Enrolled>(
            testsupport::runTask(hub->requestSave({ pryltrade::ServiceSaveAction::Enroll {
                                     rom(), std::string(32, 'e'), image(5) } }))
                .state)
                   .receipt;
    }

    prylsavecoordinator::SaveTradeCoordinatorPorts gamePorts()
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made = ports();
        made.identity = [this]() -> QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> {
            if (duringIdentity)
                duringIdentity();
            co_return prylsavecoordinator::SaveReconciliationSelection(game);
        };
        return made;
    }

    static const std::string& rom() { return testprofile::romSHA1(); }
    static Bytes image(std::uint32_t counter)
    {
        return savefixtures::gameSave(
            testprofile::saveProfile(), counter, veskcore::directsavecartridge::trainerID);
    }

    // The online session of the running game on `receipt`, as reconciliation admits it.
    prylsavecoordinator::ReconciledSaveSession admitted(const pryltrade::ServiceSaveReceipt& receipt)
    {
        return { game, player, receipt, "session-1", { rom(), game.generation, 1, {} } };
    }

    std::shared_ptr<prylruntime::GameSaveObservation> watch()
    {
        return testsupport::runTask(hub->observeOrdinaryAutosave(game));
    }

    // Starts the ordinary autosave's watch, which needs the service out of the way, and admits the session
    // on the service's head over it.
    std::shared_ptr<prylruntime::GameSaveObservation> admitWatched()
    {
        reach(Path::unsatisfied, Policy::offline);
        auto watching = watch();
        reach(Path::satisfied, Policy::online);
        hub->setAdmission(admitted(head));
        return watching;
    }

    // Starts the game's Gen-3 save through its own menu; it saves the counter after `heldCounter`.
    void startGen3Save(std::uint32_t heldCounter)
    {
        namespace directsave = veskcore::directsavecartridge;
        testsupport::runTask(session->execute(
            prylcore::RAMWrite(directsave::counterAddress, savefixtures::littleEndian(heldCounter))));
        testsupport::runTask(session->execute(
            prylcore::RAMWrite(directsave::saveModeAddress, { directsave::savesThirdGeneration })));
        testsupport::runTask(session->execute(
            prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys::quorDirectSave, 1) }, 1)));
    }

    // The game saves through its own menu after the stored save; the watch sees the save complete.
    prylruntime::CompletedGameSave saveInGame(const prylruntime::GameSaveObservation& watching)
    {
        startGen3Save(5);
        std::optional<prylruntime::CompletedGameSave> completed;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            completed = watching.latestCompletion();
            return completed.has_value();
        }));
        return completed.value();
    }

    // Pauses the game once its battery holds the save and acknowledges what it captured, as the player
    // model does when it stores it.
    void storeAndPause()
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return session->pendingBatterySave().has_value(); }));
        testsupport::runTask(session->pause());
        testsupport::runTask(
            session->acknowledgeBatterySave(session->pendingBatterySave()->image.digest(), game.generation));
        if (const std::optional<prylruntime::CompletedGameSave> completed = session->pendingCompletedSave())
            testsupport::runTask(session->acknowledgeCompletedSave(completed->image.digest, game.generation));
    }

    // The hub's ordinary save journal, opened as a second process would.
    prylsavecoordinator::OrdinarySaveJournal journal() const
    {
        return prylsavecoordinator::OrdinarySaveJournal(QUrl::fromLocalFile(
            QString::fromStdString((support.path() / "Tellurim" / "OnlineSaves").string()))
                                                            .toString()
                                                            .toStdString());
    }

    // Journals an upload of `bytes` on `base` for the session's account.
    void journalUpload(const pryltrade::ServiceSaveReceipt& base, const Bytes& bytes)
    {
        journal().prepare(pryltrade::ServiceSaveIntent(base, std::string(32, 'f'), bytes,
                              pryltrade::ServiceSaveProvenance::make(game.token, game.generation, 600,
                                  QUuid::createUuid(), std::string(64, 'd'), 6)),
            pryltradestorage::OrdinarySaveOwner::make(base.scope.accountID, player.origin, player.pathPrefix),
            std::nullopt);
    }

    // Whether the service holds the stored save as the player's enrolment; set before SetUp.
    bool enrolled = true;
    // Runs while the hub waits for its identity port.
    std::function<void()> duringIdentity;
    std::optional<prylruntime::BatterySaveImage> stored;
    prylsavecoordinator::SaveReconciliationSelection game;
    prylsavecoordinator::SaveReconciliationAccount player;
    pryltrade::ServiceSaveReceipt head;
};

} // namespace savehubtests
