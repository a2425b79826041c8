/*
 * Drives a ReadingCoordinator step by step with doubles for speech, recognition and time, and
 * checks what is spoken, refused or dropped. Memory frames go in through receive(), pictures
 * through tick() or readScreenNow(). A started recognition suspends inside ScriptedEngine until
 * answer() resumes it, and the rest of the job runs within that call, so expectations can follow
 * it directly. Tests with a table build a new coordinator for each row where state would carry
 * over, but speech and engine are shared by the rows, so what those recorded is cleared wherever a
 * row counts it.
 */
#include "PrylReading/ReadingCoordinator.hpp"
#include "PrylReading/tests/RecordingSpeech.hpp"
#include "PrylServices/tests/ClientDoubles.hpp"

#include "tests/support/RunTask.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <coroutine>
#include <deque>
#include <functional>
#include <stdexcept>

namespace {

using namespace prylreading;
using readingtests::RecordingSpeech;
using readingtests::Speech;
using testing::ElementsAre;
using testing::IsEmpty;

// Recognition that answers when the test says so, so that a job can be caught running.
class ScriptedEngine final : public ReadingOCREngine {
public:
    // Held jointly by both lists and by the suspended coroutine, so it outlives whichever lets go
    // first. `result` still empty when `waiter` is resumed means failure.
    struct Call {
        int imageWidth;
        std::optional<std::vector<std::uint8_t>> previousSample;
        std::optional<OCRImageResult> result;
        std::coroutine_handle<> waiter;
    };

    // Enters the call in both lists before suspending, so a test can inspect it while it runs.
    // Once resumed, it turns an empty result into an exception, which lets answer() play both
    // outcomes.
    QCoro::Task<OCRImageResult> analyze(
        ReadingImage image, std::optional<std::vector<std::uint8_t>> previousSample) override
    {
        // Of the picture only the width is kept; tests give pictures different widths to tell
        // which one reached the recogniser.
        auto call = std::make_shared<Call>(Call { image.width(), std::move(previousSample), {}, {} });
        calls.push_back(call);
        pending.push_back(call);
        co_await Answered { call };
        if (!call->result)
            throw std::runtime_error("The recogniser failed.");
        co_return std::move(*call->result);
    }

    // Answers the oldest waiting call; without a result it fails.
    void answer(std::optional<OCRImageResult> result)
    {
        ASSERT_FALSE(pending.empty()) << "No recognition is waiting for an answer.";
        auto call = pending.front();
        // Taken off the queue before resuming, because the resumed job can start the next
        // recognition, which appends to this same queue.
        pending.pop_front();
        // Must be set before the resume: analyze() reads it as soon as it continues.
        call->result = std::move(result);
        call->waiter.resume();
    }

    // Keeps answered calls too, in starting order; `pending` holds just those still without an
    // answer.
    std::vector<std::shared_ptr<Call>> calls;
    std::deque<std::shared_ptr<Call>> pending;

private:
    // Suspends without exception and leaves the handle in the call, where answer() finds it.
    struct Answered {
        std::shared_ptr<Call> call;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { call->waiter = waiter; }
        void await_resume() const { }
    };
};

// Knows every text as it is asked; `duringLookup` runs inside each lookup, as a new frame could.
class EchoCorrector final : public CartridgeTextCorrecting {
public:
    QCoro::Task<std::optional<std::string>> bestMatch(std::string text) override
    {
        // Runs before the text is handed back, so whatever the hook does, even releasing the
        // coordinator, has happened by the time the awaiting job continues.
        if (duringLookup)
            duringLookup();
        co_return text;
    }
    QCoro::Task<> addLiveNames(std::vector<std::string>) override { co_return; }

    std::function<void()> duringLookup;
};

// A recognition of one line that counts both as the whole text and as fixed text, with no selected
// option and no cursor. The one-byte sample marks which picture it came from.
OCRImageResult recognized(const std::string& line, std::uint8_t sample)
{
    return OCRRecognized { ScreenReading({ line }, { line }, std::nullopt, std::nullopt),
        std::vector<std::uint8_t> { sample } };
}

OCRImageResult unchanged(std::uint8_t sample)
{
    return OCRUnchanged { { sample } };
}

// A black strip one pixel high: the default width of 2 needs 2 x 1 x 4 = 8 bytes. Its content is
// irrelevant, since the scripted engine does not look at it.
ReadingImage picture(int width = 2)
{
    return ReadingImage(width, 1, std::vector<std::uint8_t>(std::size_t(width) * 4));
}

// Looks for the line in every utterance so far and ignores the others around it, for cases where
// more than the expected line may be said.
bool saidLine(const std::vector<Speech>& said, const std::string& line)
{
    return std::any_of(said.begin(), said.end(), [&](const Speech& speech) {
        return std::find(speech.lines.begin(), speech.lines.end(), line) != speech.lines.end();
    });
}

class ReadingCoordinatorTest : public testing::Test {
protected:
    // Jobs still waiting end, so that no coroutine outlives the test.
    void TearDown() override
    {
        // An answer can start the request that was waiting behind the job, so the queue is looked
        // at again after each one instead of being counted beforehand.
        while (!engine->pending.empty())
            engine->answer(std::nullopt);
    }

    // The next frame of a running game showing a text window memory does not read.
    MemoryReadingFrame nextFrame(const std::function<void(MemoryReadingFrame&)>& change = {})
    {
        // The number rises before use, so a test's first frame has sequence 11. `change` runs last
        // and can override any default set here.
        MemoryReadingFrame frame(
            generation, ++sequence, ReadingRunState::running, CartridgeIndexState::noMemoryReader, false);
        frame.visibleWindowCount = 1;
        if (change)
            change(frame);
        return frame;
    }
    // Returns whether the coordinator accepted the frame.
    bool receive(const std::function<void(MemoryReadingFrame&)>& change = {})
    {
        return coordinator->receiveMemory(nextFrame(change), MemoryReadingCadence::frameHook);
    }
    // The frame is needed as well as the switch: before the first one, even a manual request ends
    // without reading.
    void startReading()
    {
        coordinator->setAutomaticReadingEnabled(true);
        receive();
    }
    void tick() { coordinator->automaticTick(picture()); }
    // One automatic recognition from tick to answer.
    void recognize(const OCRImageResult& result)
    {
        // Needs a coordinator with no job running. Otherwise the answer would go to the older
        // call, and if the tick starts nothing, answer() fails the test.
        tick();
        engine->answer(result);
    }

    // Declared before the coordinator, and so destroyed after it: the doubles last as long as
    // their user.
    std::shared_ptr<RecordingSpeech> speech = std::make_shared<RecordingSpeech>();
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    std::shared_ptr<prylservices::doubles::ManualScheduler> clock
        = std::make_shared<prylservices::doubles::ManualScheduler>();
    std::unique_ptr<ReadingCoordinator> coordinator
        = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
    std::uint64_t generation = 1;
    std::uint64_t sequence = 10;
};

// The rows share one coordinator and depend on their order. The first frame has set the mark to
// generation 1, sequence 11, so 11 and 3 are refused, and so is 40 from generation 2. That 12 is
// then accepted shows that a refused frame, even one numbered 40, does not move the mark.
TEST_F(ReadingCoordinatorTest, FramesOfAnotherGenerationOrNotNewerAreRefusedUntilACartridgeReset)
{
    startReading();
    const auto page = [](MemoryReadingFrame& frame) {
        frame.page = DialoguePage("Hello there!", std::nullopt, std::nullopt, false, std::nullopt);
    };
    struct Case {
        std::uint64_t generation;
        std::uint64_t sequence;
        bool accepted;
    };
    for (const auto& [frameGeneration, frameSequence, accepted] : {
             Case { 1, 11, false }, // the last accepted one again
             Case { 1, 3, false },
             Case { 2, 40, false },
             Case { 1, 12, true },
         }) {
        // Built by hand, because nextFrame() would put in the fixture's own generation and
        // sequence.
        MemoryReadingFrame frame(frameGeneration, frameSequence, ReadingRunState::running,
            CartridgeIndexState::noMemoryReader, false);
        page(frame);
        speech->said.clear();
        EXPECT_EQ(coordinator->receiveMemory(frame, MemoryReadingCadence::frameHook), accepted)
            << frameGeneration << " " << frameSequence;
        EXPECT_EQ(saidLine(speech->said, "Hello there!"), accepted)
            << frameGeneration << " " << frameSequence;
    }

    coordinator->resetForCartridge(nullptr);
    EXPECT_EQ(speech->resets, 1);
    // The next frame is generation 2, sequence 1. It is lower than the 12 accepted before, so the
    // reset must have dropped the old sequence together with the generation.
    generation = 2;
    sequence = 0;
    EXPECT_TRUE(receive());
}

TEST_F(ReadingCoordinatorTest, MemoryIsSpokenOnlyWhileTheGameRunsWithAutomaticReadingOn)
{
    struct Case {
        const char* name;
        std::function<void(ReadingCoordinator&)> setUp;
        bool autoSaving;
        bool spoken;
    };
    const auto enable = [](ReadingCoordinator& coordinator) { coordinator.setAutomaticReadingEnabled(true); };
    for (const auto& [name, setUp, autoSaving, spoken] : {
             Case { "on", enable, false, true },
             Case { "off", [](ReadingCoordinator&) {}, false, false },
             Case { "auto-saving", enable, true, false },
             Case { "paused by the player",
                 [&](ReadingCoordinator& coordinator) {
                     enable(coordinator);
                     // The frame sent afterwards still says that the game is running, so in this
                     // row the pause is known from updateRuntime() alone.
                     coordinator.updateRuntime(ReadingRunState::paused, false);
                 },
                 false, false },
         }) {
        // A new coordinator for each row, as the switch and the run state set by one row would
        // otherwise reach the next.
        coordinator = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
        speech->said.clear();
        setUp(*coordinator);
        receive([saving = autoSaving](MemoryReadingFrame& frame) {
            frame.autoSaving = saving;
            frame.page = DialoguePage("Hello there!", std::nullopt, std::nullopt, false, std::nullopt);
        });
        EXPECT_EQ(saidLine(speech->said, "Hello there!"), spoken) << name;
    }
}

// One recognised text is just a candidate. A second equal text or an unchanged picture confirms
// it, while an unchanged picture with no candidate says nothing. In the last row "Bye" replaces
// the candidate "Hello" and has to be seen again itself, so it is spoken at the third result and
// "Hello" not at all.
TEST_F(ReadingCoordinatorTest, RecognisedTextIsSpokenWhenTwoRecognitionsAgreeOrThePictureStopsChanging)
{
    struct Case {
        std::vector<OCRImageResult> results;
        std::vector<Speech> said;
    };
    for (const auto& [results, said] : {
             Case { { recognized("Hello", 1) }, {} },
             Case { { recognized("Hello", 1), recognized("Hello", 2) }, { Speech { { "Hello" }, true } } },
             Case { { recognized("Hello", 1), unchanged(2) }, { Speech { { "Hello" }, true } } },
             Case { { unchanged(1), unchanged(2) }, {} },
             Case { { recognized("Hello", 1), recognized("Bye", 2) }, {} },
             Case { { recognized("Hello", 1), recognized("Bye", 2), recognized("Bye", 3) },
                 { Speech { { "Bye" }, true } } },
         }) {
        coordinator = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
        engine->calls.clear();
        speech->said.clear();
        startReading();
        for (const auto& result : results)
            recognize(result);
        EXPECT_EQ(speech->said, said) << results.size();
        // Each picture's sample is handed back with the next one.
        ASSERT_EQ(engine->calls.size(), results.size());
        // Samples are numbered from 1 in each row, so the call at index 1 must carry { 1 } and the
        // one at index 2 { 2 }. This holds after an unchanged picture too, whose sample replaces
        // the one before.
        EXPECT_EQ(engine->calls.front()->previousSample, std::nullopt);
        for (std::size_t index = 1; index < results.size(); ++index)
            EXPECT_EQ(
                engine->calls[index]->previousSample, std::vector<std::uint8_t> { std::uint8_t(index) });
    }
}

// Each row lets one frame arrive between the request and its answer. A higher sequence number,
// buffered text or new names leave the picture valid. A page, another area, a window count going
// from 1 to 2 or a message being printed mean that the picture no longer shows the present screen,
// so its text is dropped.
TEST_F(ReadingCoordinatorTest, OnlyAFrameShowingAnotherScreenMakesTheRunningRecognitionStale)
{
    struct Case {
        const char* name;
        std::function<void(MemoryReadingFrame&)> change;
        bool stale;
    };
    for (const auto& [name, change, stale] :
        {
            Case { "same screen", [](MemoryReadingFrame&) {}, false },
            Case { "new buffered text",
                [](MemoryReadingFrame& frame) { frame.bufferedText = ReadingTextBlock("Got a POTION"); },
                false },
            Case { "new live names", [](MemoryReadingFrame& frame) { frame.liveNames = { "BLUE" }; }, false },
            Case { "a page",
                [](MemoryReadingFrame& frame) {
                    frame.page = DialoguePage("Hi!", std::nullopt, std::nullopt, false, std::nullopt);
                },
                true },
            Case { "another area",
                [](MemoryReadingFrame& frame) {
                    frame.area = MapArea { 3, "ROUTE 1" };
                },
                true },
            Case { "a second window", [](MemoryReadingFrame& frame) { frame.visibleWindowCount = 2; }, true },
            Case { "printing", [](MemoryReadingFrame& frame) { frame.isMessageActive = true; }, true },
        }) {
        coordinator = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
        speech->said.clear();
        startReading();
        // A manual job, which the recognition gate does not stop: only staleness silences it.
        coordinator->readScreenNow(picture());
        receive(change);
        engine->answer(recognized("Hello", 1));
        EXPECT_EQ(saidLine(speech->said, "Hello"), !stale) << name;
        // A stale job must still end, or the coordinator would stay busy and hold up the next one.
        EXPECT_FALSE(coordinator->isRecognizing()) << name;
    }
}

// Every row alters one field of a frame that would otherwise allow recognition, with automatic
// reading on, so a missing call comes from that field.
TEST_F(ReadingCoordinatorTest, ScreensMemoryReadsOrWithoutATextWindowStartNoRecognition)
{
    struct Case {
        const char* name;
        std::function<void(MemoryReadingFrame&)> change;
    };
    for (const auto& [name, change] : {
             Case { "known menu screen", [](MemoryReadingFrame& frame) { frame.knownMenuScreen = true; } },
             Case { "menu",
                 [](MemoryReadingFrame& frame) {
                     frame.menu = MenuSelection { "start", "bag", "Bag" };
                 } },
             Case { "battle", [](MemoryReadingFrame& frame) { frame.isBattle = true; } },
             Case { "boot screen", [](MemoryReadingFrame& frame) { frame.isBootScreen = true; } },
             Case { "no text window", [](MemoryReadingFrame& frame) { frame.visibleWindowCount = 0; } },
             Case { "auto-saving", [](MemoryReadingFrame& frame) { frame.autoSaving = true; } },
             Case { "paused", [](MemoryReadingFrame& frame) { frame.runState = ReadingRunState::paused; } },
         }) {
        coordinator = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
        engine->calls.clear();
        coordinator->setAutomaticReadingEnabled(true);
        receive(change);
        tick();
        EXPECT_THAT(engine->calls, IsEmpty()) << name;
    }
}

// Each row first has "Hello" confirmed and spoken, then makes the coordinator forget. The third
// "Hello" must count as a first sighting, with no sample and no speech, and the fourth confirms
// it, so the same words are spoken a second time.
TEST_F(ReadingCoordinatorTest, AClosedTextWindowOrAnAutoSaveForgetsTheScreenSoTheNextIsReadAfresh)
{
    struct Case {
        const char* name;
        std::function<void()> forget;
    };
    for (const auto& [name, forget] : {
             Case { "no text window",
                 [this] {
                     receive([](MemoryReadingFrame& frame) { frame.visibleWindowCount = 0; });
                     // Part of the case: here a picture arrives while no window is open, whereas
                     // the auto-save rows forget without one.
                     tick();
                 } },
             Case { "auto-saving frame",
                 [this] { receive([](MemoryReadingFrame& frame) { frame.autoSaving = true; }); } },
             Case { "auto-saving run state",
                 [this] {
                     coordinator->updateRuntime(ReadingRunState::running, true);
                     // Saving has ended again before the next frame, so the test sees whether the
                     // forgetting outlasts the save.
                     coordinator->updateRuntime(ReadingRunState::running, false);
                 } },
         }) {
        coordinator = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
        speech->said.clear();
        startReading();
        recognize(recognized("Hello", 1));
        recognize(recognized("Hello", 2));
        forget();
        receive();
        recognize(recognized("Hello", 3));
        EXPECT_EQ(engine->calls.back()->previousSample, std::nullopt) << name;
        EXPECT_EQ(speech->said.size(), 1u) << name; // the candidate went too
        recognize(recognized("Hello", 4));
        EXPECT_THAT(speech->said, ElementsAre(Speech { { "Hello" }, true }, Speech { { "Hello" }, true }))
            << name;
    }
}

// Both ways of halting end automatic recognition, so the tick adds no call to the first. After
// stop() a manual request is still read; once the game itself has stopped, that is refused as
// well.
TEST_F(ReadingCoordinatorTest, AfterStopOnlyTheScreenAskedForIsRead)
{
    struct Case {
        const char* name;
        std::function<void(ReadingCoordinator&)> halt;
        bool readOnRequest;
    };
    for (const auto& [name, halt, readOnRequest] : {
             Case { "stopped reading", [](ReadingCoordinator& coordinator) { coordinator.stop(); }, true },
             Case { "stopped game",
                 [](ReadingCoordinator& coordinator) {
                     coordinator.updateRuntime(ReadingRunState::stopped, false);
                 },
                 false },
         }) {
        coordinator = std::make_unique<ReadingCoordinator>(speech, engine, nullptr, clock);
        engine->calls.clear();
        speech->said.clear();
        startReading();
        recognize(recognized("Hello", 1));
        halt(*coordinator);
        tick();
        EXPECT_THAT(engine->calls, testing::SizeIs(1)) << name;
        coordinator->readScreenNow(picture());
        ASSERT_EQ(engine->calls.size(), readOnRequest ? 2u : 1u) << name;
        // No call was started in this row, so there is nothing to answer.
        if (!readOnRequest)
            continue;
        EXPECT_EQ(engine->calls.back()->previousSample, std::nullopt);
        engine->answer(recognized("Hello", 2));
        // A single recognition is enough here: a manual reading does not wait for a second one to
        // agree.
        EXPECT_THAT(speech->said, ElementsAre(Speech { { "Hello" }, true })) << name;
    }
}

TEST_F(ReadingCoordinatorTest, AManualRequestWaitsForTheRunningJobAndOnlyTheLatestIsKept)
{
    startReading();
    recognize(recognized("Hello", 1));
    tick();
    // The tick has left an automatic job running, so both requests have to wait and the second
    // takes the place of the first.
    coordinator->readScreenNow(picture(3));
    coordinator->readScreenNow(picture(4));
    engine->answer(recognized("Hello", 2)); // the automatic job is stale: nothing is confirmed
    // Two automatic calls and one manual, started within the answer above. The picture of width 3
    // never reached the recogniser.
    ASSERT_EQ(engine->calls.size(), 3u);
    EXPECT_EQ(engine->calls.back()->imageWidth, 4);
    EXPECT_TRUE(coordinator->isRecognizing());
    engine->answer(recognized("Hello", 3));
    // Spoken once, by the manual job. Had the automatic answer confirmed the earlier "Hello",
    // there would be two utterances.
    EXPECT_THAT(speech->said, ElementsAre(Speech { { "Hello" }, true }));
    EXPECT_FALSE(coordinator->isRecognizing());
}

// Each reading the player asked for tells, once it has ended, whether it spoke: not without a frame, the
// screen's text, nothing when nothing was recognised, and nothing for a request a change of screen dropped;
// a request replaced by a newer one leaves the telling to that one.
TEST_F(ReadingCoordinatorTest, AManualReadingTellsWhetherItSpoke)
{
    std::vector<bool> told;
    // Refers to a local vector, so every manual job has to be over when the test ends: TearDown()
    // answers waiting calls after `told` is gone.
    coordinator->onManualReadingEnded = [&](bool spoke) { told.push_back(spoke); };
    coordinator->readScreenNow(picture());
    EXPECT_THAT(told, ElementsAre(false)) << "no frame yet";

    startReading();
    coordinator->readScreenNow(picture());
    engine->answer(recognized("Hello", 1));
    EXPECT_THAT(told, ElementsAre(false, true));
    coordinator->readScreenNow(picture());
    engine->answer(OCRRecognized { ScreenReading({}, {}, std::nullopt, std::nullopt), std::nullopt });
    EXPECT_THAT(told, ElementsAre(false, true, false)) << "nothing recognised";

    // Keeps the recogniser busy, so that the two requests below wait instead of starting.
    tick();
    coordinator->readScreenNow(picture(3));
    coordinator->readScreenNow(picture(4));
    EXPECT_THAT(told, ElementsAre(false, true, false)) << "the newer request tells";
    // The dropped request reports at once, while the automatic job is still unanswered.
    receive([](MemoryReadingFrame& frame) { frame.area = MapArea { 3, "ROUTE 1" }; });
    EXPECT_THAT(told, ElementsAre(false, true, false, false)) << "a change of screen dropped the request";
    engine->answer(recognized("Hello", 2));
    EXPECT_THAT(told, ElementsAre(false, true, false, false)) << "the automatic job tells nothing";
}

TEST_F(ReadingCoordinatorTest, AScreenChangeDropsTheWaitingManualRequest)
{
    startReading();
    tick();
    coordinator->readScreenNow(picture(3));
    receive([](MemoryReadingFrame& frame) { frame.area = MapArea { 3, "ROUTE 1" }; });
    // A request still kept would start within this answer, so a count of one call shows that it
    // was dropped.
    engine->answer(recognized("Hello", 1));
    EXPECT_EQ(engine->calls.size(), 1u);
    EXPECT_FALSE(coordinator->isRecognizing());
}

// Recognition has already been answered when the screen changes here; the change comes in the
// middle of the text lookup that follows. The job therefore has to check again after the lookup,
// not just when the recogniser returns.
TEST_F(ReadingCoordinatorTest, AScreenChangeDuringACartridgeLookupSilencesTheJob)
{
    const auto corrector = std::make_shared<EchoCorrector>();
    coordinator->resetForCartridge(corrector);
    const auto indexed = [](MemoryReadingFrame& frame) { frame.indexState = CartridgeIndexState::ready; };
    receive(indexed);
    corrector->duringLookup = [&] {
        // Repeats the index state of the earlier frame, so that the area is the only change of
        // screen.
        receive([&](MemoryReadingFrame& frame) {
            indexed(frame);
            frame.area = MapArea { 3, "ROUTE 1" };
        });
    };
    coordinator->readScreenNow(picture());
    engine->answer(recognized("Hello", 1));
    EXPECT_THAT(speech->said, IsEmpty());

    // With the hook gone, the same request is spoken: the change silenced the one job and left
    // later readings alone.
    corrector->duringLookup = nullptr;
    coordinator->readScreenNow(picture());
    engine->answer(recognized("Hello", 2));
    EXPECT_THAT(speech->said, ElementsAre(Speech { { "Hello" }, true }));
}

// "Hello" is a candidate when reading is switched off. If it survived, the first "Hello" after
// switching on would confirm it and be spoken; instead that one starts without a sample and a
// further one is needed.
TEST_F(ReadingCoordinatorTest, SwitchingOffStopsSpeechAndSwitchingOnStartsFromNoCandidate)
{
    startReading();
    recognize(recognized("Hello", 1));
    coordinator->setAutomaticReadingEnabled(false);
    EXPECT_EQ(speech->stops, 1);
    tick();
    EXPECT_EQ(engine->calls.size(), 1u);
    coordinator->setAutomaticReadingEnabled(true);
    recognize(recognized("Hello", 2));
    EXPECT_EQ(engine->calls.back()->previousSample, std::nullopt);
    EXPECT_THAT(speech->said, IsEmpty());
    recognize(recognized("Hello", 3));
    EXPECT_THAT(speech->said, ElementsAre(Speech { { "Hello" }, true }));
}

// The failure reaches the coordinator as an exception from analyze(). It has to clear the running
// job all the same, since otherwise the next tick would start nothing and the answer after it
// would find no waiting call.
TEST_F(ReadingCoordinatorTest, AFailedRecognitionEndsItsJobAndTheNextTickStartsAnother)
{
    startReading();
    tick();
    // Answered from the event loop, while the wait is under way.
    QTimer::singleShot(0, [this] { engine->answer(std::nullopt); });
    testsupport::runTask(coordinator->waitForRecognition());
    EXPECT_FALSE(coordinator->isRecognizing());
    recognize(recognized("Hello", 1));
    recognize(recognized("Hello", 2));
    EXPECT_THAT(speech->said, ElementsAre(Speech { { "Hello" }, true }));
}

// The second "Hello" would confirm the first, so the silence comes from the coordinator being gone
// and not from a missing agreement. The suspended job is resumed after its owner's end and must
// notice that before using it.
TEST_F(ReadingCoordinatorTest, AJobOutlivingItsCoordinatorEndsWithoutSpeaking)
{
    startReading();
    recognize(recognized("Hello", 1));
    tick();
    coordinator.reset();
    engine->answer(recognized("Hello", 2));
    EXPECT_THAT(speech->said, IsEmpty());
}

TEST_F(ReadingCoordinatorTest, ACoordinatorReleasedDuringACartridgeLookupIsNotTouchedAgain)
{
    // This pointer keeps the corrector alive while its lookup runs, even after the coordinator has
    // released its own.
    const auto corrector = std::make_shared<EchoCorrector>();
    coordinator->resetForCartridge(corrector);
    receive([](MemoryReadingFrame& frame) { frame.indexState = CartridgeIndexState::ready; });
    // Releases the coordinator from within its own job. When the lookup returns, the job may not
    // use any member again.
    corrector->duringLookup = [this] { coordinator.reset(); };
    coordinator->readScreenNow(picture());
    engine->answer(recognized("Hello", 1));
    // Shows that the hook did run, without which the silence below would prove nothing.
    EXPECT_EQ(coordinator, nullptr);
    EXPECT_THAT(speech->said, IsEmpty());
}

} // namespace
