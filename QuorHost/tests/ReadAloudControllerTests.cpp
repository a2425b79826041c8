/*
 * Runs ReadAloudController against scripted doubles: a clock the test moves, a voice and a
 * transport that record what they get, a recognition engine that counts, and reader builds that
 * end when the test says so. Frames go in through observe(), and the tests then look at the
 * picture count, the spoken lines, the transport's inputs or the index state. Work finishes partly
 * on the global thread pool and partly through the Qt event loop, so tests wait with eventually(),
 * while results checked without it have to be there when the call returns. Memory frames and
 * reader sessions are made from the same "BPRE" layout, which lets the reader find the text the
 * tests place.
 */
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylServices/tests/ClientDoubles.hpp"
#include "PrylSpeech/tests/ScriptedSpeech.hpp"
#include "QuorHost/reading/ReadAloudController.hpp"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace quorhost {
namespace {

using prylfeatures::GameReadingSession;
using prylreading::CartridgeIndexState;

// Counts the pictures offered to recognition and reads nothing on them.
class CountingEngine final : public prylreading::ReadingOCREngine {
public:
    QCoro::Task<prylreading::OCRImageResult> analyze(
        prylreading::ReadingImage, std::optional<std::vector<std::uint8_t>>) override
    {
        // QCoro tasks run eagerly up to their first suspension, so the count rises during the call
        // itself, before the result is awaited.
        ++pictures;
        // An empty reading still counts as recognised, so the controller takes its normal path but
        // has nothing to speak.
        co_return prylreading::OCRRecognized { prylreading::ScreenReading({}, {}, std::nullopt, std::nullopt),
            {} };
    }
    int pictures = 0;
};

// Reading sessions handed out when the test says so, one build at a time as asked for.
struct ScriptedBuilds {
    // A build's index is its place in the order of asking. The promise is shared because both the
    // waiting coroutine and the test hold it.
    std::vector<std::shared_ptr<QPromise<std::shared_ptr<GameReadingSession>>>> asked;

    ReadAloudController::PrepareReader prepare()
    {
        // The cartridge and title are ignored; finish() alone decides which session a build
        // yields. The captured pointer lives in the lambda and not in the coroutine's frame, so it
        // is used only before the co_await; after that the coroutine needs just its own promise.
        return [this](prylcore::CartridgeImage,
                   std::string) -> QCoro::Task<std::shared_ptr<GameReadingSession>> {
            auto promise = std::make_shared<QPromise<std::shared_ptr<GameReadingSession>>>();
            promise->start();
            asked.push_back(promise);
            co_return co_await promise->future();
        };
    }
    void finish(std::size_t index, std::shared_ptr<GameReadingSession> session)
    {
        // at() throws for a build that was not asked for yet. The result has to go in before
        // finish(), since a finished promise accepts no more. The waiting coroutine goes on
        // through the event loop, so callers follow this with eventually().
        asked.at(index)->addResult(std::move(session));
        asked.at(index)->finish();
    }
};

const prylfeatures::GameTextLayout& fireRedLayout()
{
    return prylfeatures::GameTextReader::layouts().at("BPRE");
}

std::shared_ptr<GameReadingSession> fireRedSession()
{
    // The code must match the key used in fireRedLayout(), otherwise the session would look for
    // text at other addresses than printingGreeting() writes to.
    auto cartridge = prylfeatures::TextCartridge("BPRE", 0);
    cartridge.withNames("BPRE");
    return GameReadingSession::build(prylcore::CartridgeImage(cartridge.bytes), "Cartridge", {});
}

// Game memory printing one page of dialogue.
prylfeatures::TextMemory printingGreeting()
{
    prylfeatures::TextMemory memory;
    const auto& layout = fireRedLayout();
    // The three writes belong together: the text goes into the stringVar4 buffer, the byte at
    // offset 27 of the text printers becomes 1, and their first word points back at that buffer.
    // The layout must have text printers, as the value is dereferenced unchecked.
    memory.put(layout.stringVar4, prylfeatures::cartridgeText("HELLO THERE!"))
        .put(*layout.textPrinters + 27, { 1 });
    memory.putWord(*layout.textPrinters, layout.stringVar4);
    return memory;
}

template <typename Condition> bool eventually(Condition condition)
{
    // The condition is tested before any event is processed, so one that already holds returns at
    // once. The 30 seconds only bound a failing test, and the last call to the condition decides
    // the result.
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// The controller over a clock the test moves, a platform voice that records what it says and a recognition
// engine that counts pictures; local speech is allowed, so that every line reaches the voice.
struct ReadAloud {
    std::shared_ptr<prylservices::doubles::ManualScheduler> clock
        = std::make_shared<prylservices::doubles::ManualScheduler>();
    std::shared_ptr<prylspeech::scripted::Output> output = std::make_shared<prylspeech::scripted::Output>();
    std::shared_ptr<prylspeech::scripted::Transport> transport
        = std::make_shared<prylspeech::scripted::Transport>();
    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();
    ScriptedBuilds builds;
    // Declared last, so that the doubles and builds it is given are constructed before it and
    // destroyed after it.
    ReadAloudController controller { std::make_shared<prylspeech::scripted::Ducking>(), transport, output,
        engine, builds.prepare(), clock };

    // The first field is the remote voice; left empty, lines go to the recorded device voice and
    // not to the transport.
    ReadAloud() { controller.updateSpeechSettings({ std::nullopt, 0.5F, 1.0F, 0.3F, true }); }
    // Memory reads still in flight end while the controller exists.
    ~ReadAloud()
    {
        // The order matters: the pool is drained first, then the completions it posted are
        // delivered. This body runs before any member is destroyed, so those completions still
        // find the controller.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    std::vector<std::string> spoken() const
    {
        // Other log entries are skipped, and the six characters of the prefix are cut: "speak
        // Hello." gives "Hello.".
        std::vector<std::string> lines;
        for (const auto& entry : output->log)
            if (entry.starts_with("speak "))
                lines.push_back(entry.substr(6));
        return lines;
    }
};

prylcore::FrameSnapshot blankFrame(std::uint64_t generation, std::uint64_t sequence)
{
    prylfeatures::TextMemory memory;
    memory.generation = generation;
    // The subtraction is unsigned, so sequence must be at least 1; 0 would wrap to the largest
    // value.
    memory.sequence = sequence - 1;
    return memory.frame();
}

TEST(ReadAloudController, OffersPicturesOnlyWhileRunningAndAtMostEveryTickInterval)
{
    ReadAloud readAloud;
    auto& controller = readAloud.controller;
    controller.setEnabled(true);
    controller.observe(blankFrame(1, 1));
    // Asked twice on purpose: once while stopped, and once after resume(), when the frame seen
    // before it must not turn up as the current screen.
    controller.readCurrentScreen();
    controller.resume();
    controller.readCurrentScreen();
    EXPECT_EQ(readAloud.engine->pictures, 0) << "a stopped game's frames are not even kept";

    struct Step {
        double after;
        int pictures;
    };
    // Each step gives seconds since the previous step and the total count expected. The pictures
    // come at 0, 0.2 and 0.36 s: 0.1 s after the last one is too soon, 0.16 s is enough.
    const Step steps[] = { { 0, 1 }, { 0.1, 1 }, { 0.1, 2 }, { 0.16, 3 } };
    std::uint64_t sequence = 1;
    for (const auto& step : steps) {
        readAloud.clock->advance(step.after);
        controller.observe(blankFrame(1, ++sequence));
        ASSERT_TRUE(eventually([&] { return readAloud.engine->pictures == step.pictures; }))
            << "after " << step.after << " s: " << readAloud.engine->pictures;
    }
    // The clock has not moved since the third picture, so this one shows that an explicit request
    // does not wait for the interval.
    controller.readCurrentScreen();
    EXPECT_TRUE(eventually([&] { return readAloud.engine->pictures == 4; }))
        << "asked for, it is read at once";

    controller.setEnabled(false);
    // A full second passes, so the interval cannot be what holds the picture back; only the switch
    // can.
    readAloud.clock->advance(1);
    controller.observe(blankFrame(1, ++sequence));
    controller.stop();
    controller.readCurrentScreen();
    EXPECT_EQ(readAloud.engine->pictures, 4) << "switched off, no picture; stopped, no reading";
}

// A reading the player asked for tells how it ended: at once when the game is stopped, after the
// recognition when it runs (this engine finds no text).
TEST(ReadAloudController, TellsWhetherTheScreenItWasAskedForSpokeAnything)
{
    ReadAloud readAloud;
    auto& controller = readAloud.controller;
    std::vector<bool> told;
    const auto tell = [&](bool spoke) { told.push_back(spoke); };
    controller.setEnabled(true);
    // No events are processed before the check, so the answer for a stopped game must arrive
    // inside the call.
    controller.readCurrentScreen(tell);
    EXPECT_EQ(told, std::vector<bool> { false }) << "a stopped game is not read";

    controller.resume();
    controller.observe(blankFrame(1, 1));
    controller.readCurrentScreen(tell);
    EXPECT_TRUE(eventually([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (std::vector<bool> { false, false })) << "nothing was recognised";
    // A lower bound, because the observed frame may be offered on its own besides the reading that
    // was asked for.
    EXPECT_GE(readAloud.engine->pictures, 1);
}

TEST(ReadAloudController, KeepsOnlyTheBuildOfTheLatestCartridge)
{
    ReadAloud readAloud;
    auto& controller = readAloud.controller;
    // Blank bytes are enough here, as the scripted builds never look at the cartridge.
    const prylcore::CartridgeImage rom(std::vector<std::uint8_t>(0x200));
    controller.loadCartridge(rom, "First");
    controller.loadCartridge(rom, "Second");
    EXPECT_EQ(readAloud.builds.asked.size(), 1U) << "one build at a time";
    EXPECT_EQ(controller.indexState(), CartridgeIndexState::preparing);

    // Ending the first build is what lets the second be asked for, although its session is valid
    // and would otherwise have made the state ready.
    readAloud.builds.finish(0, fireRedSession());
    ASSERT_TRUE(eventually([&] { return readAloud.builds.asked.size() == 2; }));
    EXPECT_EQ(controller.indexState(), CartridgeIndexState::preparing)
        << "the first cartridge's build is dropped";

    // A build that yields no session ends the preparation without a reader.
    readAloud.builds.finish(1, nullptr);
    ASSERT_TRUE(eventually([&] { return controller.indexState() == CartridgeIndexState::noMemoryReader; }));

    controller.loadCartridge(rom, "Third");
    // Index 2 exists only if loadCartridge() asks for its build before returning, which it can do
    // because no other build is running.
    readAloud.builds.finish(2, fireRedSession());
    ASSERT_TRUE(eventually([&] { return controller.indexState() == CartridgeIndexState::ready; }));
    controller.resume();
    controller.observe(blankFrame(1, 1));
    controller.observe(blankFrame(2, 1));
    EXPECT_EQ(controller.indexState(), CartridgeIndexState::noMemoryReader)
        << "a new generation drops the reader";
}

TEST(ReadAloudController, ReadsTheDialogueOfAFrameHeldWhileTheReaderWasBuilt)
{
    ReadAloud readAloud;
    auto& controller = readAloud.controller;
    controller.setEnabled(true);
    controller.resume();
    controller.loadCartridge(prylcore::CartridgeImage(std::vector<std::uint8_t>(0x200)), "FireRed");
    auto memory = printingGreeting();
    // The frame is offered once and never repeated, so the line can be spoken only if the
    // controller kept it until the build ended.
    controller.observe(memory.frame());

    readAloud.builds.finish(0, fireRedSession());
    EXPECT_TRUE(eventually([&] { return !readAloud.spoken().empty(); }));
    EXPECT_EQ(readAloud.spoken(), std::vector<std::string> { "Hello There!" });
}

TEST(ReadAloudController, ReadsAgainAPageWhoseReadWasStoppedInFlight)
{
    ReadAloud readAloud;
    auto& controller = readAloud.controller;
    controller.setEnabled(true);
    controller.resume();
    controller.loadCartridge(prylcore::CartridgeImage(std::vector<std::uint8_t>(0x200)), "FireRed");
    readAloud.builds.finish(0, fireRedSession());
    ASSERT_TRUE(eventually([&] { return controller.indexState() == CartridgeIndexState::ready; }));

    // Every pool thread held, so the read is still in flight when the game stops: a read that ended at
    // once would resume the controller before the stop.
    auto* pool = QThreadPool::globalInstance();
    QSemaphore held;
    // One blocking task per thread fills the pool, so the read started by observe() has to queue
    // behind them.
    for (int thread = 0; thread < pool->maxThreadCount(); ++thread)
        pool->start([&held] { held.acquire(); });
    auto memory = printingGreeting();
    controller.observe(memory.frame());
    controller.stop();
    // One permit for each blocked task. Waiting for the pool afterwards also keeps the semaphore
    // alive until the last of them is done with it.
    held.release(pool->maxThreadCount());
    pool->waitForDone();
    // Delivers the late read's completion while the controller is stopped; without it the check
    // below would pass before the result had arrived.
    QCoreApplication::processEvents();
    EXPECT_TRUE(readAloud.spoken().empty()) << "the read ended after the game stopped";

    controller.resume();
    controller.observe(memory.frame());
    EXPECT_TRUE(eventually([&] { return !readAloud.spoken().empty(); }));
    EXPECT_EQ(readAloud.spoken(), std::vector<std::string> { "Hello There!" })
        << "the page was not acknowledged";
}

TEST(ReadAloudController, SpeaksInteractionTextOnlyWhileOnAndAtMostItsFirst512Characters)
{
    std::string long600;
    // Each character is two bytes in UTF-8, so 600 characters take 1200 bytes. The expected 512
    // characters are the first 1024 bytes, which tells a limit in characters from one in bytes.
    for (int index = 0; index < 600; ++index)
        long600 += "\xC3\xA9";
    struct Case {
        bool enabled;
        std::string text;
        std::vector<std::string> spoken;
    };
    const Case cases[] = {
        { false, "Hello.", {} },
        { true, "", {} },
        { true, "Hello.", { "Hello." } },
        { true, long600, { long600.substr(0, 1024) } },
    };
    for (const auto& testCase : cases) {
        // A new fixture for each case keeps lines spoken earlier out of the log.
        ReadAloud readAloud;
        readAloud.controller.setEnabled(testCase.enabled);
        readAloud.controller.announceInteraction(testCase.text);
        EXPECT_EQ(readAloud.spoken(), testCase.spoken) << testCase.text.size() << " bytes";
    }
}

TEST(ReadAloudController, LeavesTheRemoteVoiceBeforeTheServiceChangesAndKeepsTheDeviceVoice)
{
    ReadAloud readAloud;
    auto& controller = readAloud.controller;
    // The remote voice is used with the network available and a voice chosen; the final true still
    // allows the device voice to take over later.
    controller.setNetworkAvailable(true);
    controller.updateSpeechSettings(
        { prylservices::RemoteSpeechVoice { "service", "voice", "model", 1, false }, 0.5F, 1.0F, 0.3F,
            true });
    controller.setEnabled(true);
    controller.announceInteraction("First.");
    EXPECT_EQ(readAloud.transport->inputs(), std::vector<std::string> { "First." });

    controller.serviceWillChange();
    controller.announceInteraction("Second.");
    // The transport's list is unchanged and the device voice has only the second line, so the
    // first is neither sent again nor repeated locally.
    EXPECT_EQ(readAloud.transport->inputs(), std::vector<std::string> { "First." });
    EXPECT_EQ(readAloud.spoken(), std::vector<std::string> { "Second." });
}

TEST(ReadAloudController, TheUnconfiguredVoiceRefusesEachRequestBeforeStartReturns)
{
    const auto transport = ReadAloudController::unconfiguredTransport();
    prylspeech::SpeechRequest request;
    request.originalText = "Hello.";
    bool returned = false;
    bool progressed = false;
    std::optional<prylspeech::SpeechResult> result;
    transport->start(
        request, [&](prylspeech::SpeechProgressEvent) { progressed = true; },
        [&](prylspeech::SpeechResult answer) {
            // The flag is set only after start() returns, so a refusal delivered later would fail
            // here.
            EXPECT_FALSE(returned) << "the refusal comes before start returns";
            result = std::move(answer);
        });
    returned = true;
    // Checked first because the next line dereferences it; get_if then gives null if the result is
    // anything but a failure.
    ASSERT_TRUE(result);
    const auto* failure = std::get_if<prylspeech::SpeechFailure>(&*result);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failureCase(), prylspeech::SpeechFailure::Case::noConnection);
    EXPECT_FALSE(progressed);
}

} // namespace
} // namespace quorhost
