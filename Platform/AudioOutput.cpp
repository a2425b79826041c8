#include "Platform/AudioOutput.hpp"

#include "Platform/AudioResampler.hpp"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

namespace platform {
namespace {

constexpr auto tickInterval = std::chrono::milliseconds(4);

std::string describe(AudioOutputError::Case errorCase)
{
    switch (errorCase) {
    case AudioOutputError::Case::unsupportedFormat:
        return "The audio device does not accept this audio format.";
    case AudioOutputError::Case::deviceFailed:
        return "The audio device failed.";
    }
    return "The audio device failed.";
}

// Buffers waiting for the play position to pass their end, oldest first.
class Completions {
public:
    void add(std::int64_t end, AudioOutput::Completion completion)
    {
        m_pending.push_back({ end, std::move(completion) });
    }
    // Runs the completions of every buffer that ends at or before `position`.
    void runUpTo(std::int64_t position)
    {
        while (!m_pending.empty() && m_pending.front().end <= position) {
            auto completion = std::move(m_pending.front().completion);
            m_pending.pop_front();
            if (completion)
                completion();
        }
    }
    void clear() { m_pending.clear(); }

private:
    struct Pending {
        std::int64_t end;
        AudioOutput::Completion completion;
    };
    std::deque<Pending> m_pending;
};

class NullAudioOutput final : public AudioOutput {
public:
    NullAudioOutput()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_completions.runUpTo(position()); });
    }

    void open(double sampleRate) override
    {
        if (!(sampleRate > 0))
            throw AudioOutputError(AudioOutputError::Case::unsupportedFormat, "sample rate must be positive");
        stop();
        m_rate = sampleRate;
    }
    void close() override
    {
        stop();
        m_rate = 0;
    }
    bool isOpen() const override { return m_rate > 0; }

    void play() override
    {
        if (m_playing || !isOpen())
            return;
        m_playing = true;
        m_started = Clock::now();
        m_timer.start(tickInterval);
    }
    void stop() override
    {
        m_playing = false;
        m_timer.stop();
        m_completions.clear();
        m_scheduledEnd = 0;
    }
    bool isPlaying() const override { return m_playing; }

    void schedule(std::vector<float> samples, Completion consumed) override
    {
        const auto frames = static_cast<std::int64_t>(samples.size() / 2);
        m_scheduledEnd = std::max(m_scheduledEnd, position()) + frames;
        m_completions.add(m_scheduledEnd, std::move(consumed));
    }
    std::optional<std::int64_t> playedFrames() const override
    {
        if (!m_playing)
            return std::nullopt;
        return position();
    }

    void setVolume(float volume) override { m_volume = volume; }
    float volume() const override { return m_volume; }

private:
    using Clock = std::chrono::steady_clock;

    std::int64_t position() const
    {
        if (!m_playing)
            return 0;
        const std::chrono::duration<double> elapsed = Clock::now() - m_started;
        return static_cast<std::int64_t>(elapsed.count() * m_rate);
    }

    QTimer m_timer;
    Completions m_completions;
    double m_rate = 0;
    bool m_playing = false;
    Clock::time_point m_started;
    std::int64_t m_scheduledEnd = 0;
    float m_volume = 1;
};

// Feeds a QAudioSink in push mode. The sink runs from open() to close(), fed with silence while
// nothing plays, as an engine keeps running while its player node stops; stopping the player thus
// costs no new device stream (audio already handed to the device, a few tens of milliseconds, still
// plays out). Scheduled audio is resampled to the device's rate when it is scheduled; positions are
// kept in device frames and reported in frames of the opened rate.
// The sink object is made once and kept: QAudioSink's destructor runs the calling thread's pending
// events, which must not happen in the middle of its owner's work.
class DeviceAudioOutput final : public AudioOutput {
public:
    explicit DeviceAudioOutput(QAudioDevice device)
        : m_device(std::move(device))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    ~DeviceAudioOutput() override { close(); }

    void open(double sampleRate) override
    {
        if (!(sampleRate > 0))
            throw AudioOutputError(AudioOutputError::Case::unsupportedFormat, "sample rate must be positive");
        close();
        if (!m_sink)
            makeSink();
        m_io = m_sink->start();
        if (!m_io || m_sink->error() != QAudio::NoError) {
            m_sink->stop();
            m_io = nullptr;
            throw AudioOutputError(AudioOutputError::Case::deviceFailed, "the device refused to start");
        }
        m_written = 0;
        m_resampler.emplace(sampleRate, static_cast<double>(m_format.sampleRate()));
        m_timer.start(tickInterval);
        tick();
    }
    void close() override
    {
        stop();
        m_timer.stop();
        if (m_sink)
            m_sink->stop();
        m_io = nullptr;
        m_resampler.reset();
    }
    // A sink that failed (its sound server went away, say) has stopped by itself.
    bool isOpen() const override { return m_io && m_sink->state() != QAudio::StoppedState; }

    void play() override
    {
        if (m_playing || !isOpen())
            return;
        m_playing = true;
        m_playStart = m_written;
        tick();
    }
    void stop() override
    {
        m_playing = false;
        m_queue.clear();
        m_completions.clear();
        m_scheduledEnd = 0;
        if (m_resampler)
            m_resampler->reset();
    }
    bool isPlaying() const override { return m_playing; }

    void schedule(std::vector<float> samples, Completion consumed) override
    {
        if (!m_resampler)
            return;
        std::vector<float> converted;
        m_resampler->process(samples, converted);
        const auto frames = static_cast<std::int64_t>(converted.size() / 2);
        const std::int64_t writtenSincePlay = m_playing ? m_written - m_playStart : 0;
        m_scheduledEnd = std::max(m_scheduledEnd, writtenSincePlay) + frames;
        m_completions.add(m_scheduledEnd, std::move(consumed));
        m_queue.insert(m_queue.end(), converted.begin(), converted.end());
    }
    std::optional<std::int64_t> playedFrames() const override
    {
        if (!m_playing)
            return std::nullopt;
        const double ratio = m_resampler->inputRate() / m_resampler->outputRate();
        return static_cast<std::int64_t>(static_cast<double>(position()) * ratio);
    }

    void setVolume(float volume) override
    {
        m_volume = volume;
        if (m_sink)
            m_sink->setVolume(volume);
    }
    float volume() const override { return m_sink ? static_cast<float>(m_sink->volume()) : m_volume; }

private:
    void makeSink()
    {
        QAudioFormat format = m_device.preferredFormat();
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
        if (!m_device.isFormatSupported(format))
            format.setSampleFormat(QAudioFormat::Int16);
        if (!m_device.isFormatSupported(format))
            throw AudioOutputError(
                AudioOutputError::Case::unsupportedFormat, "no stereo float or 16-bit format");
        m_format = format;
        m_sink = std::make_unique<QAudioSink>(m_device, format);
        m_sink->setBufferSize(format.bytesForDuration(40'000));
        m_sink->setVolume(m_volume);
    }

    std::int64_t bytesPerFrame() const { return m_format.bytesPerFrame(); }

    // Device frames heard since play(): the sink's processed time, never more than was written.
    std::int64_t position() const
    {
        const std::int64_t processed = m_sink->processedUSecs() * m_format.sampleRate() / 1'000'000;
        return std::max<std::int64_t>(0, std::min(processed, m_written) - m_playStart);
    }

    // Keeps the device fed: scheduled audio while playing, silence otherwise, so that the play
    // position goes on advancing over an empty queue as a device's clock does.
    void tick()
    {
        if (!m_io)
            return;
        std::int64_t freeFrames = m_sink->bytesFree() / bytesPerFrame();
        std::vector<float> block;
        while (freeFrames > 0) {
            const auto queuedFrames = m_playing ? static_cast<std::int64_t>(m_queue.size() / 2) : 0;
            const std::int64_t frames = queuedFrames > 0 ? std::min(freeFrames, queuedFrames) : freeFrames;
            block.assign(static_cast<std::size_t>(frames * 2), 0.0f);
            if (queuedFrames > 0) {
                std::copy_n(m_queue.begin(), block.size(), block.begin());
                m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(block.size()));
            }
            const std::int64_t written = write(block);
            m_written += written;
            if (written < frames)
                break;
            freeFrames -= frames;
        }
        if (m_playing)
            m_completions.runUpTo(position());
    }

    // Returns the frames the device took.
    std::int64_t write(const std::vector<float>& block)
    {
        qint64 bytes = 0;
        if (m_format.sampleFormat() == QAudioFormat::Float) {
            bytes = m_io->write(reinterpret_cast<const char*>(block.data()),
                static_cast<qint64>(block.size() * sizeof(float)));
        } else {
            std::vector<std::int16_t> converted(block.size());
            std::transform(block.begin(), block.end(), converted.begin(), [](float sample) {
                return static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
            });
            bytes = m_io->write(reinterpret_cast<const char*>(converted.data()),
                static_cast<qint64>(converted.size() * sizeof(std::int16_t)));
        }
        return std::max<qint64>(0, bytes) / bytesPerFrame();
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_io = nullptr;
    std::optional<AudioResampler> m_resampler;
    QTimer m_timer;
    std::deque<float> m_queue;
    Completions m_completions;
    bool m_playing = false;
    // Device frames handed to the sink since open(), silence included.
    std::int64_t m_written = 0;
    // m_written when play() was called: where the played audio starts.
    std::int64_t m_playStart = 0;
    // Device frames since play() at which the last scheduled buffer ends.
    std::int64_t m_scheduledEnd = 0;
    float m_volume = 1;
};

} // namespace

AudioOutputError::AudioOutputError(Case errorCase, std::string detail)
    : m_case(errorCase)
    , m_detail(std::move(detail))
    , m_text(describe(errorCase) + " (" + m_detail + ")")
{
}

std::unique_ptr<AudioOutput> makeNullAudioOutput()
{
    return std::make_unique<NullAudioOutput>();
}

std::unique_ptr<AudioOutput> makeSystemAudioOutput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return makeNullAudioOutput();
    return std::make_unique<DeviceAudioOutput>(device);
}

bool audioOutputDeviceAvailable()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

} // namespace platform
