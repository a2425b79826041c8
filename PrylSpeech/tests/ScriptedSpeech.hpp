/*
 * Each double records what it is asked to do and keeps any callback it may need, so nothing
 * completes until a test calls it. Tests read the public fields to check calls and set them to
 * choose answers.
 */
#pragma once

#include "Platform/SpeechSynthesizer.hpp"
#include "PrylSpeech/AuthenticatedSpeechTransport.hpp"
#include "PrylSpeech/GameAudioDucking.hpp"
#include "PrylSpeech/SpeechOutput.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Stand-ins for the coordinator's ports, so tests decide when fetches answer and outputs end.
namespace prylspeech::scripted {

class Transport final : public AuthenticatedSpeechTransport {
public:
    struct Sent {
        SpeechRequest request;
        std::function<void(SpeechProgressEvent)> progress;
        std::function<void(SpeechResult)> completion;
        std::shared_ptr<bool> cancelled;
    };

    // Neither callback is run here. The cancelled flag is shared between the record and the
    // returned token, so a test sees a cancellation through its entry in `sent`; the stored
    // completion stays callable even then.
    prylnetwork::SpeechCancellation start(SpeechRequest request,
        std::function<void(SpeechProgressEvent)> progress,
        std::function<void(SpeechResult)> completion) override
    {
        auto cancelled = std::make_shared<bool>(false);
        sent.push_back(Sent { std::move(request), std::move(progress), std::move(completion), cancelled });
        return prylnetwork::SpeechCancellation([cancelled] { *cancelled = true; });
    }
    void relayBecameUnavailable() override { ++relayUnavailableReports; }

    std::vector<std::string> inputs() const
    {
        std::vector<std::string> result;
        for (const auto& request : sent)
            result.push_back(request.request.body.input);
        return result;
    }

    std::vector<Sent> sent;
    int relayUnavailableReports = 0;
};

// Something that passes the audio check.
inline SpeechClip mp3Clip(std::uint8_t marker = 0)
{
    // The marker fills every byte after the "ID3" tag, so it is also byte 3, which Output::play
    // logs: mp3Clip(7) shows up as "play 7".
    std::vector<std::uint8_t> data(64, marker);
    data[0] = 'I';
    data[1] = 'D';
    data[2] = '3';
    return SpeechClip { data, "audio/mpeg" };
}

class Output final : public SpeechOutput {
public:
    double remainingClipTime() const override { return remaining; }
    void speak(const std::string& text, float, std::function<void()> completion) override
    {
        log.push_back("speak " + text);
        current = std::move(completion);
    }
    bool play(std::vector<std::uint8_t> clip, std::function<void()> completion) override
    {
        // Logged before the refusal, so refused clips appear too. A refusal leaves `current` as it
        // was.
        log.push_back("play " + std::to_string(clip.size() > 3 ? clip[3] : 0));
        if (!accepts)
            return false;
        current = std::move(completion);
        return true;
    }
    // Drops the completion without running it, so a stopped line does not report an end.
    void stop() override { current = nullptr; }

    // Ends what is sounding now, as the platform reports it.
    void finish()
    {
        // `current` is emptied before the call because the completion may start the next line,
        // which stores its own completion there. A second finish() with nothing new sounding does
        // nothing.
        auto completion = std::exchange(current, nullptr);
        if (completion)
            completion();
    }

    std::vector<std::string> log;
    std::function<void()> current;
    // Set by the test alone; playing, stopping and finishing leave it unchanged.
    double remaining = 0;
    bool accepts = true;
};

// A platform voice that is never heard and never ends by itself.
class SilentSynthesizer final : public platform::SpeechSynthesizer {
public:
    void speak(const std::string&, float, std::function<void()>) override { }
    void stop() override { }
};

class Ducking final : public GameAudioDucking {
public:
    bool isGameRunning() const override { return running; }
    void setGameVolume(float volume) override { volumes.push_back(volume); }

    bool running = true;
    // Every volume set, in call order and with repeats.
    std::vector<float> volumes;
};

} // namespace prylspeech::scripted
