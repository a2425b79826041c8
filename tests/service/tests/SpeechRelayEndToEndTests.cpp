/*
 * Drives speech from the coordinator through a fake service to a metered output, then checks which
 * of two voices got the line. The fixture gives the coordinator both outlets: fetched clips go to
 * a clip player over the meter, while lines for the platform voice go to a synthesizer that only
 * records their text. Both outlets are handed over for good, so they write into shared records
 * that the fixture keeps. Tests speak through the coordinator or call the transport alone, then
 * compare those records with the requests the fake logged.
 */
#include "DeviceClientFixture.hpp"

#include "Platform/AudioOutput.hpp"
#include "Platform/ClipPlayer.hpp"
#include "Platform/Mp3Decoding.hpp"
#include "Platform/SpeechSynthesizer.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylSpeech/ClosureGameAudioDucking.hpp"
#include "PrylSpeech/PlatformSpeechOutput.hpp"
#include "PrylSpeech/ServiceSpeechTransport.hpp"
#include "PrylSpeech/SpeechCoordinator.hpp"
#include "tests/service/FakeSpeechRelay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace fakeservice {
namespace {

using prylspeech::SpeechFailure;
using prylspeech::SpeechResult;

// What reaches the speaker: the frames and the loudest sample of every buffer scheduled, then silence.
class SampleMeterOutput final : public platform::AudioOutput {
public:
    // Atomic, so a test can poll the numbers while buffers are still being scheduled, whichever
    // thread does that.
    struct Heard {
        std::atomic<std::int64_t> frames = 0;
        std::atomic<float> peak = 0;
    };
    explicit SampleMeterOutput(std::shared_ptr<Heard> heard)
        : heard_(std::move(heard))
    {
    }
    void open(double sampleRate) override { inner_->open(sampleRate); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void play() override { inner_->play(); }
    void stop() override { inner_->stop(); }
    bool isPlaying() const override { return inner_->isPlaying(); }
    void schedule(std::vector<float> samples, Completion consumed) override
    {
        // Starts from the earlier peak rather than zero, so a quiet last buffer cannot hide a loud
        // first one. The load here and the store below are separate steps, which relies on one
        // call to schedule at a time.
        float peak = heard_->peak;
        for (const float sample : samples)
            peak = std::max(peak, std::abs(sample));
        // Stored before the frame count grows, so a test that has waited for a number of frames
        // reads a peak that covers them.
        heard_->peak = peak;
        // Samples are interleaved stereo, two floats to a frame: a buffer of 960 floats adds 480.
        // The size has to be read before the buffer is moved on below.
        heard_->frames += static_cast<std::int64_t>(samples.size() / 2);
        // The completion travels with the samples, so the player learns of consumed buffers from
        // the inner output; the meter counts a buffer when it is handed over, not when it has
        // played.
        inner_->schedule(std::move(samples), std::move(consumed));
    }
    std::optional<std::int64_t> playedFrames() const override { return inner_->playedFrames(); }
    void setVolume(float volume) override { inner_->setVolume(volume); }
    float volume() const override { return inner_->volume(); }

private:
    std::unique_ptr<platform::AudioOutput> inner_ = platform::makeNullAudioOutput();
    std::shared_ptr<Heard> heard_;
};

// The platform voice: what it was asked to say; it never finishes.
class ListeningSynthesizer final : public platform::SpeechSynthesizer {
public:
    explicit ListeningSynthesizer(std::shared_ptr<std::vector<std::string>> said)
        : said_(std::move(said))
    {
    }
    // The completion is dropped uncalled, so the coordinator never hears that the line ended. The
    // vector has no lock, which relies on speak running on the thread that reads it.
    void speak(const std::string& text, float, std::function<void()>) override { said_->push_back(text); }
    void stop() override { }

private:
    std::shared_ptr<std::vector<std::string>> said_;
};

// A joined character's remote voice, switched on as the service hub does, read aloud through the
// coordinator into a metered output.
class SpeechRelayEndToEndTest : public DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        // The base comes first because the transport and the settings below are built from its
        // account.
        DeviceClientEndToEndTest::SetUp();
        transport = std::make_shared<prylspeech::ServiceSpeechTransport>(account);
        transport->setActive(true);
        coordinator = std::make_unique<prylspeech::SpeechCoordinator>(
            prylservices::SpeechSettings { account->remoteVoice(), 0.5f, 1.0f, 0.3f, true }, transport,
            std::make_shared<prylspeech::PlatformSpeechOutput>(std::make_unique<ListeningSynthesizer>(said),
                std::make_unique<platform::ClipPlayer>(std::make_unique<SampleMeterOutput>(heard))),
            std::make_shared<prylspeech::ClosureGameAudioDucking>([] { return true; }, [](float) {}),
            std::make_shared<prylnetwork::SystemSpeechScheduler>(), [](const std::string&) {},
            [](const std::string& text) { return text; });
    }
    void TearDown() override { coordinator->shutdown(); }

    std::size_t speechRequests() const
    {
        // The fake logs other requests as well, such as the status check, so only paths with the
        // speech suffix count.
        return std::count_if(fake.requests().begin(), fake.requests().end(),
            [](const auto& request) { return request.path.ends_with("/v1/audio/speech"); });
    }

    // One request through the account transport alone, and its result.
    SpeechResult fetch()
    {
        // With no coordinator in between, a failure comes back as the result itself instead of
        // turning into a line for the platform voice. The first callback is ignored; only the
        // final one ends the wait.
        return await<SpeechResult>([&](auto done) {
            prylspeech::SpeechRequest request;
            request.serviceID = prylservices::ServiceAccount::serviceID;
            request.body = { "kokoro", "Hello there.", "af_heart", 1.0, "mp3", std::nullopt };
            transport->start(
                request, [](auto) {}, done);
        });
    }

    std::shared_ptr<SampleMeterOutput::Heard> heard = std::make_shared<SampleMeterOutput::Heard>();
    std::shared_ptr<std::vector<std::string>> said = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<prylspeech::ServiceSpeechTransport> transport;
    // Declared last and so destroyed first, before the fixture lets go of the transport and the
    // records.
    std::unique_ptr<prylspeech::SpeechCoordinator> coordinator;
};

TEST_F(SpeechRelayEndToEndTest, ARemoteClipIsFetchedDecodedAndHeard)
{
    // Long enough that its first audio may take about eight seconds on a busy machine.
    const std::string line
        = "Welcome to the world of Pokemon! My name is Oak, and people call me the Pokemon "
          "Professor. This world is inhabited by creatures called Pokemon.";
    coordinator->speak({ line }, true);
    const auto& clip = FakeSpeechRelay::clip();
    // Decoding the same clip here gives the exact length to expect: 48000 interleaved floats, for
    // example, would mean 24000 frames at the meter.
    const auto decoded = platform::decodeMp3(std::vector<std::uint8_t>(clip.begin(), clip.end()),
        prylspeech::PlatformSpeechOutput::longestClipSeconds);
    ASSERT_TRUE(decoded);
    const auto clipFrames = static_cast<std::int64_t>(decoded->interleavedStereo.size() / 2);
    // Reaching the full count shows that the clip was not cut short. A silent buffer of the right
    // length would pass too, hence the peak check that follows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return heard->frames >= clipFrames; }, answerDeadline));
    EXPECT_GT(heard->peak, 0.05f) << "speech, not silence";
    EXPECT_TRUE(said->empty()) << "the platform voice stayed silent";

    // Has to stop the test on failure: a count of one also guarantees that the search below finds
    // a request to dereference.
    ASSERT_EQ(speechRequests(), 1u);
    const auto sent = std::find_if(fake.requests().begin(), fake.requests().end(),
        [](const auto& request) { return request.path.ends_with("/v1/audio/speech"); });
    const auto body = nlohmann::json::parse(sent->body);
    EXPECT_EQ(body.at("input"), line);
    EXPECT_EQ(body.at("voice"), "af_heart");
    EXPECT_EQ(sent->header("Accept-Encoding"), std::nullopt);
    EXPECT_EQ(account->relayAvailable(), true) << "the status check beside it";
}

TEST_F(SpeechRelayEndToEndTest, ARejectedCredentialIsClearedAndNoLongerSent)
{
    // Revoked at the service only. The account still holds the token, so the first fetch is sent
    // and refused there.
    fake.devices().credentials.revoke(*account->token(prylservices::ServiceAccount::credentialID));
    const auto result = fetch();
    ASSERT_TRUE(std::holds_alternative<SpeechFailure>(result));
    EXPECT_STREQ(std::get<SpeechFailure>(result).what(), "The speech relay is unavailable.");
    // Waits because the account may change state after the result has been delivered.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return account->state() == prylservices::ServiceAccount::State::needsCredential; },
        answerDeadline));
    EXPECT_EQ(account->token(prylservices::ServiceAccount::credentialID), std::nullopt);

    // Taken once the credential is gone, and over requests of every kind, so an equal count
    // afterwards means the second fetch sent nothing at all.
    const auto sent = fake.requests().size();
    EXPECT_EQ(fetch(), SpeechResult(SpeechFailure(SpeechFailure::Case::relayUnavailable)));
    EXPECT_EQ(fake.requests().size(), sent) << "refused without asking the service";
}

TEST_F(SpeechRelayEndToEndTest, ASlowRelayHandsTheLineToThePlatformVoice)
{
    // Far past the first audio deadline of the line, about three and a half seconds.
    fake.devices().speech.setDelay(std::chrono::seconds(30));
    coordinator->speak({ "Hello there." }, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !said->empty(); }, answerDeadline));
    EXPECT_EQ(*said, std::vector<std::string> { "Hello there." });
    // No part of the clip reached the output, so the line was not spoken by both voices.
    EXPECT_EQ(heard->frames, 0);
    // The relay was asked once; the fallback came without a second attempt.
    EXPECT_EQ(speechRequests(), 1u);
}

} // namespace
} // namespace fakeservice
