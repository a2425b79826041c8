/*
 * Pins down how an observation read from game memory becomes the frame handed on to readers. One
 * filled-in battle observation feeds both tests. The first compares whole frames, with and without
 * the optional parts; the second varies the arguments that the caller passes beside the
 * observation and expects those to win.
 */
#include "PrylFeatures/text/ReadingObservationFrame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using prylreading::CartridgeIndexState;
using prylreading::ReadingRunState;

// An observation that read everything a frame can show, with the page of a battle introducing a battler.
ReadingObservation battleObservation()
{
    // knownMenuScreen and bufferedText are set here although the first test passes false and no
    // text for them. A conversion that copied them from the observation would therefore fail its
    // comparison.
    return ReadingObservation {
        .generation = 3,
        .sequence = 41,
        .dialogueAcknowledgement = 41,
        .page = ReadingPage { "Wild PIDGEY appeared!", { "Wild PIDGEY", "appeared!" }, 1,
            "Wild PIDGEY appeared! Go! SQUIRTLE!", true },
        .menu = ReadingMenu { "battle", "fight", "Fight" },
        .area = ReadingArea { 101, "ROUTE 1" },
        .speaker = ReadingSpeaker { "name-OAK", "PROF_OAK", "male_old", "Oak" },
        .liveNames = { "RED", "SQUIRTLE" },
        .isMessageActive = true,
        .knownMenuScreen = true,
        .bufferedText = ReadingTextBlock { "Go! SQUIRTLE!", { "Go! SQUIRTLE!" } },
        .isBattle = true,
        .isBootScreen = true,
        .isQuestLogPlayback = true,
        .visibleWindowCount = 2,
        .introducedBattlerLevel = 5,
    };
}

TEST(ReadingObservationFrame, CarriesWhatTheObservationRead)
{
    prylreading::MemoryReadingFrame expected(
        3, 41, ReadingRunState::running, CartridgeIndexState::ready, false);
    // The observation holds the battler level beside the page, but the frame holds it inside the
    // page: introducedBattlerLevel 5 becomes the last argument here.
    expected.page = prylreading::DialoguePage("Wild PIDGEY appeared!", { { "Wild PIDGEY", "appeared!" } },
        "Wild PIDGEY appeared! Go! SQUIRTLE!", true, 5);
    expected.menu = prylreading::MenuSelection { "battle", "fight", "Fight" };
    expected.area = prylreading::MapArea { 101, "ROUTE 1" };
    expected.isMessageActive = true;
    expected.isBattle = true;
    expected.isBootScreen = true;
    expected.isQuestLogPlayback = true;
    expected.visibleWindowCount = 2;
    expected.liveNames = { "RED", "SQUIRTLE" };
    EXPECT_EQ(memoryReadingFrame(battleObservation(), ReadingRunState::running, false, false, std::nullopt),
        expected);

    // The same four optional parts are cleared on both sides, while introducedBattlerLevel stays 5
    // in the observation. With no page to hold it, the level must not show up elsewhere in the
    // frame or create a page.
    auto withoutPage = battleObservation();
    withoutPage.page.reset();
    withoutPage.menu.reset();
    withoutPage.area.reset();
    withoutPage.visibleWindowCount.reset();
    expected.page.reset();
    expected.menu.reset();
    expected.area.reset();
    expected.visibleWindowCount.reset();
    EXPECT_EQ(memoryReadingFrame(withoutPage, ReadingRunState::running, false, false, std::nullopt), expected)
        << "a battler level without its page is dropped";
}

TEST(ReadingObservationFrame, TakesTheCallersStateOverTheObservations)
{
    struct Case {
        ReadingRunState runState;
        bool autoSaving;
        bool knownMenuScreen;
        std::optional<prylreading::ReadingTextBlock> bufferedText;
    };
    // The observation claims a known menu screen and the text "Go! SQUIRTLE!". The first row
    // passes false and no text, so it shows that an absent argument also wins and does not fall
    // back to the observation.
    const std::vector<Case> cases {
        { ReadingRunState::running, false, false, std::nullopt },
        { ReadingRunState::paused, true, true, prylreading::ReadingTextBlock("Go!") },
        { ReadingRunState::stopped, false, true, prylreading::ReadingTextBlock("A B", { { "A", "B" } }) },
    };
    for (const auto& given : cases) {
        const auto frame = memoryReadingFrame(
            battleObservation(), given.runState, given.autoSaving, given.knownMenuScreen, given.bufferedText);
        EXPECT_EQ(frame.runState, given.runState);
        EXPECT_EQ(frame.autoSaving, given.autoSaving);
        EXPECT_EQ(frame.knownMenuScreen, given.knownMenuScreen);
        EXPECT_EQ(frame.bufferedText, given.bufferedText);
        // The index state stays ready for a paused or stopped run too, and the two counters still
        // come from the observation.
        EXPECT_EQ(frame.indexState, CartridgeIndexState::ready);
        EXPECT_EQ(frame.generation(), 3U);
        EXPECT_EQ(frame.sequence(), 41U);
    }
}

} // namespace
} // namespace prylfeatures
