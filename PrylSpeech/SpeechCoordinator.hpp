#pragma once

#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/SpeechSettings.hpp"
#include "PrylSpeech/AuthenticatedSpeechTransport.hpp"
#include "PrylSpeech/GameAudioDucking.hpp"
#include "PrylSpeech/SpeechClipCache.hpp"
#include "PrylSpeech/SpeechOutput.hpp"
#include "PrylSpeech/SpeechProgress.hpp"
#include "PrylSpeech/SpeechRequest.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace prylspeech {

// Turns texts from the reader into speech: splits them into sentences, queues them, and speaks each
// with a clip fetched from the remote voice or with the platform voice, lowering the game's sound
// meanwhile. It caches clips, fetches the next sentence while one plays, times out slow fetches, counts
// the remote voice's failures until the platform voice takes over, and probes the remote voice again.
// Main thread only; every callback it hands out holds it weakly and is ignored once stale.
class SpeechCoordinator {
public:
    struct SpokenText {
        std::string normalized; // lower-cased letters and digits
        double at; // clock time when it was queued
        bool operator==(const SpokenText&) const = default;
    };

    SpeechCoordinator(prylservices::SpeechSettings settings,
        std::shared_ptr<AuthenticatedSpeechTransport> transport, std::shared_ptr<SpeechOutput> output,
        std::shared_ptr<GameAudioDucking> audio, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
        std::function<void(const std::string&)> didReadText, InlinePronunciation pronounce);
    ~SpeechCoordinator();
    SpeechCoordinator(const SpeechCoordinator&) = delete;
    SpeechCoordinator& operator=(const SpeechCoordinator&) = delete;

    // An interrupting call stops what is said, unless it has nothing to say. `voice` replaces the
    // remote voice's name for these lines.
    void speak(const std::vector<std::string>& texts, bool interrupt,
        std::optional<std::string> voice = std::nullopt);
    void updateSettings(prylservices::SpeechSettings settings);
    void stopSpeaking();
    void resetForCartridge();
    // Stops everything for good: later calls and callbacks do nothing.
    void shutdown();
    void setNetworkAvailable(bool available);
    // Tests a failed remote voice at once.
    void readAloudWasEnabled();

    bool isCurrentlySpeaking() const;
    std::size_t queuedLineCount() const { return m_queue.size(); }
    const prylservices::SpeechSettings& settings() const { return m_settings; }
    int serverFailureStreak() const { return m_serverFailureStreak; }
    int busyStreak() const { return m_busyStreak; }
    // Texts queued in the last 12 seconds, as of the latest speak().
    const std::vector<SpokenText>& recentSpeech() const { return m_recentSpeech; }

    // Called when a line can be spoken neither remotely nor locally.
    std::function<void()> onSpeechUnavailable;

private:
    struct Line {
        std::string text;
        std::optional<std::string> voice;
        bool localOnly = false;
    };
    enum class FetchRole { foreground, prefetch, probe };
    struct Fetch {
        std::uint64_t id = 0;
        SpeechRequest request;
        std::string key;
        std::uint64_t revision = 0;
        SpeechProgress progress;
        prylnetwork::SpeechCancellation cancellation;
        prylnetwork::SpeechCancellation watchdog;
    };
    enum class OutputKind { apple, clip };
    struct Playing {
        std::uint64_t id;
        OutputKind kind;
    };

    // Wraps a member call so that it runs only while this coordinator exists.
    template <class Call> auto weakly(Call call);

    std::optional<Fetch>& fetch(FetchRole role) { return m_fetches[static_cast<std::size_t>(role)]; }
    std::string cacheKey(const Line& line) const;
    prylservices::RemoteSpeechVoice voiceFor(const Line& line) const;

    void drive();
    void play(std::vector<std::uint8_t> clip);
    void speakUsingApple(const std::string& text);
    void outputFinished(std::uint64_t id);
    void setGameDucked(bool underQuieterVoice);
    void restoreGameAudioIfIdle();
    void prefetchNextIfNeeded();
    void beginFetch(FetchRole role, const std::string& text, const prylservices::RemoteSpeechVoice& remote,
        double notNeededFor);
    void receiveProgress(FetchRole role, std::uint64_t id, const SpeechProgressEvent& event);
    void armWatchdog(FetchRole role, std::uint64_t id);
    void finishFetch(FetchRole role, std::uint64_t id, SpeechResult result);
    void finishForeground(Fetch job, SpeechResult result);
    void finishPrefetch(Fetch job, SpeechResult result);
    void finishProbe(const Fetch& job, const SpeechResult& result);
    void resetHealthIfCurrentService(const Fetch& job);
    void storeClip(const Fetch& job, const std::vector<std::uint8_t>& clip, bool limitSize);
    void noteFailed(const SpeechFailure& failure, const Fetch& job);
    void countServerFailure();
    void scheduleProbeIfNeeded(std::optional<double> after);
    void probeTimerFired(std::uint64_t number);
    std::optional<Fetch> cancelFetch(FetchRole role);
    void cancelProbe();

    prylservices::SpeechSettings m_settings;
    std::shared_ptr<AuthenticatedSpeechTransport> m_transport;
    std::shared_ptr<SpeechOutput> m_output;
    std::shared_ptr<GameAudioDucking> m_audio;
    std::shared_ptr<prylnetwork::SpeechScheduler> m_clock;
    std::function<void(const std::string&)> m_didReadText;
    InlinePronunciation m_pronounce;

    std::deque<Line> m_queue;
    SpeechClipCache m_cache;
    std::set<std::string> m_failedPrefetches;
    std::array<std::optional<Fetch>, 3> m_fetches;
    std::optional<Playing> m_playing;
    std::uint64_t m_identity = 0;
    std::uint64_t m_renderRevision = 0;
    std::optional<prylnetwork::SpeechCancellation> m_probeTimer;
    std::uint64_t m_probeTimerIdentity = 0;
    double m_probeDelay = 20.0;
    double m_networkReturnedAt;
    bool m_hasNetwork = true;
    bool m_closed = false;
    int m_serverFailureStreak = 0;
    int m_busyStreak = 0;
    std::vector<SpokenText> m_recentSpeech;

    // What the callbacks hold weakly.
    std::shared_ptr<SpeechCoordinator*> m_self;
};

} // namespace prylspeech
