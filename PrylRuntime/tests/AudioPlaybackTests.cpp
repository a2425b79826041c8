/*
 * Drives AudioPlayback through a chunk source and an output factory, then judges it by its metrics
 * snapshots. Chunks pushed by the test thread are taken on the playback's own thread, so the tests
 * wait for a counter or for the source to be asked again before they read results. Most tests use
 * a scripted output whose play position is set by hand, which makes queue, overflow and underrun
 * numbers exact; others use the null output or the system device, where time really passes. The
 * shared log and feed must outlive the playback, which goes on calling them until it stops. The
 * last tests check sample conversion and the JSON form of the metrics without any thread.
 */
#include "PrylRuntime/session/AudioPlayback.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include "Platform/AudioOutput.hpp"
#include "tests/support/RunTask.hpp"

#include <QAudioDevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>

namespace {

using prylruntime::AudioChunk;
using prylruntime::AudioPlayback;
using prylruntime::AudioPlaybackMetrics;
using prylruntime::EmulationCadence;

// What the scripted output saw, shared with the test thread.
struct OutputLog {
    // Counts successful openings: open() throws before it reaches the increment, so a failed
    // attempt leaves this unchanged.
    std::atomic<int> opens { 0 };
    std::atomic<double> openedRate { 0 };
    // Atomic because the test thread writes it while the playback may be reading it. The value
    // belongs to the log and not to one output, so it carries over when the output is opened
    // again.
    std::atomic<std::int64_t> played { 0 };
    std::atomic<bool> failOpen { false };
    std::atomic<platform::AudioOutputError::Case> failure { platform::AudioOutputError::Case::deviceFailed };
};

// An output whose play position the test sets, so that queue arithmetic is exact.
class ScriptedOutput final : public platform::AudioOutput {
public:
    // The playback owns the outputs that its factory makes, so the test can observe them solely
    // through this shared log.
    explicit ScriptedOutput(std::shared_ptr<OutputLog> log)
        : m_log(std::move(log))
    {
    }
    void open(double sampleRate) override
    {
        if (m_log->failOpen)
            throw platform::AudioOutputError(m_log->failure, "scripted failure");
        ++m_log->opens;
        m_log->openedRate = sampleRate;
        m_open = true;
    }
    void close() override { m_open = m_playing = false; }
    bool isOpen() const override { return m_open; }
    void play() override { m_playing = true; }
    void stop() override { m_playing = false; }
    bool isPlaying() const override { return m_playing; }
    // Samples and completion are dropped, and the completion is never called. The play position in
    // the log is therefore the one sign of progress that the playback gets from this output.
    void schedule(std::vector<float>, Completion) override { }
    std::optional<std::int64_t> playedFrames() const override
    {
        // There is no position unless play() was called, so a test that moves `played` must first
        // queue enough audio for playback to start.
        return m_playing ? std::optional<std::int64_t>(m_log->played.load()) : std::nullopt;
    }
    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }

private:
    std::shared_ptr<OutputLog> m_log;
    bool m_open = false;
    bool m_playing = false;
    float m_volume = 1;
};

// Chunks handed to the playback's source, taken on the audio thread.
class ChunkFeed {
public:
    void push(AudioChunk chunk)
    {
        std::lock_guard lock(m_mutex);
        m_chunks.push_back(std::move(chunk));
        // A new chunk makes an earlier drained mark worthless; without the reset, the next wait
        // could succeed on takes made before this push.
        m_takesWhenDrained.reset();
    }
    std::vector<AudioChunk> take()
    {
        std::lock_guard lock(m_mutex);
        // Empty takes count too, since they are what shows that the pump came back.
        ++m_takes;
        return std::exchange(m_chunks, {});
    }
    // True once every pushed chunk was taken and the pump has come back for more: the tick that took
    // them has then finished and published its metrics.
    bool drainedAndAskedAgain()
    {
        std::lock_guard lock(m_mutex);
        if (!m_chunks.empty())
            return false;
        // The first call that finds the queue empty notes the count, and a later take has to
        // exceed it. If take 7 removed the chunk, 7 is noted and the answer is false until take 8.
        // When this is first polled late, it costs one more take but is never true too early.
        if (!m_takesWhenDrained)
            m_takesWhenDrained = m_takes;
        return m_takes > *m_takesWhenDrained;
    }

private:
    std::mutex m_mutex;
    std::vector<AudioChunk> m_chunks;
    std::uint64_t m_takes = 0;
    std::optional<std::uint64_t> m_takesWhenDrained;
};

AudioChunk chunk(std::size_t frames, std::uint64_t epoch = 1,
    EmulationCadence cadence = EmulationCadence::hardware, std::uint32_t rate = 32'768)
{
    // Samples are interleaved stereo, so 10 frames become 20 values.
    return { epoch, rate, std::vector<std::int16_t>(frames * 2, 100), cadence };
}

class AudioPlaybackTest : public testing::Test {
protected:
    AudioPlaybackTest()
        : playback(
            [this] { return feed.take(); }, [log = log] { return std::make_unique<ScriptedOutput>(log); })
    {
        playback.start();
    }

    // Feeds one chunk and waits until the pump has taken it and finished that tick, also for a malformed
    // chunk, which changes no counter.
    AudioPlaybackMetrics feedAndWait(AudioChunk next)
    {
        // The counters are cumulative over the playback's life, so the expected total is built on
        // a snapshot taken before the push.
        const auto before = playback.snapshot();
        // Has to be worked out before `next` is moved into the feed. A chunk counts when it has a
        // rate and whole stereo frames, at least one of them.
        const bool wellFormed
            = next.sampleRate != 0 && next.samples.size() >= 2 && next.samples.size() % 2 == 0;
        const std::uint64_t expected = before.receivedFrames + (wellFormed ? next.samples.size() / 2 : 0);
        feed.push(std::move(next));
        EXPECT_TRUE(testsupport::waitUntil([&] { return feed.drainedAndAskedAgain(); }));
        const auto after = playback.snapshot();
        EXPECT_EQ(after.receivedFrames, expected);
        return after;
    }

    // Declaration order matters: `log` must exist before the constructor copies it into the output
    // factory, and `playback` comes last so that it is destroyed first, while the feed that its
    // source reads is still alive.
    std::shared_ptr<OutputLog> log = std::make_shared<OutputLog>();
    ChunkFeed feed;
    AudioPlayback playback;
};

TEST_F(AudioPlaybackTest, SchedulesAChunkAndDropsOneLongerThanTheLimit)
{
    // 2,048 / 32,768 is 62.5 ms, above the 45 ms (about 1,475 frames) at which playback starts.
    auto metrics = feedAndWait(chunk(2'048)); // 62.5 ms
    EXPECT_EQ(metrics.scheduledFrames, 2'048u);
    EXPECT_EQ(metrics.queuedFrames, 2'048);
    EXPECT_TRUE(metrics.isRunning) << "more than 45 ms are queued";
    EXPECT_DOUBLE_EQ(metrics.queuedSeconds, 2'048 / 32'768.0);

    // The limit is 150 ms of audio. A chunk that is longer by itself is discarded whole, and what
    // was already queued stays, hence the unchanged 2,048 scheduled frames.
    metrics = feedAndWait(chunk(5'000)); // limit at 32,768 Hz is 4,915
    EXPECT_EQ(metrics.overflowEvents, 1u);
    EXPECT_EQ(metrics.discardedFrames, 5'000u);
    EXPECT_EQ(metrics.scheduledFrames, 2'048u);
}

TEST_F(AudioPlaybackTest, AChunkThatOverfillsTheQueueReplacesWhatWasQueued)
{
    feedAndWait(chunk(3'276)); // 100 ms
    // The play position stays at 0, so nothing drains: 3,276 + 1,966 = 5,242 frames exceed 4,915.
    // Here the chunk fits by itself, so the old queue is thrown away and the new chunk is kept.
    auto metrics = feedAndWait(chunk(1'966)); // 60 ms
    EXPECT_EQ(metrics.overflowEvents, 1u);
    EXPECT_EQ(metrics.discardedFrames, 3'276u);
    EXPECT_EQ(metrics.queuedFrames, 1'966);
    EXPECT_TRUE(metrics.isRunning) << "the new chunk alone is over 45 ms";

    // 1,966 + 2,621 = 4,587 frames still fit. The next 655 make 5,242 again, so all 4,587 are
    // discarded and playback falls back to waiting for the start threshold.
    feedAndWait(chunk(2'621)); // now 140 ms queued
    metrics = feedAndWait(chunk(655)); // 20 ms
    EXPECT_EQ(metrics.overflowEvents, 2u);
    EXPECT_EQ(metrics.discardedFrames, 3'276u + 4'587u);
    EXPECT_EQ(metrics.queuedFrames, 655);
    EXPECT_FALSE(metrics.isRunning) << "20 ms is below the 45 ms start threshold";
}

TEST_F(AudioPlaybackTest, AnUnderrunIsMeasuredAndFlushes)
{
    feedAndWait(chunk(2'048));
    // The device claims 2,548 frames played when 2,048 were scheduled, and the 500 it ran past the
    // end are the underrun. No chunk is pushed here, so the pump has to notice this on a tick of
    // its own.
    log->played = 2'548;
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback.snapshot().underrunEvents == 1; }));
    const auto metrics = playback.snapshot();
    EXPECT_EQ(metrics.underrunFrames, 500u);
    EXPECT_EQ(metrics.queuedFrames, 0);
    EXPECT_FALSE(metrics.isRunning);
}

TEST_F(AudioPlaybackTest, ANewEpochReopensTheOutputEvenAtTheSameRate)
{
    // 100 frames are about 3 ms, far below the start threshold: the output is opened when a chunk
    // arrives, not when playing begins.
    feedAndWait(chunk(100, 1));
    feedAndWait(chunk(100, 1));
    EXPECT_EQ(log->opens, 1);
    feedAndWait(chunk(100, 2));
    EXPECT_EQ(log->opens, 2);

    playback.stop();
    playback.start();
    // The epoch is still 2, so this reopening comes from the restart and not from a change of
    // epoch.
    feedAndWait(chunk(100, 2));
    EXPECT_EQ(log->opens, 3) << "the next chunk after stop() and start() reopens the output";
}

TEST_F(AudioPlaybackTest, MalformedChunksAreSkippedUncounted)
{
    // Leaves 19 samples, which is nine and a half stereo frames.
    AudioChunk odd = chunk(10);
    odd.samples.pop_back();
    AudioChunk rateless = chunk(10);
    rateless.sampleRate = 0;
    AudioChunk single = chunk(0);
    single.samples = { 1 };
    for (AudioChunk& malformed : std::vector { odd, rateless, single }) {
        const auto metrics = feedAndWait(std::move(malformed));
        EXPECT_EQ(metrics.receivedFrames, 0u);
        EXPECT_EQ(metrics.scheduledFrames, 0u);
    }
    // Malformed chunks are turned away before the output is opened.
    EXPECT_EQ(log->opens, 0);
}

TEST_F(AudioPlaybackTest, Display60HzPlaysFasterWithItsOwnLimit)
{
    // The faster rate raises the limit as well: 0.15 × 32,917.5 is 4,937.6, so 4,937 frames pass,
    // although the hardware cadence would stop at 4,915.
    auto metrics = feedAndWait(chunk(4'937, 1, EmulationCadence::display60Hz));
    EXPECT_DOUBLE_EQ(log->openedRate, 32'917.5);
    EXPECT_DOUBLE_EQ(metrics.effectiveSampleRate, 32'917.5);
    EXPECT_EQ(metrics.cadence, EmulationCadence::display60Hz);
    EXPECT_EQ(metrics.overflowEvents, 0u);
    // Marks the first chunk as fully played, so the 4,938 discarded frames below are the second
    // chunk alone, one frame over the limit.
    log->played = 4'937;
    metrics = feedAndWait(chunk(4'938, 1, EmulationCadence::display60Hz));
    EXPECT_EQ(metrics.overflowEvents, 1u);
    EXPECT_EQ(metrics.discardedFrames, 4'938u);
}

TEST_F(AudioPlaybackTest, VolumeIsClamped)
{
    // Values that are not finite become 0, so infinity gives silence and not full volume, while a
    // finite 2 is clamped to 1.
    const std::vector<std::pair<float, float>> cases { { std::nanf(""), 0 },
        { std::numeric_limits<float>::infinity(), 0 }, { -1, 0 }, { 2, 1 }, { 0.5f, 0.5f } };
    for (const auto& [requested, applied] : cases) {
        // The applied volume is read from the published metrics, which may lag behind this call,
        // hence the wait.
        playback.setVolume(requested);
        EXPECT_TRUE(testsupport::waitUntil([&, applied = applied] {
            return playback.snapshot().volume == applied;
        })) << "requested "
            << requested;
    }
}

TEST_F(AudioPlaybackTest, AFailingOutputStopsThePumpUntilStartedAgain)
{
    // The playback is already running, but no output is opened before the first chunk, so the
    // failure can still be set up here.
    log->failOpen = true;
    feed.push(chunk(100));
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback.snapshot().lastError.has_value(); }));
    EXPECT_NE(playback.snapshot().lastError->find("scripted failure"), std::string::npos);

    log->failOpen = false;
    feed.push(chunk(100));
    // A condition that never holds turns the wait into a plain 30 ms pause, time enough for a pump
    // that was still running to take the second chunk.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(30));
    // The first chunk was counted although its output failed to open.
    EXPECT_EQ(playback.snapshot().receivedFrames, 100u) << "a stopped pump takes no chunks";

    // The second chunk was left in the feed, so the restarted pump finds it, reaches 200 received
    // frames and clears the old error.
    playback.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback.snapshot().receivedFrames == 200; }));
    EXPECT_FALSE(playback.snapshot().lastError);
}

TEST_F(AudioPlaybackTest, AnOutputRefusingTheFormatReportsUnsupportedAudioFormat)
{
    log->failure = platform::AudioOutputError::Case::unsupportedFormat;
    log->failOpen = true;
    feed.push(chunk(100));
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback.snapshot().lastError.has_value(); }));
    // This case has a fixed message of its own, and the text thrown by the output does not show
    // through.
    EXPECT_EQ(playback.snapshot().lastError, "Unsupported audio format");
}

TEST(AudioPlayback, StopFromTheAudioThreadItselfReturns)
{
    std::atomic<bool> stoppedInline = false;
    // The source needs a pointer to the playback that is still being constructed. It is set before
    // start(), so the audio thread sees it from its first call.
    AudioPlayback* self = nullptr;
    AudioPlayback playback(
        [&] {
            if (self && !stoppedInline) {
                self->stop();
                // Set after stop() returns, so a stop() that waited for its own thread would never
                // get here and the wait below would time out.
                stoppedInline = true;
            }
            return std::vector<AudioChunk> {};
        },
        [] { return platform::makeNullAudioOutput(); });
    self = &playback;
    playback.start();
    EXPECT_TRUE(testsupport::waitUntil([&] { return stoppedInline.load(); }));
}

TEST(AudioPlayback, PlaysThroughTheNullOutput)
{
    ChunkFeed feed;
    AudioPlayback playback([&] { return feed.take(); }, [] { return platform::makeNullAudioOutput(); });
    playback.start();
    // Each chunk lasts 31.25 ms and arrives about every 25 ms, so the queue grows slowly without
    // reaching the limit, provided that playing keeps up. All six together are 187.5 ms, more than
    // the limit if nothing were played.
    for (int i = 0; i < 6; ++i) {
        feed.push(chunk(1'024));
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return playback.snapshot().consumedFrames >= 2'048; }));
    const auto metrics = playback.snapshot();
    EXPECT_EQ(metrics.receivedFrames, 6'144u);
    EXPECT_FALSE(metrics.lastError);
    EXPECT_LE(metrics.maximumQueuedFrames, 4'915);
    playback.stop();
    EXPECT_FALSE(playback.isRunning());
}

// A 440 Hz tone at 32,768 Hz made in real time, in chunks of a frame's worth, as the emulator makes its
// sound; nothing while feeding is off.
class ToneFeed {
public:
    void setFeeding(bool feeding)
    {
        std::lock_guard lock(m_mutex);
        m_feeding = feeding;
    }
    std::vector<AudioChunk> take()
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        m_owedFrames += std::chrono::duration<double>(now - m_last).count() * rate;
        m_last = now;
        // The clock keeps advancing while feeding is off, but the debt is cleared, so switching it
        // on again does not release one huge chunk.
        if (!m_feeding)
            m_owedFrames = 0;
        // About 16.7 ms of sound; smaller debts wait for a later call.
        if (m_owedFrames < 548)
            return {};
        AudioChunk next = chunk(0);
        for (auto frames = static_cast<int>(m_owedFrames); frames > 0; --frames) {
            const auto value = static_cast<std::int16_t>(4'000 * std::sin(m_phase));
            next.samples.insert(next.samples.end(), { value, value });
            // The phase carries over between chunks, so the tone has no clicks at their borders,
            // and wrapping it keeps the sine's argument small.
            m_phase = std::fmod(m_phase + 2 * std::numbers::pi * 440 / rate, 2 * std::numbers::pi);
        }
        // Keeps the fraction: with 600.4 frames owed, 600 are made and 0.4 is left, so rounding
        // never slows the tone.
        m_owedFrames -= std::floor(m_owedFrames);
        return { std::move(next) };
    }

private:
    static constexpr double rate = 32'768;
    std::mutex m_mutex;
    bool m_feeding = true;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_owedFrames = 0;
    double m_phase = 0;
};

TEST(AudioPlayback, PlaysAToneOnTheSystemDevice)
{
    if (QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "This machine has no default audio output (no sound server).";
    using namespace std::chrono_literals;
    const std::uint64_t tenthOfASecond = 3'277;
    ToneFeed tone;
    // Without an output factory the playback uses its default output.
    AudioPlayback playback([&] { return tone.take(); });
    playback.start();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return playback.snapshot().consumedFrames >= tenthOfASecond; }, 5s));

    // Taken before the feed is cut, since a real device may already have had underruns; the wait
    // looks for one more than this.
    const auto fed = playback.snapshot();
    tone.setFeeding(false);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return playback.snapshot().underrunEvents > fed.underrunEvents; }, 5s));
    const auto dry = playback.snapshot();
    EXPECT_GT(dry.underrunFrames, fed.underrunFrames);
    EXPECT_FALSE(dry.isRunning);

    tone.setFeeding(true);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return playback.snapshot().consumedFrames >= dry.consumedFrames + tenthOfASecond; }, 5s))
        << "playback goes on after an underrun";
    playback.stop();
    const auto stopped = playback.snapshot();
    EXPECT_FALSE(stopped.isRunning);
    EXPECT_FALSE(stopped.lastError);
    EXPECT_EQ(stopped.sampleRate, 32'768u);
}

TEST(AudioPlayback, MakeBufferScalesSamplesAndRefusesMalformedChunks)
{
    const AudioChunk good { 1, 32'768, { -32'768, 16'384, 0, 32'767 }, EmulationCadence::hardware };
    // Division by 32,768 is exact in a float, so exact comparison is fine. The range is lopsided:
    // -32,768 gives -1, while 32,767 stays just below 1.
    EXPECT_EQ(
        AudioPlayback::makeBuffer(good), (std::vector<float> { -1.0f, 0.5f, 0.0f, 32'767 / 32'768.0f }));
    for (const AudioChunk& bad : { AudioChunk { 1, 0, { 1, 2 }, EmulationCadence::hardware },
             AudioChunk { 1, 32'768, { 1, 2, 3 }, EmulationCadence::hardware },
             AudioChunk { 1, 32'768, {}, EmulationCadence::hardware } }) {
        EXPECT_EQ(
            [&] {
                try {
                    AudioPlayback::makeBuffer(bad);
                } catch (const prylruntime::EmulatorError& error) {
                    return error;
                }
                // Reached when nothing was thrown; this different error makes the comparison fail.
                return prylruntime::EmulatorError(prylruntime::EmulatorError::Case::stopped);
            }(),
            prylruntime::EmulatorError::native("Invalid audio buffer"));
    }
}

TEST(AudioPlaybackMetrics, EncodesItsFieldsInOrderAndOmitsAnAbsentError)
{
    AudioPlaybackMetrics metrics;
    auto json = prylruntime::toJson(metrics);
    EXPECT_FALSE(json.contains("lastError"));
    // The first key shows that insertion order is kept; an alphabetical object would begin with
    // "cadence".
    EXPECT_EQ(json.begin().key(), "isRunning");
    EXPECT_EQ(json["cadence"], "hardware");
    metrics.lastError = "device lost";
    json = prylruntime::toJson(metrics);
    EXPECT_EQ(json.dump(),
        R"({"isRunning":false,"receivedFrames":0,"scheduledFrames":0,"consumedFrames":0,)"
        R"("discardedFrames":0,"underrunEvents":0,"underrunFrames":0,"overflowEvents":0,)"
        R"("queuedFrames":0,"maximumQueuedFrames":0,"sampleRate":0,"cadence":"hardware",)"
        R"("effectiveSampleRate":0.0,"queuedSeconds":0.0,"volume":1.0,"lastError":"device lost"})");
    // The nearest float to 0.8, widened to double, would print as 0.800000011920929, so the
    // encoder has to write the short form.
    metrics.volume = 0.8f;
    EXPECT_EQ(prylruntime::toJson(metrics)["volume"].dump(), "0.8");
}

} // namespace
