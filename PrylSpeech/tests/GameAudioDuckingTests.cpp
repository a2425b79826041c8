/*
 * Runs the coordinator, clip player and game playback together and checks the ducking by measuring
 * sound levels instead of recording volume calls. The sound source makes samples at the pace of
 * the steady clock, playback hands them to the metering output, and the meter leaves its latest
 * reading in an atomic that the test polls. Only the fetch is scripted: the test completes it by
 * hand with a real clip. The game is steady at 0.5, so any other reading comes from a volume
 * change.
 */
#include "PrylSpeech/ClosureGameAudioDucking.hpp"
#include "PrylSpeech/PlatformSpeechOutput.hpp"
#include "PrylSpeech/SpeechCoordinator.hpp"
#include "PrylSpeech/tests/ScriptedSpeech.hpp"
#include "PrylSpeech/tests/SpokenClip.hpp"

#include "Platform/AudioOutput.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylRuntime/session/AudioPlayback.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

using namespace prylspeech;

// The level of the game's sound as a listener hears it: the newest buffer's peak times the output's
// volume, as a device applies it. Written on the audio thread, read by the test.
class LevelMeterOutput final : public platform::AudioOutput {
public:
    explicit LevelMeterOutput(std::shared_ptr<std::atomic<float>> level)
        : m_level(std::move(level))
    {
    }
    void open(double sampleRate) override { m_inner->open(sampleRate); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    void play() override { m_inner->play(); }
    void stop() override { m_inner->stop(); }
    bool isPlaying() const override { return m_inner->isPlaying(); }
    void schedule(std::vector<float> samples, Completion consumed) override
    {
        // The peak has to be taken before the samples are moved into the inner output. The volume
        // is read at the same moment, so a volume change shows in the level only once the next
        // buffer is scheduled; this is why the test waits for levels instead of reading them once.
        float peak = 0;
        for (const float sample : samples)
            peak = std::max(peak, std::abs(sample));
        *m_level = peak * m_inner->volume();
        m_inner->schedule(std::move(samples), std::move(consumed));
    }
    std::optional<std::int64_t> playedFrames() const override { return m_inner->playedFrames(); }
    void setVolume(float volume) override { m_inner->setVolume(volume); }
    float volume() const override { return m_inner->volume(); }

private:
    std::unique_ptr<platform::AudioOutput> m_inner = platform::makeNullAudioOutput();
    std::shared_ptr<std::atomic<float>> m_level;
};

// The game's sound: a steady half-scale level, made in real time as the emulator makes it.
class SteadyGameSound {
public:
    std::vector<prylruntime::AudioChunk> take()
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        m_owedFrames += std::chrono::duration<double>(now - m_last).count() * rate;
        m_last = now;
        // Less than 548 frames, about 17 ms at this rate, yields nothing but stays owed. After 10
        // ms 327.68 frames are owed and the result is empty; 10 ms later it is 655.36, so 655
        // frames go out and 0.36 is carried over, which keeps rounding from slowing the sound.
        if (m_owedFrames < 548)
            return {};
        const auto frames = static_cast<std::size_t>(m_owedFrames);
        m_owedFrames -= static_cast<double>(frames);
        // Each frame takes two samples. 16'384 is half of the 16-bit full scale of 32'768, which
        // gives the 0.5 the test expects at full volume.
        return { prylruntime::AudioChunk { 1, rate, std::vector<std::int16_t>(frames * 2, 16'384) } };
    }

private:
    static constexpr std::uint32_t rate = 32'768;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_owedFrames = 0;
};

bool near(float level, float expected)
{
    return std::abs(level - expected) < 0.01f;
}

// The whole road on this machine: a remote clip fetched, decoded and played while the game's sound,
// measured where the audio output receives it, is lowered to the ducked volume and then restored.
TEST(GameAudioDucking, TheGameIsLoweredWhileAClipPlaysAndRestoredAfter)
{
    auto level = std::make_shared<std::atomic<float>>(0.0f);
    // The closures below hold the sound and the playback by reference, so the order of declaration
    // matters: the coordinator is destroyed before the playback, and the playback before the
    // sound.
    SteadyGameSound sound;
    prylruntime::AudioPlayback playback(
        [&] { return sound.take(); }, [level] { return std::make_unique<LevelMeterOutput>(level); });
    playback.start();
    // The level starts at 0, so reaching 0.5 proves that a buffer went through the meter at full
    // volume before any ducking.
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback.isRunning() && near(*level, 0.5f); }));

    auto transport = std::make_shared<scripted::Transport>();
    SpeechCoordinator coordinator(
        prylservices::SpeechSettings {
            prylservices::RemoteSpeechVoice { "quor-relay", "af_heart", "kokoro", 2.0, false }, 0.5f, 1.0f,
            0.3f, true },
        transport,
        std::make_shared<PlatformSpeechOutput>(std::make_unique<scripted::SilentSynthesizer>(),
            std::make_unique<platform::ClipPlayer>(platform::makeNullAudioOutput())),
        std::make_shared<ClosureGameAudioDucking>(
            [&] { return playback.isRunning(); }, [&](float volume) { playback.setVolume(volume); }),
        std::make_shared<prylnetwork::SystemSpeechScheduler>(), nullptr,
        [](const std::string& text) { return text; });

    coordinator.speak({ "Hello there." }, false);
    ASSERT_EQ(transport->sent.size(), 1u);
    transport->sent[0].completion(SpeechClip { spokenclip::mp3(), "audio/mpeg" });
    ASSERT_TRUE(coordinator.isCurrentlySpeaking());
    // 0.5 times the ducked volume of 0.3 is 0.15, far enough from 0.5 for the 0.01 tolerance to
    // tell them apart.
    EXPECT_TRUE(testsupport::waitUntil([&] { return near(*level, 0.5f * 0.3f); }));

    ASSERT_TRUE(testsupport::waitUntil([&] { return !coordinator.isCurrentlySpeaking(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return near(*level, 0.5f); }));
    playback.stop();
}

} // namespace
