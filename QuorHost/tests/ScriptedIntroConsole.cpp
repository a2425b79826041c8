#include "QuorHost/tests/ScriptedIntroConsole.hpp"

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylRuntime/session/SessionClock.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"

#include <typeinfo>

namespace quorhost::testing {

// Keeps the latest image, replacing any earlier one. The lock lets a test read the record while
// the console is still running.
void ScriptedConsoleRecord::askedToRestore(std::vector<std::uint8_t> image)
{
    std::lock_guard guard(m_lock);
    m_restoredImage = std::move(image);
}

// Returns a copy made under the lock, so the caller's bytes do not change if another restore is
// asked for. Empty means that no restore request got as far as being recorded.
std::optional<std::vector<std::uint8_t>> ScriptedConsoleRecord::restoredImage() const
{
    std::lock_guard guard(m_lock);
    return m_restoredImage;
}

namespace {

namespace op = prylruntime::sessionoperation;
using prylruntime::EmulatorError;
using prylruntime::InputReservationError;
using prylruntime::SessionOperationResult;
using Game = prylfeatures::savedrivertest::ScriptedIntroGame;

constexpr prylruntime::sessionresult::Completed completed {};
constexpr double frameInterval = 1.0 / 60.0;
constexpr std::int64_t nameFieldBytes = 8;

class Console {
public:
    Console(const prylfeatures::GameProfile& profile, ScriptedFlash flash,
        std::shared_ptr<ScriptedConsoleRecord> record, std::shared_ptr<prylruntime::SessionMailbox> mailbox)
        : m_profile(profile)
        , m_flash(flash)
        , m_record(std::move(record))
        , m_mailbox(std::move(mailbox))
    {
    }

    // Serves requests until the mailbox stops. The game state has no lock of its own, so it must
    // be touched from this loop alone.
    void run()
    {
        for (;;) {
            // While the game plays, the wait gets a deadline one frame ahead so that frames go on
            // without requests. Otherwise there is no deadline, since just a request or a stop can
            // change anything.
            auto work = m_mailbox->work(
                playing() ? std::optional(prylruntime::systemUptime() + frameInterval) : std::nullopt);
            for (auto& request : work.requests) {
                prylruntime::SessionOutcome outcome;
                // Stopping is checked again for each request, because it may begin while an
                // earlier one in the same batch is being served. The remaining requests still get
                // an answer, the stopped error, so their callers are not left waiting.
                if (work.stopping || m_mailbox->isStopping()) {
                    outcome = std::make_exception_ptr(EmulatorError(EmulatorError::Case::stopped));
                } else {
                    try {
                        outcome = std::visit(
                            [this](auto& operation) { return perform(operation); }, request.operation);
                    } catch (...) {
                        // A failed request must not end the loop: guards and operations report
                        // refusal by throwing, and the exception becomes the outcome.
                        outcome = std::current_exception();
                    }
                }
                for (auto& completion : request.completions)
                    completion(outcome);
            }
            if (work.stopping || m_mailbox->isStopping())
                break;
            // The due time is checked because a request can end the wait early; without it, a
            // burst of requests would speed the game up.
            if (playing() && prylruntime::systemUptime() >= m_nextFrame) {
                runFrame(m_playerKeys);
                // The next frame is timed from now, not from the missed due time. After a 50 ms
                // delay one frame runs, not three in a row.
                m_nextFrame = prylruntime::systemUptime() + frameInterval;
            }
        }
        // Holders of the reservation and the watch may outlive this console, so both are cancelled
        // before the mailbox is told that it has finished.
        retireReservation();
        if (m_observation)
            m_observation->cancel();
        m_mailbox->finished();
    }

private:
    // Frames run by themselves: a game is loaded and resumed, nobody holds its input and no save waits.
    bool playing() const { return m_game && !m_paused && !m_reservation && !m_mailbox->hasPendingSave(); }

    // Guards, as the emulator thread checks them.
    void requireLoaded() const
    {
        if (!m_game)
            throw EmulatorError(EmulatorError::Case::notLoaded);
    }
    // The generation grows with each successful load, so a request prepared for an earlier game is
    // refused even when the same ROM is loaded again.
    void requireGeneration(std::uint64_t expected) const
    {
        if (expected != m_generation)
            throw EmulatorError::generationMismatch(expected, m_generation);
    }
    void requireROM(const std::string& expected) const
    {
        if (expected != m_romSHA1)
            throw prylruntime::RAMTransactionError(prylruntime::RAMTransactionError::Case::cartridgeMismatch);
    }
    void requireNoReservation() const
    {
        if (m_reservation)
            throw InputReservationError(InputReservationError::Case::alreadyReserved);
    }
    void requireNoPendingSave() const
    {
        if (m_mailbox->hasPendingSave())
            throw EmulatorError(EmulatorError::Case::pendingSave);
    }
    // Identity of the shared object decides, not its contents. The null check matters: with no
    // reservation held, a null argument would otherwise equal the null member and pass.
    void requireCurrent(const prylruntime::Reservation& reservation) const
    {
        if (!m_game || !reservation || reservation != m_reservation)
            throw InputReservationError(InputReservationError::Case::notCurrent);
    }
    // Cancels before letting go, because the holder shares the object and must see that it has
    // ended. With nothing reserved it does nothing, so callers need not check first.
    void retireReservation()
    {
        if (m_reservation)
            m_reservation->cancel();
        m_reservation.reset();
    }

    // Needs a loaded game; the callers make sure of that through requireCurrent.
    prylruntime::ReservedEmulatorSnapshot snapshot() const
    {
        return { m_generation, m_romSHA1, m_game->sequence(), static_cast<std::uint32_t>(m_game->sequence()),
            m_game->save.memory.snapshot() };
    }

    // One frame in which `keys` are held; the game sees the ones that went down.
    void runFrame(prylcore::GBAKeys keys)
    {
        // With A held for three frames the game receives A, then nothing, then nothing. If B joins
        // in the second frame, that frame passes B alone.
        m_game->play(keys.subtracting(m_heldKeys), 1);
        m_heldKeys = keys;
        m_lastFrame = m_game->sequence();
        const std::uint32_t counter = m_game->memory().readWord(m_profile.idle.saveCounter);
        // A nonzero counter stays in memory on later frames, so the flag limits the write to one
        // per loaded game. For counters read as 0, 0, 1, 1 the save is written in the third frame,
        // with 1.
        if (counter != 0 && !m_saveWritten) {
            m_saveWritten = true;
            writeSave(counter);
        }
    }

    // The game's save reaches the flash: the save watch sees it complete, and the battery save waits.
    void writeSave(std::uint32_t counter)
    {
        const prylruntime::GameSaveProfile& format = *prylruntime::GameSaveProfile::matching(m_romSHA1);
        const std::uint32_t trainerID
            = m_game->memory().readWord(m_game->save.block2 + m_profile.saveBlocks.trainerId);
        const savefixtures::Bytes name
            = m_game->memory().snapshot().readBytes(m_game->save.block2, nameFieldBytes);
        // Save block 2 opens with the player's name, as the introduction wrote it.
        const savefixtures::Bytes written
            = savefixtures::gameSave(format, m_flash == ScriptedFlash::secondSave ? counter + 1 : counter,
                trainerID, 0, [&](testsupport::Gen3SaveImage& image) { image.setPayload(0, 0, 0, name); });
        // The damage below is done to a copy. The completion is validated from the intact bytes,
        // so the watch sees a good save while the battery image differs from it.
        savefixtures::Bytes flash = written;
        // XOR with a nonzero value is sure to change the last byte, whatever it held, and leaves
        // the size alone.
        if (m_flash == ScriptedFlash::strayWriteAfterSave)
            flash.back() ^= 0x5A;
        if (m_flash == ScriptedFlash::halfFlash)
            flash.resize(flash.size() / 2);
        const prylruntime::CompletedGameSave completion { format.validate(written), m_generation,
            m_game->sequence(), std::nullopt, std::nullopt };
        try {
            if (m_observation)
                m_observation->observe([&] { return std::optional(completion); });
        } catch (const prylruntime::RAMTransactionError&) {
            // The watch's permit ended meanwhile: nobody sees the completion, as with the emulator.
        }
        // Done even when no watch is set or its permit has ended, so the battery save does not
        // depend on anyone observing.
        m_mailbox->retainBatterySave({ prylruntime::BatterySaveImage(m_romSHA1, flash, std::nullopt),
            m_generation, m_game->sequence(), std::nullopt });
    }

    // The ROM is checked before anything is unloaded, so a refused ROM leaves the current game as
    // it was. A loaded game starts paused and needs Resume.
    SessionOperationResult perform(op::Load& operation)
    {
        if (operation.rom.sha1() != m_profile.sha1)
            throw prylruntime::SaveError(prylruntime::SaveError::Case::unsupportedROM);
        unload();
        m_game.emplace(m_profile);
        // Frame by frame, the save dialog's messages and the flash write last as in the game.
        m_game->save.settleFrames = 12;
        m_romSHA1 = operation.rom.sha1();
        ++m_generation;
        m_paused = true;
        return completed;
    }
    SessionOperationResult perform(op::Unload&)
    {
        unload();
        return completed;
    }
    // Clears what belongs to one game, so the next can write its own save and starts without a
    // last frame. The generation stays, which lets a save still be acknowledged after Unload,
    // until another Load raises it.
    void unload()
    {
        retireReservation();
        if (m_observation)
            m_observation->cancel();
        m_observation.reset();
        m_game.reset();
        m_lastFrame.reset();
        m_saveWritten = false;
        m_paused = true;
    }
    SessionOperationResult perform(op::CartridgeIdentity&)
    {
        requireLoaded();
        return prylruntime::EmulatorCartridgeIdentity { m_generation, m_romSHA1, m_lastFrame };
    }
    SessionOperationResult perform(op::Resume&)
    {
        requireNoReservation();
        requireLoaded();
        // Resuming a game that already runs leaves the mailbox and the frame timing untouched.
        if (m_paused) {
            m_mailbox->clear();
            m_paused = false;
            // Makes the first frame due at once.
            m_nextFrame = prylruntime::systemUptime();
        }
        return completed;
    }
    // Also ends a reservation, so its holder's next request fails as not current.
    SessionOperationResult perform(op::Pause&)
    {
        retireReservation();
        m_paused = true;
        return completed;
    }
    SessionOperationResult perform(op::Keys& operation)
    {
        requireNoReservation();
        requireLoaded();
        // A paused game refuses keys with the same error as a missing one.
        if (m_paused)
            throw EmulatorError(EmulatorError::Case::notLoaded);
        requireNoPendingSave();
        // The keys stay held for later free-running frames until another Keys or ReleaseKeys
        // request replaces them.
        m_playerKeys = prylcore::GBAKeys(operation.rawKeys);
        return completed;
    }
    // Works without a loaded game. If it ends a reservation, the pause that came with it remains
    // until Resume.
    SessionOperationResult perform(op::ReleaseKeys&)
    {
        retireReservation();
        m_playerKeys = {};
        return completed;
    }
    SessionOperationResult perform(op::CaptureRTCState& operation)
    {
        requireLoaded();
        requireGeneration(operation.expectedGeneration);
        return prylruntime::sessionresult::RTCState {};
    }
    // Asks for no loaded game, just the matching generation.
    SessionOperationResult perform(op::AcknowledgeBatterySave& operation)
    {
        requireGeneration(operation.expectedGeneration);
        m_mailbox->acknowledgeBatterySave(operation.digest, operation.expectedGeneration);
        return completed;
    }
    SessionOperationResult perform(op::AcknowledgeCompletedSave& operation)
    {
        requireGeneration(operation.expectedGeneration);
        m_mailbox->acknowledgeCompletedSave(operation.digest, operation.expectedGeneration);
        return completed;
    }
    SessionOperationResult perform(op::ObserveGameSave& operation)
    {
        const auto& observation = operation.observation;
        requireLoaded();
        requireGeneration(observation->generation());
        requireROM(observation->romID());
        // Offers the watch an empty completion to learn whether its permit still holds. This comes
        // before the old watch is cancelled, so a refused request keeps the old one in place.
        if (!observation->observe([] { return std::optional<prylruntime::CompletedGameSave>(); }))
            throw prylruntime::RAMTransactionError(prylruntime::RAMTransactionError::Case::permitRevoked);
        if (m_observation)
            m_observation->cancel();
        m_observation = observation;
        return completed;
    }
    SessionOperationResult perform(op::CartridgeSaveBoundary& operation)
    {
        requireLoaded();
        requireGeneration(operation.expectedGeneration);
        requireROM(operation.expectedROMID);
        return prylruntime::CartridgeSaveBoundary { m_generation, m_romSHA1, m_lastFrame, m_paused,
            m_reservation != nullptr, false, false, m_mailbox->hasPendingSave() };
    }
    SessionOperationResult perform(op::ReserveInput& operation)
    {
        requireNoReservation();
        requireLoaded();
        requireGeneration(operation.expectedGeneration);
        requireROM(operation.expectedROMID);
        // A batch must name the frame it starts from, so at least one frame has to have run since
        // the load.
        if (!m_lastFrame)
            throw EmulatorError(EmulatorError::Case::noFrame);
        requireNoPendingSave();
        // Must be read before the next line pauses the game, or the release would not know whether
        // to set it running again.
        m_resumeAfterReservation = !m_paused;
        m_paused = true;
        m_reservation = std::make_shared<prylruntime::EmulatorInputReservation>(m_generation, m_romSHA1);
        return m_reservation;
    }
    SessionOperationResult perform(op::CaptureReservedMemory& operation)
    {
        requireCurrent(operation.reservation);
        return operation.reservation->whileActive([this] { return snapshot(); });
    }
    SessionOperationResult perform(op::AdvanceReservedInput& operation)
    {
        const auto& reservation = operation.reservation;
        const auto& batch = operation.batch;
        requireCurrent(reservation);
        // All expectations are checked before the first key is played, so a mismatch leaves the
        // game unchanged. A batch expecting frame 40 is stale if frame 41 has already run.
        reservation->whileActive([&] {
            if (m_lastFrame != batch.expectedFrameSequence())
                throw InputReservationError::staleBoundary(
                    batch.expectedFrameSequence(), m_lastFrame.value_or(0));
            const auto memory = m_game->memory().snapshot();
            for (const auto& expectation : batch.expectations())
                if (memory.readBytes(
                        expectation.address(), static_cast<std::int64_t>(expectation.bytes().size()))
                    != expectation.bytes())
                    throw prylruntime::RAMTransactionError::preimageMismatch(expectation.address());
        });
        for (const auto& step : batch.script().steps())
            for (std::uint32_t frame = 0; frame < step.frameCount(); ++frame) {
                // Checked before each frame, since a frame of this same batch may write the save.
                // The batch then fails with the earlier frames already played; if the save comes
                // in the last frame, the snapshot is still returned.
                requireNoPendingSave();
                reservation->whileActive([&] { runFrame(step.keys()); });
            }
        return reservation->whileActive([this] { return snapshot(); });
    }
    SessionOperationResult perform(op::ReleaseInputReservation& operation)
    {
        requireCurrent(operation.reservation);
        retireReservation();
        m_mailbox->clear();
        // A game that was paused before the reservation stays paused.
        if (m_resumeAfterReservation) {
            m_paused = false;
            m_nextFrame = prylruntime::systemUptime();
        }
        return completed;
    }
    // Records the image first, then fails on purpose, so a test can check which bytes were sent
    // although the restore does not succeed.
    SessionOperationResult perform(op::BeginAuthoritativeRestore& operation)
    {
        requireLoaded();
        m_record->askedToRestore(operation.replacement->image().bytes);
        throw EmulatorError::native("The scripted game cannot be loaded from a save.");
    }
    SessionOperationResult perform(op::SetSharedDex&)
    {
        // The model keeps no Pokédex.
        return completed;
    }
    // Overload resolution prefers the exact overloads above, so this catches the remaining
    // operations. A new operation type therefore compiles and fails when requested.
    template <typename Operation> SessionOperationResult perform(Operation&)
    {
        throw EmulatorError::native(
            std::string("The scripted console does not serve ") + typeid(Operation).name());
    }

    const prylfeatures::GameProfile& m_profile;
    const ScriptedFlash m_flash;
    const std::shared_ptr<ScriptedConsoleRecord> m_record;
    const std::shared_ptr<prylruntime::SessionMailbox> m_mailbox;
    std::optional<Game> m_game;
    std::string m_romSHA1;
    // Zero until the first load, which makes it 1.
    std::uint64_t m_generation = 0;
    // Empty from a load until the first frame has run.
    std::optional<std::uint64_t> m_lastFrame;
    bool m_paused = true;
    double m_nextFrame = 0;
    bool m_saveWritten = false;
    prylruntime::Reservation m_reservation;
    bool m_resumeAfterReservation = false;
    prylcore::GBAKeys m_playerKeys;
    // The keys of the last frame run: the game sees a key only in the frame it goes down.
    prylcore::GBAKeys m_heldKeys;
    std::shared_ptr<prylruntime::GameSaveObservation> m_observation;
};

} // namespace

// The profile is captured by reference and must outlive the returned function and any console it
// runs. Each call builds a fresh console and blocks until its mailbox stops; the record is shared
// between calls.
prylruntime::EmulatorSession::Console scriptedIntroConsole(const prylfeatures::GameProfile& profile,
    ScriptedFlash flash, std::shared_ptr<ScriptedConsoleRecord> record)
{
    return [&profile, flash, record](std::shared_ptr<prylruntime::SessionMailbox> mailbox) {
        Console(profile, flash, record, std::move(mailbox)).run();
    };
}

} // namespace quorhost::testing
