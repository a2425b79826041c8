#include "QuorHost/player/SessionAudio.hpp"

#include "PrylRuntime/session/AudioPlayback.hpp"

namespace quorhost {

namespace {

class SessionAudio final : public GameAudio {
public:
    explicit SessionAudio(prylruntime::EmulatorSession& session)
        : m_playback([&session] { return session.takeAudio(); })
    {
    }
    void start() override { m_playback.start(); }
    void stop() override { m_playback.stop(); }
    std::optional<std::string> lastError() const override { return m_playback.snapshot().lastError; }

private:
    prylruntime::AudioPlayback m_playback;
};

} // namespace

std::unique_ptr<GameAudio> makeSessionAudio(prylruntime::EmulatorSession& session)
{
    return std::make_unique<SessionAudio>(session);
}

} // namespace quorhost
