#pragma once

#include "Platform/SpeechSynthesizer.hpp"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Watches another voice's utterances: one that has not ended in the time its text allows is given up
// (stopped, and reported finished), so that an engine which drops an utterance or never starts it cannot
// hold the speech queue for good. Main thread only.
class SpeechWatchdog final : public SpeechSynthesizer {
public:
    using Allowance = std::function<std::chrono::milliseconds(const std::string& text, float rate)>;

    explicit SpeechWatchdog(
        std::unique_ptr<SpeechSynthesizer> voice, Allowance allowance = utteranceAllowance);

    void speak(const std::string& text, float rate, std::function<void()> finished) override;
    void stop() override;

    // Time to start (a speech service may first start its output module), then twice the time a slow
    // speaker takes for the text at `rate`.
    static std::chrono::milliseconds utteranceAllowance(const std::string& text, float rate);

private:
    void finish(std::uint64_t ticket);
    void giveUp();

    Allowance m_allowance;
    QTimer m_deadline;
    std::function<void()> m_finished;
    std::uint64_t m_ticket = 0;
    // Last, so that it is gone before what its callbacks touch.
    std::unique_ptr<SpeechSynthesizer> m_voice;
};

} // namespace platform
