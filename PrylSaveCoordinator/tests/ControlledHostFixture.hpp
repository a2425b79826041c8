#pragma once

#include "ControlledGameFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/trade/tests/EvolutionImageFixture.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"
#include "PrylSaveCoordinator/tests/GameplayFailure.hpp"
#include "tests/support/RunTask.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace prylsavecoordinator::controlledtests {

using State = ControlledTradeGameplay::State;

// The emulator session as the driver's ports see it, running the scripted game: a frame runs on every
// poll's pause and on every frame of a batch, each published to the latest frame channel; the game
// answers a batch's keys before its frames run. When the game writes its save, the save watch records it
// and, `batteryLag` frames later, the battery save is pending. The clock moves only when a test says so
// (`secondsPerPause`, `secondsPerBatch`). RAM transactions apply all or nothing, as the session's do.
// The driver reads the game with a cartridge that holds the trade-evolution tables.
struct ControlledHost {
    ControlledGame held;
    SaveReconciliationSelection running { SaveReconciliationSelection::tokenOf(
                                              held.identity().cartridgeToken()),
        held.identity().romSHA1(), TradeGame::generation };
    std::shared_ptr<prylruntime::NativeFrameObservation> channel;
    std::vector<std::shared_ptr<prylruntime::NativeFrameObservation>> channels;
    std::shared_ptr<prylruntime::EmulatorInputReservation> reservation;
    std::optional<prylruntime::CompletedBatterySave> pending;
    std::vector<prylruntime::GuardedInputBatch> batches;
    std::vector<std::shared_ptr<prylruntime::EmulatorInputReservation>> released;
    double clock = 100;
    double secondsPerPause = 0;
    // Frames a batch runs fewer than its script asks for.
    std::uint32_t framesShort = 0;
    // The batch in which the game writes its save runs one frame short.
    bool savingBatchShort = false;
    std::function<void()> onReserve;
    std::function<void()> onCapture;
    double secondsPerBatch = 0;
    // Runs after a batch's frames; may throw as a failed batch does.
    std::function<void()> onAdvance;

    std::shared_ptr<prylruntime::GameSaveObservation> saveWatch;
    std::uint32_t savedCounter = TradeGame::initialCounter;
    // Frames from the game's save until its battery save is pending; none: it never is.
    std::optional<std::uint64_t> batteryLag = 0;
    // The frame the game's latest save becomes a pending battery save, and its bytes.
    std::optional<std::pair<std::uint64_t, std::vector<std::uint8_t>>> batteryDue;
    std::function<void(testsupport::Gen3SaveImage&)> editSave;
    std::function<void(std::vector<std::uint8_t>&)> editBattery;
    std::function<void(ControlledBatteryCommit&)> editCommit;
    // What the session reports pending once a battery save was committed.
    std::function<std::optional<prylruntime::CompletedBatterySave>(prylruntime::CompletedBatterySave)>
        pendingAfterCommit = [](prylruntime::CompletedBatterySave) {
            return std::optional<prylruntime::CompletedBatterySave> {};
        };
    std::vector<ControlledBatteryCommit> commits;
    // The permit of every RAM transaction applied; the receipt may be changed before it is returned.
    std::vector<std::shared_ptr<prylruntime::RAMMutationPermit>> appliedPermits;
    std::function<void(prylruntime::RAMTransactionReceipt&)> editReceipt;
    // Runs once a transaction was applied.
    std::function<void()> onApply;
    // What the cartridge's save memory holds, and whether its flash is still being written.
    std::vector<std::uint8_t> cartridgeSave = saveBytes(TradeGame::initialCounter);
    bool flashBusy = false;
    // Runs as the cartridge's save is captured; may change what the capture hands over.
    std::function<void(prylruntime::RawSaveCandidate&)> onCaptureBattery;

    void runFrame(prylruntime::NativeFrameProgression progression)
    {
        const auto event = held.frame(progression);
        if (channel)
            channel->publish(
                std::get<prylruntime::NativeFrameObservationEvent::Frame>(event.value).capture, progression);
        noteSave();
    }

    // The game's save as the cartridge holds it under `counter`: the save blocks as they stand in memory
    // (block 2 in section 0, block 1 in sections 1 to 4, the PC storage in the rest), with the live party
    // in block 1 as the game copies it there when it saves.
    std::vector<std::uint8_t> saveBytes(std::uint32_t counter)
    {
        const auto& game = held.game;
        const auto memory = game.memory.snapshot();
        const auto& profile = prylruntime::GameSaveProfile::fireRed10();
        const std::uint32_t storage = memory.read32(*game.profile.autoSave.progress.pokemonStorage.pointer());
        const auto party = memory.readBytes(game.profile.party.party, pryltrade::TradePartyImage::partyBytes);
        const std::vector<std::uint8_t> count { memory.read8(game.profile.party.count), 0, 0, 0 };
        return savefixtures::gameSave(
            profile, counter, 0x7F00AB12, 0, [&](testsupport::Gen3SaveImage& image) {
                std::uint32_t address = 0;
                for (std::uint16_t section = 0; section < profile.payloadLengths().size(); ++section) {
                    if (section == 0 || section == 1 || section == 5)
                        address = section == 0 ? game.block2 : section == 1 ? game.block1 : storage;
                    const auto length = profile.payloadLengths()[section];
                    image.setPayload(0, section, 0, memory.readBytes(address, length));
                    address += static_cast<std::uint32_t>(length);
                }
                image.setPayload(0, 1, 52, count);
                image.setPayload(0, 1, 56, party);
                if (editSave)
                    editSave(image);
            });
    }

    // Records a save the game has just written, and its battery save once it is due.
    void noteSave()
    {
        auto& game = held.game;
        const auto counter = game.memory.readWord(game.profile.idle.saveCounter);
        if (counter != savedCounter) {
            savedCounter = counter;
            auto bytes = saveBytes(counter);
            if (saveWatch && saveWatch->isActive())
                saveWatch->observe([&] {
                    return std::optional(prylruntime::CompletedGameSave {
                        prylruntime::GameSaveProfile::fireRed10().validate(bytes), TradeGame::generation,
                        game.sequence, std::nullopt, std::nullopt });
                });
            if (batteryLag)
                batteryDue = std::pair(game.sequence + *batteryLag, std::move(bytes));
        }
        if (batteryDue && game.sequence >= batteryDue->first) {
            auto bytes = std::move(batteryDue->second);
            if (editBattery)
                editBattery(bytes);
            pending = batterySave(std::move(bytes), batteryDue->first);
            batteryDue.reset();
        }
    }

    // A battery save of the held game waiting to be stored, made of `bytes`.
    prylruntime::CompletedBatterySave batterySave(
        std::vector<std::uint8_t> bytes, std::uint64_t frameSequence) const
    {
        return { prylruntime::BatterySaveImage(held.game.profile.sha1, std::move(bytes), std::nullopt),
            TradeGame::generation, frameSequence, std::nullopt };
    }

    ControlledGameplayPorts ports()
    {
        using Reservation = ControlledGameplayPorts::Reservation;
        ControlledGameplayPorts made;
        made.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(running);
        };
        made.prepareGuest = [](pryltrade::TradeDeliveryIdentity) -> QCoro::Task<void> { co_return; };
        made.startObservation = [this](pryltrade::TradeDeliveryIdentity identity)
            -> QCoro::Task<std::shared_ptr<prylruntime::NativeFrameObservation>> {
            channel = std::make_shared<prylruntime::NativeFrameObservation>(
                identity.nativeGeneration(), identity.romSHA1());
            channels.push_back(channel);
            co_return std::shared_ptr(channel);
        };
        made.reserve = [this](pryltrade::TradeDeliveryIdentity identity) -> QCoro::Task<Reservation> {
            reservation = std::make_shared<prylruntime::EmulatorInputReservation>(
                identity.nativeGeneration(), identity.romSHA1());
            if (onReserve)
                onReserve();
            // A copy: QCoro's co_return moves from a non-const lvalue.
            co_return std::shared_ptr(reservation);
        };
        made.capture = [this](Reservation) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
            if (onCapture)
                onCapture();
            co_return held.snapshot();
        };
        made.advance = [this](prylruntime::GuardedInputBatch batch,
                           Reservation) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
            if (batch.expectedFrameSequence() != held.game.sequence
                || !held.game.guardsHold(batch.expectations()))
                throw std::runtime_error("the batch's guards do not hold");
            batches.push_back(batch);
            prylcore::GBAKeys pressed;
            for (const auto& step : batch.script().steps())
                pressed |= step.keys();
            held.game.play(pressed, 0);
            // The save is written as the game answers the batch, before its frames run.
            const bool saving = held.game.memory.readWord(held.game.profile.idle.saveCounter) != savedCounter;
            noteSave();
            const auto frames = batch.script().totalFrames() - (saving && savingBatchShort ? 1 : framesShort);
            for (std::uint32_t frame = 0; frame < frames; ++frame)
                runFrame(prylruntime::NativeFrameProgression::reserved);
            clock += secondsPerBatch;
            if (onAdvance)
                onAdvance();
            co_return held.snapshot();
        };
        made.apply
            = [this](prylcore::GuardedRAMTransaction transaction, ControlledGameplayPorts::Permit permit,
                  Reservation) -> QCoro::Task<prylruntime::RAMTransactionReceipt> {
            auto receipt = permit->whileValid([&] {
                if (!prylfeatures::tradetest::applyTransaction(held.game.memory, transaction))
                    throw std::runtime_error("the transaction's expected bytes do not hold");
                return prylruntime::RAMTransactionReceipt { transaction.id(), TradeGame::generation,
                    held.game.profile.sha1, static_cast<int>(transaction.writes().size()) };
            });
            appliedPermits.push_back(permit);
            if (editReceipt)
                editReceipt(receipt);
            if (onApply)
                onApply();
            co_return receipt;
        };
        made.beginSaveObservation
            = [this](pryltrade::TradeDeliveryIdentity identity, ControlledGameplayPorts::Permit permit)
            -> QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> {
            saveWatch = std::make_shared<prylruntime::GameSaveObservation>(
                identity.nativeGeneration(), identity.romSHA1(), std::move(permit));
            co_return std::shared_ptr(saveWatch);
        };
        made.captureBattery = [this](Reservation) -> QCoro::Task<prylruntime::RawSaveCandidate> {
            prylruntime::RawSaveCandidate candidate { held.game.profile.sha1, TradeGame::generation,
                held.game.sequence, held.game.memory.snapshot(), cartridgeSave, 0, flashBusy, std::nullopt };
            if (onCaptureBattery)
                onCaptureBattery(candidate);
            co_return candidate;
        };
        made.commitBattery = [this](prylruntime::CompletedBatterySave battery, prylruntime::CompletedGameSave,
                                 Reservation) -> QCoro::Task<ControlledBatteryCommit> {
            ControlledBatteryCommit commit { battery, { battery.image, false }, prylcore::Uuid { 7 } };
            if (editCommit)
                editCommit(commit);
            commits.push_back(commit);
            pending = pendingAfterCommit(battery);
            co_return ControlledBatteryCommit(commit);
        };
        made.pendingBattery = [this] { return pending; };
        made.release = [this](Reservation given) -> QCoro::Task<void> {
            released.push_back(given);
            co_return;
        };
        made.now = [this] { return clock; };
        made.wait = [this]() -> QCoro::Task<void> {
            runFrame(prylruntime::NativeFrameProgression::autonomous);
            clock += secondsPerPause;
            co_return;
        };
        return made;
    }

    std::shared_ptr<ControlledTradeGameplay> driver()
    {
        auto made = ControlledTradeGameplay::create(
            prylfeatures::tradetest::evolvingSessionFor(held.game.profile), ports());
        made->onChange = [this](State state) { states.push_back(state); };
        return made;
    }

    ControlledTradeGameplay::Lease prepare(ControlledTradeGameplay& gameplay)
    {
        return testsupport::runTask(gameplay.prepare(held.identity(), TradeGame::initialCounter));
    }

    std::vector<State> states;
};

// The held game checked against the service's copy of the save its cartridge holds.
struct HeldLiveRun {
    std::shared_ptr<HeldLiveTradeBaseline> validate()
    {
        return testsupport::runTask(
            gameplay->validateLiveBaseline(lease, receipt, host.cartridgeSave, account, presence));
    }
    std::optional<ControlledGameplayError::Case> validationFailure()
    {
        return gameplayFailure(
            gameplay->validateLiveBaseline(lease, receipt, host.cartridgeSave, account, presence));
    }

    ControlledHost host;
    std::shared_ptr<ControlledTradeGameplay> gameplay = host.driver();
    ControlledTradeGameplay::Lease lease = host.prepare(*gameplay);
    SaveReconciliationAccount account { 3, "player-1", "https://service.example", "/" };
    pryltrade::ServiceSaveReceipt receipt { { "account-1", "player-1", lease->identity.romSHA1(),
                                                std::string(32, 'b'), lease->identity.lineage() },
        5, platform::sha256Hex(host.cartridgeSave), TradeGame::initialCounter, std::string(32, '5'),
        pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, 4, std::string(64, 'c') };
    prylservices::ServicePresenceContext presence { lease->identity.romSHA1(), TradeGame::generation, 2,
        prylservices::PresenceContext { 9, lease->identity.romSHA1(), "player-1", 3 } };
};

} // namespace prylsavecoordinator::controlledtests
