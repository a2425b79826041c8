#include "QuorHost/ferry/QuorFerryNativeBoot.hpp"
#include "QuorHost/player/DrivenInput.hpp"
#include "QuorHost/support/DriverBatch.hpp"

#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylRuntime/session/StillFrame.hpp"

#include <QCoro/QCoroTimer>
#include <QUuid>

#include <algorithm>

namespace quorhost {

namespace {

using prylferry::FerryError;

constexpr std::uint64_t frameWindow = 40'000;

// A fresh random token naming this boot's cartridge to the continue driver.
prylcore::Uuid newCartridgeToken()
{
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    prylcore::Uuid token {};
    std::copy(bytes.begin(), bytes.end(), token.begin());
    return token;
}

std::vector<std::uint8_t> littleEndian(std::uint32_t value)
{
    return { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) };
}

} // namespace

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::drive(std::shared_ptr<Boot> run)
{
    if (run->candidate) {
        run->lineage = prylfeatures::lineageText(littleEndian(run->candidate->lineage));
        run->identity
            = pryltrade::TradeDeliveryIdentity(m_romSHA1, run->lineage, newCartridgeToken(), run->generation);
        run->continueDriver.emplace(*run->identity, run->firstFrame, run->candidate->generation);
    }

    while (true) {
        guard(*run);
        const prylruntime::ReservedEmulatorSnapshot& snapshot = *run->snapshot;
        m_diagnostic["step"] = "native-input";
        m_diagnostic["frame"] = std::to_string(snapshot.frameSequence);
        if (!m_reservation || !m_reservation->isActive() || snapshot.generation != run->generation
            || snapshot.romID != m_romSHA1 || snapshot.frameSequence < run->firstFrame
            || snapshot.frameSequence - run->firstFrame >= frameWindow)
            throw FerryError(FerryError::Case::scopeChanged);
        if (const auto battery = m_session->pendingBatterySave())
            co_return co_await complete(run, *battery);

        std::optional<prylruntime::GuardedInputBatch> batch;
        if (run->waitingForEvidence) {
            batch = prylruntime::stillFrame(snapshot, run->previousGuards);
        } else if (run->continueDriver && run->identity) {
            const auto action = run->continueDriver->next(
                snapshot.memory, run->generation, snapshot.romID, snapshot.frameSequence, *run->identity);
            if (const auto* input = std::get_if<prylfeatures::FireRedContinueInput>(&action)) {
                batch = batchOf(*input);
            } else {
                // In the overworld: the continued game is now made to save by itself.
                run->continueDriver.reset();
                run->planner.emplace(*run->reader, run->generation, snapshot.romID, run->lineage,
                    run->candidate->generation, snapshot.frameSequence, std::nullopt);
                continue;
            }
        } else if (run->planner) {
            const auto action = run->planner->next(
                snapshot.memory, run->generation, snapshot.romID, snapshot.frameSequence);
            if (const auto* input = std::get_if<prylfeatures::FireRedAutoSaveInput>(&action)) {
                batch = batchOf(*input);
            } else {
                run->waitingForEvidence = true;
                batch = prylruntime::stillFrame(snapshot, run->previousGuards);
            }
        } else {
            throw FerryError(FerryError::Case::scopeChanged);
        }

        run->previousGuards = batch->expectations();
        // A save the game finished during the batch holds it: the next turn looks at that save.
        run->snapshot = co_await advanceOrSeePendingSave(*m_session, std::move(*batch), m_reservation);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

QCoro::Task<prylruntime::CompletedGameSave> QuorFerryNativeDestination::complete(
    std::shared_ptr<Boot> run, prylruntime::CompletedBatterySave battery)
{
    const std::optional<prylruntime::CompletedGameSave> completion = run->observation->latestCompletion();
    const bool continues = run->candidate && completion
        && completion->image.generation == run->candidate->generation + 1
        && completion->previousDigest == run->candidate->digest;
    if (!completion || completion->sessionGeneration != run->generation
        || completion->frameSequence <= run->firstFrame || completion->frameSequence > battery.frameSequence
        || completion->image.bytes != battery.image.bytes() || !continues)
        throw FerryError(FerryError::Case::invalidResponse);

    m_pending = *completion;
    m_pendingBattery = battery;
    co_await m_session->pause();
    run->observation->cancel();
    // Forgotten, not cancelled: the cartridge stays held until its seal, and close() unloads it.
    m_reservation = nullptr;
    run->permit->revoke();
    m_active = false;
    co_return *completion;
}

} // namespace quorhost
