/*
 * Drives an emulator session through its asynchronous requests and checks the identities, frames
 * and errors that come back. A load comes first and leaves the game paused; after play(),
 * frameWhere() looks for a frame whose memory shows what the test cartridge has done. Loads are
 * numbered by generation, and requests that quote an older number are refused. One test leaves the
 * fixture aside and sends requests to the mailbox from several threads while the session is being
 * stopped.
 */
#include "SessionFixture.hpp"

#include "Platform/Digest.hpp"

#include <array>
#include <atomic>
#include <thread>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::GBAKeys;
using prylcore::KeyScript;
using prylcore::KeyScriptStep;

using SessionLifecycle = SessionTest;
using SessionInput = SessionTest;

TEST_F(SessionLifecycle, loadsResetsAndUnloadsTheCartridge)
{
    auto first = load();
    EXPECT_EQ(first.generation, 1u);
    EXPECT_EQ(first.romSHA1, platform::sha1Hex(testROM()));
    EXPECT_FALSE(first.lastFrameSequence) << "a loaded cartridge starts paused";

    play();
    // A counter above 1 shows that the cartridge's own program is running, which the mere arrival
    // of a frame would not.
    auto frame = frameWhere(
        [](const auto& frame) { return frame.memory().read32(cartridge::frameCounterAddress) > 1; });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->generation(), 1u);
    EXPECT_EQ(word(frame->memory(), cartridge::magicAddress), cartridge::magic);

    // Loading over a running game starts afresh: a new generation, paused, with no frame sequence
    // carried over.
    auto reset = load();
    EXPECT_EQ(reset.generation, 2u);
    EXPECT_FALSE(reset.lastFrameSequence);
    // The error carries the generation asked for and then the current one, here 1 and 2.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->captureRTCState(1)); }),
        EmulatorError::generationMismatch(1, 2));
    EXPECT_EQ(run(session->captureRTCState(2)), std::nullopt) << "the test cartridge has no clock";

    run(session->unload());
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->cartridgeIdentity()); }),
        EmulatorError(EmulatorError::Case::notLoaded));
    // Unloading does not restart the numbering, so requests that quote generation 1 or 2 cannot
    // match a later cartridge.
    EXPECT_EQ(load().generation, 3u);
}

// The session runs the image's own buffer and takes its digest: its frames show that buffer itself.
TEST_F(SessionLifecycle, runsTheImagesOwnBufferWithoutACopy)
{
    const prylcore::CartridgeImage image(testROM());
    run(session->load(image));
    EXPECT_EQ(run(session->cartridgeIdentity()).romSHA1, image.sha1());
    play();
    auto frame = frameWhere([](const auto&) { return true; });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->memory().sharedROM(), image.shared());
}

TEST_F(SessionLifecycle, refusesCartridgesAndSavesOfTheWrongSizeBeforeSending)
{
    // Only this error means that the arguments were refused. An empty result or a different error
    // counts as accepted in the comparison below.
    const auto invalidLoad = EmulatorError::native("Invalid ROM or save size");
    struct Row {
        const char* name;
        Bytes rom;
        std::optional<Bytes> save;
        std::optional<CartridgeRTCState> rtc;
        std::optional<Bytes> seed;
        bool accepted;
    };
    // 33,554,433 bytes is one more than 32 MiB. An empty save is refused on its own but accepted
    // beside clock state, so the two arguments have to be judged together.
    const std::vector<Row> rows {
        { "empty ROM", {}, std::nullopt, std::nullopt, std::nullopt, false },
        { "ROM over 32 MiB", Bytes(33'554'433), std::nullopt, std::nullopt, std::nullopt, false },
        { "seed of zeros", testROM(), std::nullopt, std::nullopt, Bytes(32), false },
        { "seed of 31 bytes", testROM(), std::nullopt, std::nullopt, Bytes(31, 1), false },
        { "empty save without clock", testROM(), Bytes(), std::nullopt, std::nullopt, false },
        { "1,000-byte save", testROM(), Bytes(1000), std::nullopt, std::nullopt, false },
        { "empty save with clock", testROM(), Bytes(), CartridgeRTCState(0, 0), std::nullopt, true },
        { "128 KiB save", testROM(), Bytes(131'072, 0xFF), std::nullopt, std::nullopt, true },
    };
    for (const auto& row : rows) {
        // An accepted load may still be refused by the cartridge (the test cartridge has no clock).
        auto error
            = errorOf<EmulatorError>([&] { run(session->load(row.rom, row.save, row.rtc, row.seed)); });
        EXPECT_EQ(error == invalidLoad, !row.accepted) << row.name;
    }
    // The two accepted rows each took a generation, including the one whose clock state the
    // cartridge refused. A refused row that was sent after all would raise the number above 2.
    EXPECT_EQ(run(session->cartridgeIdentity()).generation, 2u) << "refused arguments never reach the thread";
    EXPECT_EQ(
        errorOf<EmulatorError>([&] { run(session->loadFerryPreparation(testROM(), Bytes(), Bytes(32, 1))); }),
        EmulatorError::native("Invalid ferry cartridge or save"));
}

TEST_F(SessionLifecycle, takesAnEmptySaveAsNoSaveWhateverStorageItsBytesHold)
{
    const CartridgeRTCState clock(0, 0);
    // An empty vector with reserved storage usually has a non-null data pointer and a plain one
    // usually has none. Both must be treated by their size, which is zero.
    Bytes withStorage;
    withStorage.reserve(131'072);
    const auto withoutStorageError
        = errorOf<EmulatorError>([&] { run(session->load(testROM(), Bytes(), clock)); });
    // Moving hands over the reserved storage; a copy of an empty vector would usually lose it and
    // make this case the same as the one above.
    const auto withStorageError
        = errorOf<EmulatorError>([&] { run(session->load(testROM(), std::move(withStorage), clock)); });
    EXPECT_EQ(withoutStorageError, EmulatorError::native("Invalid state"))
        << "the test cartridge has no clock";
    EXPECT_EQ(withStorageError, withoutStorageError);
}

TEST_F(SessionLifecycle, refusesFerryBootFramesOfAnOrdinaryLoad)
{
    auto identity = load();
    // The generation and digest quoted are the current ones, so the refusal is due to the kind of
    // load.
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->advanceFerryBootFrame(identity.generation, identity.romSHA1)); }),
        EmulatorError(EmulatorError::Case::nuzlockeNotReady));
    EXPECT_FALSE(run(session->cartridgeIdentity()).lastFrameSequence);
}

TEST_F(SessionLifecycle, stopAnswersWaitingRequestsAndRefusesLaterOnes)
{
    // The lambdas refer to the fixture's session pointer, so they stop whichever session it holds
    // when they are called.
    const std::vector<std::pair<const char*, std::function<void()>>> stops {
        { "stop", [&] { run(session->stop()); } },
        { "shut down", [&] { session->shutDown(); } },
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        // A stopped session accepts no more requests, so each way of stopping needs a new one.
        session = std::make_unique<Session>(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
        load();
        // QCoro tasks start when they are called, so five requests are under way, and perhaps
        // unanswered, when the stop comes.
        std::vector<QCoro::Task<EmulatorCartridgeIdentity>> waiting;
        for (int index = 0; index < 5; ++index)
            waiting.push_back(session->cartridgeIdentity());
        stop();
        for (auto& task : waiting) {
            auto error = errorOf<EmulatorError>([&] { run(std::move(task)); });
            // Either outcome is right, since a request may be answered before the stop takes
            // effect. What must not happen is a different error or a wait without end.
            EXPECT_TRUE(!error || *error == EmulatorError(EmulatorError::Case::stopped));
        }
        EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->resume()); }),
            EmulatorError(EmulatorError::Case::stopped));
        // Stopping again must also return, without throwing.
        stop();
    }
}

TEST(SessionRequests, answerEveryCallerExactlyOnceWhileTheSessionStops)
{
    constexpr int callers = 4;
    constexpr int requestsPerCaller = 200;
    // One counter for each of the 4 × 200 = 800 requests. They are atomic because answers can
    // arrive on different threads.
    std::vector<std::atomic<int>> answers(callers * requestsPerCaller);
    // The callers use the mailbox and not the session, so they can go on sending after the session
    // object is gone.
    auto mailbox = SessionMailbox::make(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
    auto session = std::make_unique<EmulatorSession>(mailbox, EmulatorSession::FrameObserver {});
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        // caller is captured by value because the loop changes it while earlier threads are
        // running.
        threads.emplace_back([&, caller] {
            for (int index = 0; index < requestsPerCaller; ++index) {
                const std::array<SessionOperation, 3> operations { sessionoperation::Resume {},
                    sessionoperation::Pause {}, sessionoperation::ReleaseKeys {} };
                // Gives each request its own slot: request 5 of caller 2 uses 2 × 200 + 5 = 405.
                auto& answered = answers[std::size_t(caller * requestsPerCaller + index)];
                mailbox->enqueue(operations[std::size_t(index) % operations.size()],
                    [&answered](const SessionOutcome&) { answered += 1; });
            }
        });
    }
    session.reset(); // stops while the callers are still sending
    for (auto& thread : threads)
        thread.join();
    // Nothing waits for late answers after the join, so requests sent after the stop must have
    // been answered by then too. A 0 is a lost answer and a 2 a repeated one.
    for (std::size_t index = 0; index < answers.size(); ++index)
        ASSERT_EQ(answers[index].load(), 1) << "request " << index;
}

TEST_F(SessionInput, holdsKeysOnlyWhileTheGameRuns)
{
    load();
    // A paused game refuses keys with the same error as a missing cartridge.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->setKeys(GBAKeys::right)); }),
        EmulatorError(EmulatorError::Case::notLoaded))
        << "paused";
    play();
    // Not every GBAKeys value may be held: this one is refused even while the game runs.
    EXPECT_EQ(errorOf<EmulatorError>([&] { run(session->setKeys(GBAKeys::quorDirectSave)); }),
        EmulatorError(EmulatorError::Case::invalidKeys));
    run(session->setKeys(GBAKeys::right));
    EXPECT_TRUE(frameWhere([](const auto& frame) {
        return frame.memory().read32(cartridge::keysAddress) == cartridge::keyRight;
    }));
    run(session->cancelScriptAndReleaseKeys());
    EXPECT_TRUE(
        frameWhere([](const auto& frame) { return frame.memory().read32(cartridge::keysAddress) == 0; }));
}

TEST_F(SessionInput, playsKeyScriptsWithinTheNativeBounds)
{
    auto steps = [](std::size_t count, std::uint32_t frames) {
        return std::vector<KeyScriptStep>(count, KeyScriptStep(GBAKeys::left, frames));
    };
    load();
    play();
    // Each pair is one step past a bound: 65 steps, or a single step of 601 frames.
    for (auto [stepCount, stepFrames] :
        std::vector<std::pair<std::size_t, std::uint32_t>> { { 65, 1 }, { 1, 601 } }) {
        std::size_t count = stepCount;
        std::uint32_t frames = stepFrames;
        EXPECT_EQ(
            errorOf<EmulatorError>([&] { run(session->execute(KeyScript(steps(count, frames), 100'000))); }),
            EmulatorError(EmulatorError::Case::scriptOutsideNativeBounds))
            << count << " steps of " << frames;
    }
    // 64 steps of 600 frames meet both bounds exactly and are accepted. The script would last
    // 38,400 frames, so it is cancelled before the next one is sent.
    run(session->execute(KeyScript(steps(64, 600), 100'000)));
    run(session->cancelScriptAndReleaseKeys());
    run(session->execute(KeyScript({ KeyScriptStep(GBAKeys::up, 600) }, 600)));
    EXPECT_TRUE(frameWhere(
        [](const auto& frame) { return frame.memory().read32(cartridge::keysAddress) == cartridge::keyUp; }));
}

TEST_F(SessionInput, writesRAMOnCommand)
{
    load();
    play();
    const std::uint32_t address = 0x02001000;
    run(session->execute(prylcore::RAMWrite(address, { 0x11, 0x22, 0x33, 0x44 })));
    // The GBA is little-endian, so the bytes 11 22 33 44 read back as 0x44332211.
    EXPECT_TRUE(frameWhere([&](const auto& frame) { return frame.memory().read32(address) == 0x44332211u; }));
}

} // namespace
