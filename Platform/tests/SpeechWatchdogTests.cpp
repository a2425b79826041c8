#include "Platform/SpeechWatchdog.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;

// A voice that never starts an utterance by itself; a test ends one as an engine would.
class SilentVoice final : public platform::SpeechSynthesizer {
public:
    struct Seen {
        int stops = 0;
        std::function<void()> current;
    };

    explicit SilentVoice(std::shared_ptr<Seen> seen)
        : m_seen(std::move(seen))
    {
    }
    void speak(const std::string&, float, std::function<void()> finished) override
    {
        m_seen->current = std::move(finished);
    }
    void stop() override
    {
        ++m_seen->stops;
        m_seen->current = nullptr;
    }

private:
    std::shared_ptr<Seen> m_seen;
};

class SpeechWatchdogTest : public testing::Test {
protected:
    std::shared_ptr<SilentVoice::Seen> seen = std::make_shared<SilentVoice::Seen>();
    // Short, so that a test sees utterances given up.
    platform::SpeechWatchdog watchdog { std::make_unique<SilentVoice>(seen),
        [](const std::string&, float) { return 50ms; } };
};

TEST_F(SpeechWatchdogTest, GivesUpAnUtteranceTheVoiceNeverStarts)
{
    int finished = 0;
    watchdog.speak("Hello there.", 0.5f, [&] { ++finished; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished > 0; }));
    EXPECT_EQ(seen->stops, 1) << "the voice is told to give it up too";
    EXPECT_FALSE(seen->current);
    EXPECT_EQ(finished, 1);
}

// The later utterance, which the voice never ends, is given up after the earlier one's time has passed:
// an earlier deadline that still counted would have ended that one again by then.
TEST_F(SpeechWatchdogTest, AnUtteranceThatEndsOrIsStoppedIsNotEndedAgain)
{
    int ended = 0;
    int stopped = 0;
    int later = 0;
    watchdog.speak("Ended by the voice.", 0.5f, [&] { ++ended; });
    std::exchange(seen->current, nullptr)();
    watchdog.speak("Stopped.", 0.5f, [&] { ++stopped; });
    watchdog.stop();
    watchdog.speak("Never started.", 0.5f, [&] { ++later; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later > 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(later, 1);
}

TEST_F(SpeechWatchdogTest, AnUtteranceReplacedByALaterOneNeverEnds)
{
    int first = 0;
    int second = 0;
    watchdog.speak("First.", 0.5f, [&] { ++first; });
    const auto superseded = seen->current;
    watchdog.speak("Second.", 0.5f, [&] { ++second; });
    superseded();
    EXPECT_EQ(first, 0) << "a late report of the replaced utterance";
    ASSERT_TRUE(testsupport::waitUntil([&] { return second > 0; }));
    EXPECT_EQ(first, 0);
}

// Long enough for any voice to start and say the line, so that the watchdog never cuts real speech short.
TEST(SpeechWatchdog, AllowsMoreTimeForLongerAndSlowerLines)
{
    using platform::SpeechWatchdog;
    const std::string line(220, 'a');
    EXPECT_GE(SpeechWatchdog::utteranceAllowance("", 0.5f), 10s) << "time to start";
    EXPECT_GE(SpeechWatchdog::utteranceAllowance(line, 0.5f), 40s);
    EXPECT_GT(SpeechWatchdog::utteranceAllowance(line, 0.0f), SpeechWatchdog::utteranceAllowance(line, 0.5f));
    EXPECT_LT(SpeechWatchdog::utteranceAllowance(line, 1.0f), SpeechWatchdog::utteranceAllowance(line, 0.5f));
}

} // namespace
