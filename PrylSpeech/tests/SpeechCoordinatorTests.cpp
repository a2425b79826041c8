/*
 * Drives the speech coordinator against a scripted server, player, game volume and clock. With a
 * remote voice, a text given to speak() is cut into lines; a line is fetched through `transport`
 * and played through `output`, and the next one starts when a test calls finish(). In the log,
 * "play" is a fetched clip and "speak" the platform voice. Counted failures raise a streak that at
 * two hands lines to the platform voice until a probe gets through. Tests answer a fetch by its
 * position in `transport->sent`, so they depend on the order in which requests go out.
 */
#include "PrylSpeech/SpeechClipCache.hpp"
#include "PrylSpeech/SpeechCoordinator.hpp"
#include "PrylSpeech/SpeechTextPolicy.hpp"

#include "PrylServices/tests/ClientDoubles.hpp"
#include "PrylSpeech/tests/ScriptedSpeech.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using prylservices::RemoteSpeechVoice;
using prylservices::SpeechSettings;
using prylspeech::SpeechCoordinator;
using prylspeech::SpeechFailure;
using prylspeech::SpeechProgressEvent;
using testing::ElementsAre;

const RemoteSpeechVoice relayVoice { "quor-relay", "af_heart", "kokoro", 2.0, false };

// Rate 0.5 doubles to a speed of 1.0, the speed the expected deadlines are worked out with. 0.3 is
// the volume the game drops to while a clip plays, and the last value allows the platform voice as
// a fallback.
SpeechSettings remoteSettings()
{
    return SpeechSettings { relayVoice, 0.5f, 1.0f, 0.3f, true };
}

// A sentence of exactly `length` characters.
std::string sentence(char letter, std::size_t length)
{
    return std::string(length - 1, letter) + ".";
}

class SpeechCoordinatorTest : public testing::Test {
protected:
    // The second callback marks a text up with brackets. `relayVoice` does not take inline
    // phonemes, so brackets in a sent input would mean the wrong text went out.
    explicit SpeechCoordinatorTest(SpeechSettings settings = remoteSettings())
        : coordinator(
            settings, transport, output, audio, clock,
            [this](const std::string& text) { readTexts.push_back(text); },
            [](const std::string& text) { return "[" + text + "]"; })
    {
    }

    void fail(std::size_t index, SpeechFailure::Case failureCase)
    {
        transport->sent.at(index).completion(SpeechFailure(failureCase));
    }
    void answer(std::size_t index, std::uint8_t marker = 0)
    {
        transport->sent.at(index).completion(prylspeech::scripted::mp3Clip(marker));
    }

    std::shared_ptr<prylspeech::scripted::Transport> transport
        = std::make_shared<prylspeech::scripted::Transport>();
    std::shared_ptr<prylspeech::scripted::Output> output = std::make_shared<prylspeech::scripted::Output>();
    std::shared_ptr<prylspeech::scripted::Ducking> audio = std::make_shared<prylspeech::scripted::Ducking>();
    std::shared_ptr<prylservices::doubles::ManualScheduler> clock
        = std::make_shared<prylservices::doubles::ManualScheduler>();
    std::vector<std::string> readTexts;
    // Must stay below the doubles: it is built from them, and members are initialised in the order
    // of declaration.
    SpeechCoordinator coordinator;
};

TEST_F(SpeechCoordinatorTest, SpeaksSentencesInOrderPrefetchingTheNextWhileAClipPlays)
{
    const std::string first = sentence('a', 150);
    const std::string second = sentence('b', 100);
    // 150 + 1 + 100 characters is over the 220 that stay whole, so the text becomes two lines: one
    // is fetched, one waits.
    coordinator.speak({ first + " " + second }, false);
    ASSERT_THAT(transport->inputs(), ElementsAre(first));
    EXPECT_EQ(coordinator.queuedLineCount(), 1u);

    // Set before the answer, because the prefetch starts as soon as the clip plays and adds this
    // time to its deadline: 3.0 + 6.5 = 9.5 s.
    output->remaining = 3.0;
    answer(0, 1);
    EXPECT_THAT(output->log, ElementsAre("play 1"));
    EXPECT_THAT(audio->volumes, ElementsAre(0.3f));
    // The next sentence is fetched while the clip plays, with the clip's remaining time to spare.
    ASSERT_THAT(transport->inputs(), ElementsAre(first, second));
    const auto& prefetch = transport->sent[1].request;
    EXPECT_DOUBLE_EQ(
        prefetch.firstAudioDeadline, 3.0 + prylspeech::SpeechTextPolicy::firstAudioDeadline(second, 1.0));

    answer(1, 2);
    output->finish();
    EXPECT_THAT(output->log, ElementsAre("play 1", "play 2"));
    // The game stays lowered between the sentences and comes back after the last.
    EXPECT_THAT(audio->volumes, ElementsAre(0.3f, 0.3f));
    output->finish();
    EXPECT_EQ(audio->volumes.back(), 1.0f);
    EXPECT_FALSE(coordinator.isCurrentlySpeaking());
    EXPECT_THAT(readTexts, ElementsAre(first + " " + second));

    // Both clips are cached by voice and text: saying it again fetches nothing.
    coordinator.speak({ first + " " + second }, false);
    EXPECT_EQ(transport->sent.size(), 2u);
    EXPECT_EQ(output->log.back(), "play 1");
}

// Replies may be as large as 16 MiB: a clip that would take the cache past its bytes empties it first.
TEST_F(SpeechCoordinatorTest, TheClipCacheIsBoundedByBytes)
{
    // Two clips of this size fit, three do not: with a bound of 100 bytes each would have 34,
    // making 68 and then 102.
    const std::size_t large = prylspeech::SpeechClipCache::maximumBytes / 3 + 1;
    for (const std::string line : { "First line.", "Second line.", "Third line." }) {
        coordinator.speak({ line }, false);
        auto clip = prylspeech::scripted::mp3Clip();
        clip.data.resize(large);
        transport->sent.back().completion(clip);
        output->finish();
    }
    ASSERT_EQ(transport->sent.size(), 3u);
    coordinator.speak({ "Third line." }, false);
    EXPECT_EQ(transport->sent.size(), 3u) << "the latest clip is kept";
    output->finish();
    coordinator.speak({ "First line." }, false);
    EXPECT_EQ(transport->sent.size(), 4u) << "the earlier clips were dropped";
}

TEST_F(SpeechCoordinatorTest, InterruptingStopsCurrentSpeechUnlessThereIsNothingToSay)
{
    coordinator.speak({ "First line." }, false);
    coordinator.speak({ "Queued line." }, false);
    // No letter or digit means no line to speak, so the interruption leaves both the fetch and the
    // queue alone.
    coordinator.speak({ " ... " }, true);
    EXPECT_FALSE(*transport->sent[0].cancelled);
    EXPECT_EQ(coordinator.queuedLineCount(), 1u);

    coordinator.speak({ "New page." }, true);
    EXPECT_TRUE(*transport->sent[0].cancelled);
    EXPECT_THAT(transport->inputs(), ElementsAre("First line.", "New page."));
    EXPECT_EQ(coordinator.queuedLineCount(), 0u);
    // A late answer to the dropped fetch plays nothing.
    answer(0);
    EXPECT_TRUE(output->log.empty());
    answer(1);
    EXPECT_THAT(output->log, ElementsAre("play 0"));
}

TEST_F(SpeechCoordinatorTest, RecentSpeechKeepsTextsOfTheLastTwelveSeconds)
{
    // The clock starts at 1000, so this text is exactly 12 s old at 1012.0 and still counts; at
    // 1012.5 it is dropped. Texts are kept in lower case, without spaces and punctuation.
    coordinator.speak({ "Hello, Red!" }, false);
    clock->jump(12.0);
    coordinator.speak({ "Hello, Red!" }, false);
    EXPECT_EQ(coordinator.recentSpeech().size(), 2u);
    clock->jump(0.5);
    coordinator.speak({ "Bye." }, false);
    EXPECT_THAT(coordinator.recentSpeech(),
        ElementsAre(SpeechCoordinator::SpokenText { "hellored", 1012.0 },
            SpeechCoordinator::SpokenText { "bye", 1012.5 }));
}

TEST_F(SpeechCoordinatorTest, TheWatchdogEndsAClipThatNeverComes)
{
    coordinator.speak({ "Nobody answers this." }, false);
    const double deadline = transport->sent[0].request.firstAudioDeadline;
    // The limit is the one sent with the request. The second step ends 0.3 s past it, which leaves
    // room for a check that does not fall exactly on the deadline.
    clock->advance(deadline - 0.1);
    EXPECT_FALSE(*transport->sent[0].cancelled);
    clock->advance(0.4);
    EXPECT_TRUE(*transport->sent[0].cancelled);
    EXPECT_THAT(output->log, ElementsAre("speak Nobody answers this."));
    EXPECT_EQ(coordinator.serverFailureStreak(), 1);
    // Platform voice under a boosted remote voice: the game goes further down.
    EXPECT_THAT(audio->volumes, ElementsAre(0.15f));
}

TEST_F(SpeechCoordinatorTest, SlowRepliesOnAGoodConnectionCountOnlyFromTheThird)
{
    // With a connection made in 0.1 s, a slow reply looks like a busy server and not a broken one.
    // Such replies raise their own streak, and only the third also adds a server failure.
    // Interrupting each time cuts off the platform voice still on the previous line.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        coordinator.speak({ "Line " + std::to_string(attempt) + "." }, true);
        transport->sent.back().progress({ SpeechProgressEvent::Connected { 0.1 } });
        transport->sent.back().completion(SpeechFailure(SpeechFailure::Case::tooSlow));
        EXPECT_EQ(coordinator.busyStreak(), attempt);
        EXPECT_EQ(coordinator.serverFailureStreak(), attempt < 3 ? 0 : 1);
    }
}

TEST_F(SpeechCoordinatorTest, CountedFailuresHandOverToTheLocalVoiceUntilAProbeSucceeds)
{
    coordinator.speak({ "One." }, false);
    fail(0, SpeechFailure::Case::noConnection);
    output->finish();
    coordinator.speak({ "Two." }, false);
    fail(1, SpeechFailure::Case::noConnection);
    output->finish();
    EXPECT_EQ(coordinator.serverFailureStreak(), 2);

    coordinator.speak({ "Three." }, false);
    EXPECT_EQ(transport->sent.size(), 2u);
    EXPECT_THAT(output->log, ElementsAre("speak One.", "speak Two.", "speak Three."));
    output->finish();

    // The probe is due 20 s after the second failure: nothing at 19, sent at 20.
    clock->advance(19);
    EXPECT_EQ(transport->sent.size(), 2u);
    clock->advance(1);
    ASSERT_EQ(transport->sent.size(), 3u);
    EXPECT_TRUE(transport->sent[2].request.isProbe);
    EXPECT_EQ(transport->sent[2].request.body.input, "OK.");
    answer(2);
    // A good probe takes only one off the streak. The remote voice is tried again, but a single
    // further failure brings the count back to two.
    EXPECT_EQ(coordinator.serverFailureStreak(), 1);

    coordinator.speak({ "Four." }, false);
    ASSERT_EQ(transport->sent.size(), 4u);
    fail(3, SpeechFailure::Case::notAudio);
    output->finish();
    coordinator.speak({ "Five." }, false);
    EXPECT_EQ(transport->sent.size(), 4u);
    EXPECT_EQ(output->log.back(), "speak Five.");
}

TEST_F(SpeechCoordinatorTest, FailingProbesBackOffUpToFiveMinutes)
{
    // Losing the network sets the streak straight to two, so probing starts once it returns.
    coordinator.setNetworkAvailable(false);
    EXPECT_EQ(coordinator.serverFailureStreak(), 2);
    clock->jump(100);
    coordinator.setNetworkAvailable(true);

    // Within 30 s of the network's return a failed probe is tried again after 5 s; later ones double
    // their wait from 20 s up to 300 s.
    std::vector<double> delays;
    // Six probes go out at 5, 10 and so on to 30 s after the return. The one failing at 30 s is
    // past the window, so the next waits 20 doubled, 40 s, then 80, 160, and 320 cut to 300.
    for (std::size_t probe = 0; probe < 11; ++probe) {
        const double before = clock->now();
        while (transport->sent.size() == probe)
            clock->advance(1.0);
        delays.push_back(clock->now() - before);
        EXPECT_TRUE(transport->sent[probe].request.isProbe);
        fail(probe, SpeechFailure::Case::tooSlow);
    }
    EXPECT_THAT(
        delays, testing::ElementsAreArray({ 5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 40.0, 80.0, 160.0, 300.0, 300.0 }));
}

TEST_F(SpeechCoordinatorTest, AFailedPrefetchSpeaksItsLineLocallyWithoutAnotherFetch)
{
    const std::string first = sentence('a', 150);
    const std::string second = sentence('b', 100);
    coordinator.speak({ first + " " + second }, false);
    answer(0);
    ASSERT_EQ(transport->sent.size(), 2u);
    // The failure counts at once, while the first clip still plays, but the line is spoken only
    // when its turn comes.
    fail(1, SpeechFailure::Case::notAudio);
    EXPECT_EQ(coordinator.serverFailureStreak(), 1);
    output->finish();
    EXPECT_EQ(transport->sent.size(), 2u);
    EXPECT_EQ(output->log.back(), "speak " + second);
}

TEST_F(SpeechCoordinatorTest, OverlongInputIsSpokenLocallyWithoutCountingAgainstTheServer)
{
    // A run without sentence ends cannot be cut, so it stays one line, too long to be sent.
    coordinator.speak({ std::string(1001, 'x') }, false);
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_EQ(output->log.back(), "speak " + std::string(1001, 'x'));
    EXPECT_EQ(coordinator.serverFailureStreak(), 0);
}

TEST_F(SpeechCoordinatorTest, ChangingOnlyTheBoostKeepsCountersAndThePendingProbe)
{
    coordinator.speak({ "One." }, false);
    fail(0, SpeechFailure::Case::noConnection);
    output->finish();
    coordinator.speak({ "Two." }, false);
    fail(1, SpeechFailure::Case::noConnection);
    output->finish();
    // With the speech finished, the one task left on the clock is the probe.
    ASSERT_EQ(clock->pending(), 1u);

    auto boosted = remoteSettings();
    boosted.remote->volumeBoost = 3.0;
    coordinator.updateSettings(boosted);
    EXPECT_EQ(coordinator.serverFailureStreak(), 2);
    EXPECT_EQ(clock->pending(), 1u);

    auto other = boosted;
    // A different voice starts afresh: the streak goes to zero and the probe is called off.
    other.remote->voice = "bf_emma";
    coordinator.updateSettings(other);
    EXPECT_EQ(coordinator.serverFailureStreak(), 0);
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(SpeechCoordinatorTest, LinesQueuedWhileAClipPlaysAreFetchedWhenItEnds)
{
    coordinator.speak({ "One." }, false);
    answer(0);
    // The queue was empty when the clip started, so nothing was prefetched then. Once this line is
    // fetched no clip is left to cover the wait, and its deadline gets no extra time.
    coordinator.speak({ "Two." }, false);
    EXPECT_EQ(transport->sent.size(), 1u) << "no prefetch starts while the clip plays";
    output->finish();
    ASSERT_THAT(transport->inputs(), ElementsAre("One.", "Two."));
    EXPECT_DOUBLE_EQ(transport->sent[1].request.firstAudioDeadline,
        prylspeech::SpeechTextPolicy::firstAudioDeadline("Two.", 1.0));
}

TEST_F(SpeechCoordinatorTest, AClipTooShortToBeAudioCountsAndIsSpokenLocally)
{
    coordinator.speak({ "One." }, false);
    // The type and the leading bytes pass, but audio needs at least 64 bytes.
    transport->sent[0].completion(
        prylspeech::SpeechClip { std::vector<std::uint8_t>(63, 0xFF), "audio/mpeg" });
    EXPECT_EQ(coordinator.serverFailureStreak(), 1);
    EXPECT_THAT(output->log, ElementsAre("speak One."));
}

TEST_F(SpeechCoordinatorTest, StoppingAFetchWhoseConnectionLooksDeadCountsAServerFailure)
{
    // A connection check has to last more than 1 s before the connection looks dead, so stopping
    // after 0.5 s counts nothing and after 1.5 s counts one.
    for (const double checkingFor : { 0.5, 1.5 }) {
        coordinator.speak({ "One." }, true);
        transport->sent.back().progress({ SpeechProgressEvent::CheckingConnection {} });
        clock->jump(checkingFor);
        coordinator.stopSpeaking();
        EXPECT_TRUE(*transport->sent.back().cancelled);
    }
    EXPECT_EQ(coordinator.serverFailureStreak(), 1);
    EXPECT_EQ(audio->volumes.back(), 1.0f);
}

TEST_F(SpeechCoordinatorTest, LosingTheNetworkSpeaksTheFetchingLineLocally)
{
    coordinator.speak({ "One." }, false);
    coordinator.setNetworkAvailable(false);
    EXPECT_TRUE(*transport->sent[0].cancelled);
    EXPECT_THAT(output->log, ElementsAre("speak One."));
    output->finish();
    coordinator.speak({ "Two." }, false);
    EXPECT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(output->log.back(), "speak Two.");
    EXPECT_EQ(clock->pending(), 0u) << "no probe runs without network";
}

TEST_F(SpeechCoordinatorTest, AClipFetchedBeforeTheRateChangedIsPlayedButNotKept)
{
    coordinator.speak({ "One." }, false);
    auto faster = remoteSettings();
    // The new rate means speed 1.2, while the clip on its way was made for 1.0. Keeping it would
    // bring back the old speed for later lines.
    faster.rate = 0.6f;
    coordinator.updateSettings(faster);
    EXPECT_FALSE(*transport->sent[0].cancelled);
    answer(0, 7);
    EXPECT_THAT(output->log, ElementsAre("play 7"));
    output->finish();
    coordinator.speak({ "One." }, false);
    EXPECT_EQ(transport->sent.size(), 2u);
}

TEST_F(SpeechCoordinatorTest, SwitchingLocalSpeechOffWhileThePlatformVoiceSpeaksStopsEverything)
{
    coordinator.speak({ "One.", "Two." }, false);
    // A server error first moves "One." to the platform voice, with "Two." still queued. Taking
    // that voice away then ends the speech and restores the game volume.
    transport->sent[0].completion(SpeechFailure::transport("The speech service answered 500."));
    ASSERT_THAT(output->log, ElementsAre("speak One."));
    auto remoteOnly = remoteSettings();
    remoteOnly.allowsLocalSpeech = false;
    coordinator.updateSettings(remoteOnly);
    EXPECT_FALSE(coordinator.isCurrentlySpeaking());
    EXPECT_FALSE(output->current);
    EXPECT_EQ(audio->volumes.back(), 1.0f);
}

class CoordinatorWithoutLocalSpeech : public SpeechCoordinatorTest {
protected:
    CoordinatorWithoutLocalSpeech()
        : SpeechCoordinatorTest(SpeechSettings { relayVoice, 0.5f, 1.0f, 0.3f, false })
    {
    }
};

TEST_F(CoordinatorWithoutLocalSpeech, AFailedFetchWithoutLocalSpeechDropsEveryLine)
{
    int unavailable = 0;
    coordinator.onSpeechUnavailable = [&] { ++unavailable; };
    // One failure drops the two waiting lines too, with a single notice. The only volume set is
    // 1.0, so the game was never lowered.
    coordinator.speak({ "First.", "Second.", "Third." }, false);
    fail(0, SpeechFailure::Case::stalled);
    EXPECT_EQ(unavailable, 1);
    EXPECT_EQ(coordinator.queuedLineCount(), 0u);
    EXPECT_TRUE(output->log.empty());
    EXPECT_THAT(audio->volumes, ElementsAre(1.0f));
}

TEST_F(SpeechCoordinatorTest, WithoutRemoteVoiceTextsAreSpokenWholeAndShutdownEndsEverything)
{
    // Without a remote voice a text is neither trimmed nor cut, and "..." is queued although it
    // holds no letter or digit.
    coordinator.updateSettings(SpeechSettings { std::nullopt, 0.5f, 1.0f, 0.3f, true });
    coordinator.speak({ "  Hi.  Bye. ", "..." }, false);
    EXPECT_THAT(output->log, ElementsAre("speak   Hi.  Bye. "));
    EXPECT_EQ(coordinator.queuedLineCount(), 1u);
    EXPECT_THAT(readTexts, ElementsAre("  Hi.  Bye. ", "..."));

    // After this neither new text, a network change nor readAloudWasEnabled() may reach the
    // output.
    coordinator.shutdown();
    output->log.clear();
    coordinator.speak({ "Anything." }, false);
    coordinator.setNetworkAvailable(false);
    coordinator.readAloudWasEnabled();
    EXPECT_TRUE(output->log.empty());
    EXPECT_FALSE(coordinator.isCurrentlySpeaking());
}

} // namespace
