#pragma once

#include "ControlledGameFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"
#include "tests/support/RunTask.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace prylsavecoordinator::controlledtests {

using State = ControlledTradeGameplay::State;

// The emulator session as the driver's ports see it, running the scripted game: a frame runs on every
// poll's pause and on every frame of a batch, each published to the latest frame channel; the clock
// moves only when a test says so (`secondsPerPause`).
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
    std::function<void()> onReserve;
    std::function<void()> onCapture;

    void runFrame(prylruntime::NativeFrameProgression progression)
    {
        const auto event = held.frame(progression);
        if (channel)
            channel->publish(
                std::get<prylruntime::NativeFrameObservationEvent::Frame>(event.value).capture, progression);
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
            const auto frames = batch.script().totalFrames() - framesShort;
            for (std::uint32_t frame = 0; frame < frames; ++frame)
                runFrame(prylruntime::NativeFrameProgression::reserved);
            co_return held.snapshot();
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
            prylfeatures::tradetest::sessionFor(held.game.profile), ports());
        made->onChange = [this](State state) { states.push_back(state); };
        return made;
    }

    ControlledTradeGameplay::Lease prepare(ControlledTradeGameplay& gameplay)
    {
        return testsupport::runTask(gameplay.prepare(held.identity(), TradeGame::initialCounter));
    }

    std::vector<State> states;
};

} // namespace prylsavecoordinator::controlledtests
