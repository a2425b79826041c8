/*
 * Frames enter through observe, which starts a memory read when the cartridge has a reader and
 * otherwise reports the index state and offers the picture for recognition. Preparing a reader and
 * reading memory are coroutines; one of each kind runs at a time, with a single slot for what
 * waits next. They hold a weak handle and the revision numbers from their start, and compare these
 * on return, so raising a revision is how other methods discard work under way. Frames are ignored
 * until resume has been called.
 */
#include "QuorHost/reading/ReadAloudController.hpp"

#include "Platform/OffThread.hpp"
#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/text/GameReadingSessionCorrector.hpp"
#include "PrylFeatures/text/ReadingObservationFrame.hpp"
#include "PrylSpeech/AuthenticatedSpeechTransport.hpp"
#include "PrylSpeech/PrylSpeechReadingOutput.hpp"
#include "PrylSpeech/SpeechCoordinator.hpp"

namespace quorhost {

namespace {

using prylreading::ReadingCoordinator;
using prylreading::ReadingRunState;

// Counted in characters, not bytes: 512 characters of valid UTF-8 can take up to 2048 bytes.
constexpr std::size_t interactionCharacterLimit = 512;

// In force until updateSpeechSettings is called: there is no remote voice and local speech is not
// allowed.
prylservices::SpeechSettings initialSpeechSettings()
{
    return { .remote = std::nullopt,
        .rate = 0.5F,
        .gameVolume = 1.0F,
        .duckedGameVolume = 0.3F,
        .allowsLocalSpeech = false };
}

std::optional<prylreading::ReadingImage> pictureOf(const prylcore::FrameSnapshot& frame)
{
    try {
        return prylreading::ReadingImage(
            prylcore::FrameSnapshot::width, prylcore::FrameSnapshot::height, frame.rgbx());
    } catch (const prylreading::ReadingImageError&) {
        // A picture that ReadingImage rejects counts as no picture; other exceptions pass through
        // to the caller.
        return std::nullopt;
    }
}

class UnconfiguredSpeechTransport final : public prylspeech::AuthenticatedSpeechTransport {
public:
    prylnetwork::SpeechCancellation start(prylspeech::SpeechRequest,
        std::function<void(prylspeech::SpeechProgressEvent)>,
        std::function<void(prylspeech::SpeechResult)> completion) override
    {
        // Completion runs before start returns, so the caller must be ready for the result before
        // it holds the cancellation, which has nothing left to cancel.
        completion(prylspeech::SpeechFailure(prylspeech::SpeechFailure::Case::noConnection));
        return prylnetwork::SpeechCancellation([] {});
    }
};

// The first `limit` whole UTF-8 characters of `text`.
std::string leadingCharacters(const std::string& text, std::size_t limit)
{
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < limit; ++count) {
        // The first byte is taken whatever it is, so malformed text still moves forward. Bytes of
        // the form 10xxxxxx then belong to the same character: with limit 1, "éa" (C3 A9 61) gives
        // end 1, then 2 past A9, and the result is "é".
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U)
            ++end;
    }
    return text.substr(0, end);
}

} // namespace

// Members are built in declaration order: the clock first, as both coordinators share it, then
// speech, which the reading output needs. m_self is declared last and so destroyed first, which
// makes the weak handles expire before the other members go.
ReadAloudController::ReadAloudController(std::shared_ptr<prylspeech::GameAudioDucking> audio,
    std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> transport,
    std::shared_ptr<prylspeech::SpeechOutput> output, std::shared_ptr<prylreading::ReadingOCREngine> engine,
    PrepareReader prepare, std::shared_ptr<prylnetwork::SpeechScheduler> clock)
    : m_clock(clock ? std::move(clock) : std::make_shared<prylnetwork::SystemSpeechScheduler>())
    , m_speech(std::make_shared<prylspeech::SpeechCoordinator>(initialSpeechSettings(), std::move(transport),
          std::move(output), std::move(audio), m_clock, nullptr,
          [](const std::string& text) {
              return prylfeatures::GameReadingSession::kokoroPronunciation(text);
          }))
    , m_reading(std::make_unique<ReadingCoordinator>(
          std::make_shared<prylspeech::PrylSpeechReadingOutput>(m_speech), std::move(engine), nullptr,
          m_clock))
    , m_prepareReader(std::move(prepare))
    , m_self(std::make_shared<ReadAloudController*>(this))
{
    // The handler is looked up at the time of the call, so it can be set or replaced after
    // construction.
    m_speech->onSpeechUnavailable = [self = std::weak_ptr(m_self)] {
        if (const auto controller = self.lock(); controller && (*controller)->onSpeechUnavailable)
            (*controller)->onSpeechUnavailable();
    };
    m_reading->onManualReadingEnded = [self = std::weak_ptr(m_self)](bool spoke) {
        if (const auto controller = self.lock())
            if (auto ended = std::exchange((*controller)->m_screenReadEnded, nullptr))
                ended(spoke);
    };
}

ReadAloudController::~ReadAloudController() = default;

ReadAloudController::PrepareReader ReadAloudController::defaultPrepareReader()
{
    return [](prylcore::CartridgeImage rom, std::string title) {
        return prylfeatures::GameReadingSession::prepare(std::move(rom), std::move(title));
    };
}

std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> ReadAloudController::unconfiguredTransport()
{
    return std::make_shared<UnconfiguredSpeechTransport>();
}

ReadingRunState ReadAloudController::runState() const
{
    return m_active ? ReadingRunState::running : ReadingRunState::paused;
}

void ReadAloudController::setEnabled(bool value)
{
    // Setting the same value again must not discard a read under way or restart the timers.
    if (value == m_enabled)
        return;
    m_enabled = value;
    // A read under way was started with the old value as its consumeDialogue, so its result is
    // dropped. Memory is still read while read-aloud is off, but without consuming dialogue.
    ++m_workRevision;
    m_pendingFrame.reset();
    m_lastMemoryTime.reset();
    m_lastAutomaticTime.reset();
    m_reading->setAutomaticReadingEnabled(value);
    if (value)
        m_speech->readAloudWasEnabled();
}

// Forgets everything tied to the cartridge but leaves m_preparing and m_readingMemory alone: the
// running coroutines clear those themselves, and clearing them here would let a second one start
// beside the first.
void ReadAloudController::resetCartridge()
{
    ++m_cartridgeRevision;
    ++m_workRevision;
    m_pendingPreparation.reset();
    m_pendingFrame.reset();
    m_latestFrame.reset();
    m_reader.reset();
    m_indexState = prylreading::CartridgeIndexState::noMemoryReader;
    m_cartridgeGeneration.reset();
    m_lastMemoryTime.reset();
    m_lastAutomaticTime.reset();
    m_reading->resetForCartridge(nullptr);
    m_reading->updateRuntime(runState(), false);
}

void ReadAloudController::loadCartridge(prylcore::CartridgeImage rom, std::string title)
{
    // Must come first, as it raises the revision that the preparation below is stamped with and
    // empties the waiting slot.
    resetCartridge();
    m_indexState = prylreading::CartridgeIndexState::preparing;
    m_pendingPreparation = Preparation { m_cartridgeRevision, std::move(rom), std::move(title) };
    beginPreparation();
}

void ReadAloudController::beginPreparation()
{
    // With A building as revision 1, loading B makes revision 2 and B waits; loading C makes it 3
    // and replaces B, which is never built. When A arrives, 1 differs from 3, so it is dropped and
    // C starts.
    if (m_preparing || !m_pendingPreparation)
        return;
    auto preparation = std::move(*m_pendingPreparation);
    // Moving out of an optional leaves it engaged, so it has to be reset or the same preparation
    // would start again.
    m_pendingPreparation.reset();
    m_preparing = true;
    // Runs on by itself; a build of an older cartridge is dropped when it arrives.
    finishPreparation(m_self, m_prepareReader(std::move(preparation.rom), std::move(preparation.title)),
        preparation.revision);
}

QCoro::Task<> ReadAloudController::finishPreparation(std::weak_ptr<ReadAloudController*> self,
    QCoro::Task<std::shared_ptr<prylfeatures::GameReadingSession>> build, std::uint64_t revision)
{
    auto reader = co_await std::move(build);
    const auto alive = self.lock();
    if (!alive)
        co_return;
    auto& controller = **alive;
    // Cleared for an outdated build too, otherwise the waiting cartridge could not start below.
    controller.m_preparing = false;
    if (controller.m_cartridgeRevision == revision) {
        controller.m_reader = reader;
        // A null reader is a normal result: the cartridge is then read from its picture alone,
        // with no corrector.
        controller.m_indexState = reader ? prylreading::CartridgeIndexState::ready
                                         : prylreading::CartridgeIndexState::noMemoryReader;
        controller.m_reading->resetForCartridge(
            reader ? std::make_shared<prylfeatures::GameReadingSessionCorrector>(reader) : nullptr);
        controller.m_reading->updateRuntime(controller.runState(), false);
        controller.m_lastMemoryTime.reset();
        // Shows the last frame again so that reading need not wait for a new one. A copy is passed
        // because observe writes to m_latestFrame and may clear it, which would pull the frame
        // from under its own reference.
        if (controller.m_active && controller.m_latestFrame)
            controller.observe(prylcore::FrameSnapshot(*controller.m_latestFrame));
    }
    controller.beginPreparation();
}

void ReadAloudController::observe(const prylcore::FrameSnapshot& frame)
{
    if (!m_active)
        return;
    // A new generation without a load means the reader no longer fits, so it is dropped. After
    // loadCartridge the stored generation is empty, and the first frame sets it without a reset.
    if (m_cartridgeGeneration && *m_cartridgeGeneration != frame.generation())
        resetCartridge();
    m_cartridgeGeneration = frame.generation();
    m_latestFrame = frame;
    const double now = m_clock->now();
    if (m_reader) {
        // Without the frame hook, a read queued at 10.00 makes frames at 10.05 and 10.10 return
        // here, and one at 10.16 is read. Skipped frames are still kept as the latest.
        if (!m_reader->cartridge().runsFrameHook && m_lastMemoryTime
            && now - *m_lastMemoryTime < ReadingCoordinator::automaticTickInterval)
            return;
        m_lastMemoryTime = now;
        // Overwrites a frame still waiting: if 6 and 7 arrive while 5 is being read, 7 is read
        // next and 6 is not.
        m_pendingFrame = frame;
        beginMemoryRead();
        return;
    }
    m_reading->receiveMemory(prylreading::MemoryReadingFrame(frame.generation(), frame.sequence(),
                                 ReadingRunState::running, m_indexState, false),
        prylreading::MemoryReadingCadence::periodicFallback);
    automaticTick(frame);
}

void ReadAloudController::beginMemoryRead()
{
    // Called for a new frame and again when a read ends, so either may find nothing to do.
    if (!m_active || m_readingMemory || !m_pendingFrame || !m_reader)
        return;
    auto frame = std::move(*m_pendingFrame);
    m_pendingFrame.reset();
    // Set before the coroutine starts, since it runs at once up to its first suspension.
    m_readingMemory = true;
    // Runs on by itself and reads the frame that waited meanwhile when it ends.
    readMemory(m_self, m_reader, std::move(frame), m_enabled, m_workRevision, m_cartridgeRevision);
}

// Parameters are taken by value because the coroutine outlives its caller; the shared reader keeps
// the session alive even if the cartridge is reset meanwhile.
QCoro::Task<> ReadAloudController::readMemory(std::weak_ptr<ReadAloudController*> self,
    std::shared_ptr<prylfeatures::GameReadingSession> reader, prylcore::FrameSnapshot frame,
    bool consumeDialogue, std::uint64_t workRevision, std::uint64_t cartridgeRevision)
{
    const auto observation = co_await platform::offThread(
        [reader, frame, consumeDialogue] { return reader->observe(frame, consumeDialogue, true); });
    std::optional<std::uint64_t> acknowledgement;
    {
        // The lock keeps the pointer alive, not the controller, so the reference stays inside this
        // block and is not used after the next suspension.
        const auto alive = self.lock();
        if (!alive)
            co_return;
        auto& controller = **alive;
        // The active flag alone is not enough: a stop and resume during the read leave it true,
        // but the work revision has gone from, say, 4 to 5, and the result is dropped.
        const bool fresh = controller.m_active && controller.m_workRevision == workRevision
            && controller.m_cartridgeRevision == cartridgeRevision
            && controller.m_cartridgeGeneration == frame.generation();
        if (fresh && observation) {
            std::optional<prylreading::ReadingTextBlock> buffered;
            if (observation->bufferedText)
                buffered = prylreading::ReadingTextBlock(
                    observation->bufferedText->text, observation->bufferedText->lines);
            controller.m_reading->receiveMemory(
                prylfeatures::memoryReadingFrame(*observation, ReadingRunState::running, false,
                    observation->knownMenuScreen, std::move(buffered)),
                reader->cartridge().runsFrameHook ? prylreading::MemoryReadingCadence::frameHook
                                                  : prylreading::MemoryReadingCadence::periodicFallback);
            controller.automaticTick(frame);
            // Set only for a result that was passed on, so dialogue from a dropped read is not
            // acknowledged.
            acknowledgement = observation->dialogueAcknowledgement;
        }
    }
    // Off the main thread: a correction of recognised text may hold the session's lock.
    if (acknowledgement)
        co_await platform::offThread([reader, generation = frame.generation(), sequence = *acknowledgement] {
            return reader->acknowledgeDialogue(generation, sequence);
        });
    // Locked again, as the controller may have gone during the acknowledgement. This also runs
    // after a dropped result, or no further read could start, and the next read waits until the
    // acknowledgement is done.
    if (const auto alive = self.lock()) {
        (*alive)->m_readingMemory = false;
        (*alive)->beginMemoryRead();
    }
}

void ReadAloudController::automaticTick(const prylcore::FrameSnapshot& frame)
{
    const double now = m_clock->now();
    // Spaced by its own timer, because with the frame hook this can be reached far more often than
    // recognition should run.
    if (m_lastAutomaticTime && now - *m_lastAutomaticTime < ReadingCoordinator::automaticTickInterval)
        return;
    m_lastAutomaticTime = now;
    // With read-aloud off the tick still happens, but without a picture.
    m_reading->automaticTick(m_enabled ? pictureOf(frame) : std::nullopt);
}

void ReadAloudController::resume()
{
    m_active = true;
    m_reading->updateRuntime(ReadingRunState::running, false);
}

void ReadAloudController::stop()
{
    // The cartridge, its reader and the latest frame are kept for resume, and a preparation under
    // way goes on, since the cartridge revision does not change.
    m_active = false;
    ++m_workRevision;
    m_pendingFrame.reset();
    m_lastMemoryTime.reset();
    m_lastAutomaticTime.reset();
    m_reading->stop();
}

void ReadAloudController::unload()
{
    // Stopping first makes the reset report the paused state.
    stop();
    resetCartridge();
}

void ReadAloudController::updateSpeechSettings(const prylservices::SpeechSettings& settings)
{
    m_speech->updateSettings(settings);
}

void ReadAloudController::setNetworkAvailable(bool value)
{
    m_speech->setNetworkAvailable(value);
}

void ReadAloudController::serviceWillChange()
{
    ++m_workRevision;
    m_pendingFrame.reset();
    m_reading->stop();
    auto settings = m_speech->settings();
    // Only the remote voice is removed; rate and volumes stay until new settings come.
    settings.remote.reset();
    m_speech->updateSettings(settings);
    // m_active was not touched, so a running game is reported as running again after the stop
    // above.
    m_reading->updateRuntime(runState(), false);
}

void ReadAloudController::readCurrentScreen(std::function<void(bool spoke)> ended)
{
    // Stored before the reading starts, so that the handler is in place even if the reading ends
    // immediately. This works with read-aloud switched off too.
    m_screenReadEnded = std::move(ended);
    auto picture = m_active && m_latestFrame ? pictureOf(*m_latestFrame) : std::nullopt;
    if (picture) {
        m_reading->readScreenNow(std::move(*picture));
    } else if (auto told = std::exchange(m_screenReadEnded, nullptr)) {
        told(false);
    }
}

void ReadAloudController::announceInteraction(const std::string& text)
{
    if (!m_enabled || text.empty())
        return;
    m_speech->speak({ leadingCharacters(text, interactionCharacterLimit) }, true, std::nullopt);
}

} // namespace quorhost
