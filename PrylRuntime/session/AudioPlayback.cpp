/*
 * Moves sound from the source to the audio output on a dedicated thread. The public methods post
 * work to that thread, where a timer drives the Pump: each tick pulls chunks, checks for an
 * underrun, then queues every chunk, reopening the output if its format or epoch differs. The
 * Pump's working fields are used without a lock because its work is sent to that one thread; other
 * threads see only the metrics copy published under the snapshot lock. The Pump must be created
 * and destroyed on the audio thread, before that thread ends.
 */
#include "PrylRuntime/session/AudioPlayback.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include "Platform/AudioOutput.hpp"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace prylruntime {
namespace {

constexpr auto pumpInterval = std::chrono::milliseconds(4);
constexpr double queueLimitSeconds = 0.15;
constexpr double playThresholdSeconds = 0.045;

// Turns a duration into whole frames, rounding down: at 32,768 frames per second the 0.15 s limit
// is 4,915 frames and the 0.045 s threshold 1,474.
std::int64_t truncatedFrames(double rate, double seconds)
{
    return static_cast<std::int64_t>(rate * seconds);
}

// The double whose shortest decimal form is the float's own (0.8f is written 0.8, not 0.800000011920929).
double shortestDecimal(float value)
{
    char text[32];
    // to_chars writes no terminator but strtod needs one; the shortest form of a float leaves
    // ample room for it in 32 characters.
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

nlohmann::ordered_json toJson(const AudioPlaybackMetrics& metrics)
{
    nlohmann::ordered_json json;
    json["isRunning"] = metrics.isRunning;
    json["receivedFrames"] = metrics.receivedFrames;
    json["scheduledFrames"] = metrics.scheduledFrames;
    json["consumedFrames"] = metrics.consumedFrames;
    json["discardedFrames"] = metrics.discardedFrames;
    json["underrunEvents"] = metrics.underrunEvents;
    json["underrunFrames"] = metrics.underrunFrames;
    json["overflowEvents"] = metrics.overflowEvents;
    json["queuedFrames"] = metrics.queuedFrames;
    json["maximumQueuedFrames"] = metrics.maximumQueuedFrames;
    json["sampleRate"] = metrics.sampleRate;
    json["cadence"] = rawValue(metrics.cadence);
    json["effectiveSampleRate"] = metrics.effectiveSampleRate;
    json["queuedSeconds"] = metrics.queuedSeconds;
    json["volume"] = shortestDecimal(metrics.volume);
    if (metrics.lastError)
        json["lastError"] = *metrics.lastError;
    return json;
}

// The state that lives on the audio thread: the output and every working field.
class AudioPlayback::Pump {
public:
    Pump(AudioPlayback& owner, Source source, std::unique_ptr<platform::AudioOutput> output)
        : m_owner(owner)
        , m_source(std::move(source))
        , m_output(std::move(output))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        // A repeated start keeps the running timer and the last error as they are.
        if (m_timer.isActive())
            return;
        m_metrics.lastError.reset();
        m_timer.start(pumpInterval);
        // Pulls at once instead of waiting for the first interval to pass.
        tick();
    }

    void stop()
    {
        m_timer.stop();
        flush();
        m_output->close();
        // No chunk's epoch equals an empty one, so the next chunk reopens the output. The format
        // stays, so the metrics still show the last rate after a stop.
        m_epoch.reset();
        publish();
    }

    void setVolume(float volume)
    {
        // Remembered because reconfigure() has to apply it again to a newly opened output.
        m_desiredVolume = volume;
        m_output->setVolume(volume);
        publish();
    }

    void teardown()
    {
        m_timer.stop();
        m_output->stop();
        m_output->close();
    }

private:
    double effectiveRate() const
    {
        return m_format ? effectiveSampleRate(m_format->cadence, m_format->sampleRate) : 0.0;
    }

    bool engineRunning() const { return m_output->isOpen(); }

    // Frames scheduled and not yet played.
    std::int64_t queuedFrames() const
    {
        // With 3,000 frames scheduled and 1,200 played, 1,800 are queued. When the output is not
        // playing or gives no position, everything scheduled since the last flush counts. Both
        // clamps keep the result from going negative or above the scheduled total.
        if (m_output->isPlaying()) {
            if (const auto played = m_output->playedFrames())
                return std::max<std::int64_t>(0, m_scheduledEnd - std::max<std::int64_t>(0, *played));
        }
        return m_scheduledEnd;
    }

    void flush()
    {
        // Raised before the output stops, so that a completion reported for a dropped buffer
        // carries an old serial and is not counted as consumed.
        ++m_serial;
        m_output->stop();
        m_scheduledEnd = 0;
        m_pendingFrames = 0;
    }

    void tick()
    {
        std::vector<AudioChunk> chunks = m_source();
        // Checked before the new chunks are queued, since they would raise m_scheduledEnd and hide
        // the gap. With 4,000 frames scheduled and 4,100 played, the underrun is 100 frames; a
        // position exactly at the end is none. The flush makes playback wait for the threshold
        // again.
        if (engineRunning() && m_output->isPlaying()) {
            if (const auto played = m_output->playedFrames(); played && m_scheduledEnd < *played) {
                ++m_metrics.underrunEvents;
                m_metrics.underrunFrames += static_cast<std::uint64_t>(*played - m_scheduledEnd);
                flush();
            }
        }
        try {
            for (const AudioChunk& chunk : chunks)
                take(chunk);
        } catch (const std::exception& error) {
            // A failure drops the rest of this batch and ends the pulling; only another start()
            // resumes it and clears the error.
            m_metrics.lastError = error.what();
            m_timer.stop();
            flush();
            m_output->close();
        }
        publish();
    }

    void take(const AudioChunk& chunk)
    {
        // Skipped without being counted, and before makeBuffer(), whose exception would stop the
        // timer.
        if (chunk.sampleRate == 0 || chunk.samples.size() < 2 || chunk.samples.size() % 2 != 0)
            return;
        const auto frames = static_cast<std::int64_t>(chunk.samples.size() / 2);
        m_metrics.receivedFrames += static_cast<std::uint64_t>(frames);

        const AudioPlaybackFormat format { chunk.sampleRate, chunk.cadence };
        if (!(m_epoch == chunk.epoch && m_format == format && engineRunning()))
            reconfigure(chunk.epoch, format);

        const double rate = effectiveRate();
        const std::int64_t limit = truncatedFrames(rate, queueLimitSeconds);
        // A chunk longer than the whole limit can never fit, so it is dropped itself and the queue
        // is left alone.
        if (frames > limit) {
            ++m_metrics.overflowEvents;
            m_metrics.discardedFrames += static_cast<std::uint64_t>(frames);
            return;
        }
        const std::int64_t queued = queuedFrames();
        // Here the queue is dropped and the new chunk kept, so the delay stays bounded and the
        // newest sound wins. At a limit of 4,915 frames, 4,500 queued plus 549 new ones discards
        // the 4,500.
        if (queued + frames > limit) {
            ++m_metrics.overflowEvents;
            m_metrics.discardedFrames += static_cast<std::uint64_t>(queued);
            flush();
        }

        // Converted before the counters change, so an exception leaves them as they were.
        std::vector<float> buffer = makeBuffer(chunk);
        m_pendingFrames += frames;
        const std::uint64_t serial = m_serial;
        m_scheduledEnd += frames;
        m_metrics.scheduledFrames += static_cast<std::uint64_t>(frames);
        m_output->schedule(std::move(buffer), [this, serial, frames] {
            // A buffer scheduled before a flush is no longer part of the current queue.
            if (serial != m_serial)
                return;
            m_pendingFrames = std::max<std::int64_t>(0, m_pendingFrames - frames);
            m_metrics.consumedFrames += static_cast<std::uint64_t>(frames);
        });

        // After a flush the output waits until enough is queued again, so that it does not run dry
        // at once.
        if (!m_output->isPlaying() && m_scheduledEnd >= truncatedFrames(rate, playThresholdSeconds))
            m_output->play();
    }

    void reconfigure(std::uint64_t epoch, AudioPlaybackFormat format)
    {
        flush();
        m_output->close();
        try {
            m_output->open(effectiveSampleRate(format.cadence, format.sampleRate));
        } catch (const platform::AudioOutputError& error) {
            // Given a fixed text, which tick() stores as the last error; other output errors pass
            // through unchanged.
            if (error.errorCase() == platform::AudioOutputError::Case::unsupportedFormat)
                throw EmulatorError::native("Unsupported audio format");
            throw;
        }
        m_output->setVolume(m_desiredVolume);
        // Recorded only once the output has opened, so a failed open never passes for the new
        // format.
        m_format = format;
        m_epoch = epoch;
    }

    void publish()
    {
        m_metrics.isRunning = engineRunning() && m_output->isPlaying();
        m_metrics.queuedFrames = queuedFrames();
        // A peak is seen only if it is still there when the metrics are published, not between two
        // chunks of one tick.
        m_metrics.maximumQueuedFrames = std::max(m_metrics.maximumQueuedFrames, m_metrics.queuedFrames);
        m_metrics.sampleRate = m_format ? m_format->sampleRate : 0;
        m_metrics.cadence = m_format ? m_format->cadence : EmulationCadence::hardware;
        m_metrics.effectiveSampleRate = effectiveRate();
        m_metrics.queuedSeconds = m_metrics.effectiveSampleRate > 0
            ? static_cast<double>(m_metrics.queuedFrames) / m_metrics.effectiveSampleRate
            : 0.0;
        m_metrics.volume = m_output->volume();
        // Held just for the copy; the values above are gathered without blocking readers.
        std::lock_guard lock(m_owner.m_snapshotLock);
        m_owner.m_published = m_metrics;
    }

    AudioPlayback& m_owner;
    Source m_source;
    std::unique_ptr<platform::AudioOutput> m_output;
    QTimer m_timer;
    float m_desiredVolume = 1;
    // Empty until an output has opened, and again after stop().
    std::optional<std::uint64_t> m_epoch;
    std::optional<AudioPlaybackFormat> m_format;
    std::uint64_t m_serial = 0;
    // The end of the queue in frames since the last flush, compared with the output's played
    // position.
    std::int64_t m_scheduledEnd = 0;
    std::int64_t m_pendingFrames = 0;
    AudioPlaybackMetrics m_metrics;
};

AudioPlayback::AudioPlayback(Source source)
    : AudioPlayback(std::move(source), [] { return platform::makeSystemAudioOutput(); })
{
}

AudioPlayback::AudioPlayback(Source source, OutputFactory makeOutput)
{
    m_thread.setObjectName("Tellurim.Audio");
    m_queue.moveToThread(&m_thread);
    m_thread.start(QThread::TimeCriticalPriority);
    // Waiting keeps the captured references valid. Building the Pump over there also makes its
    // timer belong to the audio thread, as Qt requires for starting and stopping it.
    runOnQueue([&] { m_pump = std::make_unique<Pump>(*this, std::move(source), makeOutput()); }, true);
}

AudioPlayback::~AudioPlayback()
{
    runOnQueue(
        [this] {
            // The timer must be destroyed on its own thread, so this finishes before the event
            // loop is told to quit.
            m_pump->teardown();
            m_pump.reset();
        },
        true);
    m_thread.quit();
    m_thread.wait();
}

void AudioPlayback::runOnQueue(std::function<void()> work, bool wait)
{
    // A blocking call queued to the current thread would wait for itself forever.
    if (QThread::currentThread() == &m_thread) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        &m_queue, std::move(work), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void AudioPlayback::start()
{
    // Does not wait, so a snapshot taken right afterwards may still show the old state.
    runOnQueue([this] { m_pump->start(); }, false);
}

void AudioPlayback::stop()
{
    runOnQueue([this] { m_pump->stop(); }, true);
}

void AudioPlayback::setVolume(float volume)
{
    // clamp would let NaN through, since its comparisons are all false; infinity also becomes 0,
    // not 1.
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    runOnQueue([this, clamped] { m_pump->setVolume(clamped); }, false);
}

bool AudioPlayback::isRunning() const
{
    return snapshot().isRunning;
}

AudioPlaybackMetrics AudioPlayback::snapshot() const
{
    std::lock_guard lock(m_snapshotLock);
    return m_published;
}

std::vector<float> AudioPlayback::makeBuffer(const AudioChunk& chunk)
{
    const std::size_t count = chunk.samples.size();
    if (chunk.sampleRate == 0 || count < 2 || count % 2 != 0
        || count / 2 > std::numeric_limits<std::uint32_t>::max())
        throw EmulatorError::native("Invalid audio buffer");
    std::vector<float> buffer(count);
    // Maps -32,768 to -1.0 and 32,767 to just under 1.0. Dividing by a power of two keeps every
    // 16-bit sample exact in a float.
    std::transform(chunk.samples.begin(), chunk.samples.end(), buffer.begin(),
        [](std::int16_t sample) { return static_cast<float>(sample) * (1.0f / 32'768.0f); });
    return buffer;
}

} // namespace prylruntime
