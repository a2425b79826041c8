/*
 * Wraps a read-aloud controller in the companion interface, so calls on the companion go straight
 * through to it. Only a request to read the screen gets work of its own: the audio device is
 * checked first, and the controller's yes or no becomes one of three outcomes. The factory at the
 * end is the way in from outside, as the class is local to this file.
 */
#include "QuorHost/reading/PlayerReadAloud.hpp"

#include "Platform/AudioOutput.hpp"
#include "PrylReading/VisionReadingEngine.hpp"
#include "PrylSpeech/PlatformSpeechOutput.hpp"
#include "QuorHost/reading/ReadAloudController.hpp"

namespace quorhost {

namespace {

class PlayerReadAloud final : public ReadAloudCompanion {
public:
    // The controller's last two parameters are left at their defaults, so sessions come from
    // GameReadingSession::prepare and time from the system scheduler.
    PlayerReadAloud(std::shared_ptr<prylspeech::GameAudioDucking> audio,
        std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> transport)
        : m_controller(std::move(audio), std::move(transport), prylspeech::PlatformSpeechOutput::makeSystem(),
            std::make_shared<prylreading::VisionReadingEngine>())
    {
    }

    bool isAvailable() const override { return true; }
    void setEnabled(bool enabled) override { m_controller.setEnabled(enabled); }
    void loadCartridge(const prylcore::CartridgeImage& rom, const std::string& title) override
    {
        // The controller takes its image by value, so it gets its own copy and the caller's `rom`
        // need not outlive the call.
        m_controller.loadCartridge(rom, title);
    }
    void stop() override { m_controller.stop(); }
    void resume() override { m_controller.resume(); }
    void unload() override { m_controller.unload(); }
    void observe(const prylcore::FrameSnapshot& frame) override { m_controller.observe(frame); }
    void serviceWillChange() override { m_controller.serviceWillChange(); }
    void updateSpeechSettings(const prylservices::SpeechSettings& settings) override
    {
        m_controller.updateSpeechSettings(settings);
    }
    void setNetworkAvailable(bool available) override { m_controller.setNetworkAvailable(available); }
    void readCurrentScreen(std::function<void(ScreenReadingOutcome)> ended) override
    {
        // Without a device nothing could be heard, whatever the screen shows.
        if (!platform::audioOutputDeviceAvailable()) {
            // This answer arrives before the call returns, and the controller's waiting request,
            // if there is one, stays untouched.
            ended(ScreenReadingOutcome::noAudioDevice);
            return;
        }
        m_controller.readCurrentScreen([ended = std::move(ended)](bool spoke) {
            ended(spoke ? ScreenReadingOutcome::spoken : ScreenReadingOutcome::nothingToRead);
        });
    }
    void setSpeechUnavailableHandler(std::function<void()> handler) override
    {
        // Replaces the earlier handler; an empty one is allowed, since the controller checks
        // before calling.
        m_controller.onSpeechUnavailable = std::move(handler);
    }
    void announceInteraction(const std::string& text) override { m_controller.announceInteraction(text); }

private:
    ReadAloudController m_controller;
};

} // namespace

std::unique_ptr<ReadAloudCompanion> makePlayerReadAloud(std::shared_ptr<prylspeech::GameAudioDucking> audio,
    std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> transport)
{
    return std::make_unique<PlayerReadAloud>(std::move(audio), std::move(transport));
}

} // namespace quorhost
