#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylReading/ReadingCoordinator.hpp"
#include "PrylServices/SpeechSettings.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylfeatures {
class GameReadingSession;
}
namespace prylspeech {
class AuthenticatedSpeechTransport;
class GameAudioDucking;
class SpeechCoordinator;
class SpeechOutput;
} // namespace prylspeech

namespace quorhost {

// The player's owner of read-aloud: builds the speech and reading stack and each cartridge's reading session,
// reads the game's memory for the frames it is shown (one read at a time, on every frame when the cartridge
// runs the frame hook, else at most every 0.15 seconds), drops what went stale meanwhile, and offers the
// picture to text recognition where memory does not read. Main thread only.
class ReadAloudController {
public:
    using PrepareReader = std::function<QCoro::Task<std::shared_ptr<prylfeatures::GameReadingSession>>(
        prylcore::CartridgeImage rom, std::string title)>;

    // `clock` is also the uptime that spaces memory reads and automatic ticks.
    ReadAloudController(std::shared_ptr<prylspeech::GameAudioDucking> audio,
        std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> transport,
        std::shared_ptr<prylspeech::SpeechOutput> output,
        std::shared_ptr<prylreading::ReadingOCREngine> engine, PrepareReader prepare = defaultPrepareReader(),
        std::shared_ptr<prylnetwork::SpeechScheduler> clock = nullptr);
    ~ReadAloudController();
    ReadAloudController(const ReadAloudController&) = delete;
    ReadAloudController& operator=(const ReadAloudController&) = delete;

    // The cartridge's reading session, built off the main thread.
    static PrepareReader defaultPrepareReader();
    // A remote voice that refuses every request at once with noConnection, for a service without one.
    static std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> unconfiguredTransport();

    void setEnabled(bool value);
    void loadCartridge(prylcore::CartridgeImage rom, std::string title);
    void unload();
    void stop();
    void resume();
    void observe(const prylcore::FrameSnapshot& frame);
    void updateSpeechSettings(const prylservices::SpeechSettings& settings);
    void setNetworkAvailable(bool value);
    void serviceWillChange();
    // The player asked for the screen; `ended` is told whether anything was spoken, at once when nothing
    // can be read (the game stopped, or no picture yet). A newer request replaces the waiting one.
    void readCurrentScreen(std::function<void(bool spoke)> ended = {});
    // Spoken at once, interrupting, while read-aloud is on; only the first 512 characters.
    void announceInteraction(const std::string& text);

    prylreading::CartridgeIndexState indexState() const { return m_indexState; }
    // Called whenever speech cannot be given a voice.
    std::function<void()> onSpeechUnavailable;

private:
    struct Preparation {
        std::uint64_t revision;
        prylcore::CartridgeImage rom;
        std::string title;
    };

    void resetCartridge();
    void beginPreparation();
    void beginMemoryRead();
    void automaticTick(const prylcore::FrameSnapshot& frame);
    prylreading::ReadingRunState runState() const;
    static QCoro::Task<> finishPreparation(std::weak_ptr<ReadAloudController*> self,
        QCoro::Task<std::shared_ptr<prylfeatures::GameReadingSession>> build, std::uint64_t revision);
    static QCoro::Task<> readMemory(std::weak_ptr<ReadAloudController*> self,
        std::shared_ptr<prylfeatures::GameReadingSession> reader, prylcore::FrameSnapshot frame,
        bool consumeDialogue, std::uint64_t workRevision, std::uint64_t cartridgeRevision);

    std::shared_ptr<prylnetwork::SpeechScheduler> m_clock;
    std::shared_ptr<prylspeech::SpeechCoordinator> m_speech;
    std::unique_ptr<prylreading::ReadingCoordinator> m_reading;
    PrepareReader m_prepareReader;
    bool m_enabled = false;
    bool m_active = false;
    std::uint64_t m_cartridgeRevision = 0;
    std::uint64_t m_workRevision = 0;
    std::optional<std::uint64_t> m_cartridgeGeneration;
    std::optional<Preparation> m_pendingPreparation;
    bool m_preparing = false;
    std::shared_ptr<prylfeatures::GameReadingSession> m_reader;
    prylreading::CartridgeIndexState m_indexState = prylreading::CartridgeIndexState::noMemoryReader;
    std::optional<prylcore::FrameSnapshot> m_pendingFrame;
    bool m_readingMemory = false;
    std::optional<prylcore::FrameSnapshot> m_latestFrame;
    std::optional<double> m_lastMemoryTime;
    std::optional<double> m_lastAutomaticTime;
    std::function<void(bool spoke)> m_screenReadEnded;
    // Expires with the controller, for work resuming after it is gone.
    std::shared_ptr<ReadAloudController*> m_self;
};

} // namespace quorhost
