/*
 * Plays the session's sound and tells its owner when the device that playback started on
 * disappears. Starting notes the default device, and a change in the list of outputs searches for
 * it.
 */
#include "QuorHost/player/SessionAudio.hpp"

#include "PrylRuntime/session/AudioPlayback.hpp"

#include <QAudioDevice>
#include <QMediaDevices>

namespace quorhost {

namespace {

class SessionAudio final : public GameAudio {
public:
    explicit SessionAudio(prylruntime::EmulatorSession& session)
        : m_playback([&session] { return session.takeAudio(); })
    {
        QObject::connect(
            &m_devices, &QMediaDevices::audioOutputsChanged, &m_devices, [this] { outputsChanged(); });
    }
    void start() override
    {
        m_outputID = QMediaDevices::defaultAudioOutput().id();
        m_playback.start();
    }
    // The noted device is kept on stopping, so its loss is still reported while nothing plays.
    void stop() override { m_playback.stop(); }
    bool isRunning() const override { return m_playback.isRunning(); }
    void setVolume(float volume) override { m_playback.setVolume(volume); }
    std::optional<std::string> lastError() const override { return m_playback.snapshot().lastError; }
    void setOutputLostHandler(std::function<void()> handler) override { m_outputLost = std::move(handler); }

private:
    void outputsChanged()
    {
        if (m_outputID.isEmpty())
            return;
        for (const QAudioDevice& device : QMediaDevices::audioOutputs())
            if (device.id() == m_outputID)
                return;
        // Cleared before the handler runs, so one loss is reported once, and a device noted by a
        // restart inside the handler is not wiped afterwards.
        m_outputID.clear();
        if (m_outputLost)
            m_outputLost();
    }

    prylruntime::AudioPlayback m_playback;
    QMediaDevices m_devices;
    // The device playback started on; empty when there was none.
    QByteArray m_outputID;
    std::function<void()> m_outputLost;
};

} // namespace

std::unique_ptr<GameAudio> makeSessionAudio(prylruntime::EmulatorSession& session)
{
    return std::make_unique<SessionAudio>(session);
}

} // namespace quorhost
